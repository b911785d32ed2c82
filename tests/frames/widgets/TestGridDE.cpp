// The grid bound to a data entry: rows follow the entry's records both ways, insert and delete rows,
// marks and the first control.
#include "foundation/UXDialogs.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "frames/UXGridDE.h"
#include "sql/UXSQL.h"
#include "support/UWaitFor.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A master entry on table m and a detail entry on table D, which is linked to m through ID_M. A
// grid shows the detail's rows, and eItem is the detail's first control.
class GridDE : public testing::Test {
protected:
    void SetUp() override {
        frame = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(frame.get());
        eNome = new QLineEdit(frame.get());
        eNome->setObjectName("eNome");
        eItem = new QLineEdit(frame.get());
        eItem->setObjectName("eItem");
        grid = new TXGridDE(frame.get());
        grid->setObjectName("gItens");
        // At 18 pixels a row, this height leaves room for the title row and several data rows.
        grid->setMinimumHeight(8 + 18 * 6);
        layout->addWidget(eNome);
        layout->addWidget(eItem);
        layout->addWidget(grid);
        ds = new TXDataSource(frame.get());
        ds->Script = {"ID m TABLE M (ID sftInteger /key, NOME sftString);",
                      "ID d TABLE D = m (ID_M = ID sftInteger, ITEM sftString /key, QTD sftInteger);"};
        // The data source is loaded before any entry is attached to it.
        ds->Loaded();
        master = Entry("DEM", "m", {"eNome=NOME", "/ID"});
        detail = Entry("DED", "d", {"/ID_M", "eItem=ITEM"});
        // The detail gets its master before either entry is loaded.
        detail->SetMaster(master);
        master->Loaded();
        detail->Loaded();
        // Master 1 has details a and b, and master 2 has only c. QTD of c is never set, so it
        // shows as the null text.
        Row("m", {{"ID", I(1)}, {"NOME", S("um")}});
        Row("m", {{"ID", I(2)}, {"NOME", S("dois")}});
        Row("d", {{"ID_M", I(1)}, {"ITEM", S("a")}, {"QTD", I(1500)}});
        Row("d", {{"ID_M", I(1)}, {"ITEM", S("b")}, {"QTD", I(7)}});
        Row("d", {{"ID_M", I(2)}, {"ITEM", S("c")}});
        // QTD is right-aligned and numeric, which is why 1500 shows as 1.500.
        grid->SetScript("ITEM;Item;60\nQTD;Qtd;50;R;N");
        grid->SetFirstControl(eItem);
        grid->SetDataEntry(detail);
        master->SetLoaded(true);
        detail->SetLoaded(true);
        master->SetEnabled(true);
        detail->SetEnabled(true);
        detail->SetFiltered(true);
        // Putting the master on its first record (ID 1) gives the filtered detail rows a and b.
        master->First();
        frame->show();
        // Focus tests need the window on screen and active.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        frame->activateWindow();
    }
    // Destroys the frame and every widget and object parented to it, while the dialog scope is
    // still in place.
    void TearDown() override { frame.reset(); }

    // Each entry is parented to the frame, so the frame owns it.
    TXDataEntry* Entry(const char* name, const std::string& id, std::vector<std::string> editList) {
        auto* e = new TXDataEntry(frame.get());
        e->setObjectName(name);
        e->SetDataSource(ds);
        e->SetId(id);
        e->SetEditList(std::move(editList));
        return e;
    }
    // Appends a record with state rsInserted, then fills the fields of that last record, at index
    // RecordCount - 1.
    void Row(const std::string& id, std::vector<std::pair<std::string, TXVariant>> values) {
        ds->InsertRecord(id, -1, rsInserted);
        const int i = ds->RecordCount(id) - 1;
        for (auto& [f, v] : values)
            ds->SetFieldValueAt(id, i, f, v);
        ds->SetRecNo(id, -1);
    }
    // Joins column 0 and column 1 of each grid row with "/", and separates rows with commas; for
    // example, "a/1.500,b/7".
    std::string Shown() {
        std::string r;
        for (int y = 0; y < grid->RowCount(); ++y)
            r += (y ? "," : "") + grid->CellText(0, y) + "/" + grid->CellText(1, y);
        return r;
    }
    static TXVariant I(int v) { return TXVariant::FromInt(v); }
    static TXVariant S(std::string v) { return TXVariant::FromString(std::move(v)); }

    // The scoped service sends dialogs to the scripted object for the whole test. It is declared
    // after dialogs, so it ends before them.
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope{dialogs};
    std::unique_ptr<QWidget> frame;
    QLineEdit* eNome = nullptr;
    QLineEdit* eItem = nullptr;
    TXGridDE* grid = nullptr;
    TXDataSource* ds = nullptr;
    TXDataEntry* master = nullptr;
    TXDataEntry* detail = nullptr;
};

} // namespace

TEST_F(GridDE, RowsFollowTheEntryBothWays) {
    // Columns the entry does not edit come from its record set.
    EXPECT_EQ(Shown(), "a/1.500,b/7");
    EXPECT_EQ(grid->ItemIndex(), 0);
    // Moving the grid moves the entry's record and the bound control's text; moving the entry
    // moves the grid back.
    grid->SetItemIndex(1);
    EXPECT_EQ(detail->RecordIndex(), 1);
    EXPECT_EQ(eItem->text(), "b");
    detail->SetRecordIndex(0);
    EXPECT_EQ(grid->ItemIndex(), 0);

    // The master moves: the grid shows the other record's details.
    master->SetRecordIndex(1);
    EXPECT_EQ(Shown(), "c/(nulo)");
    EXPECT_EQ(grid->ItemIndex(), 0);
    master->First();
    EXPECT_EQ(Shown(), "a/1.500,b/7");

    // A move the entry refuses puts the grid back on the entry's record.
    detail->OnRecordChanging = [](TXDataEntry&, int, bool& allow) { allow = false; };
    // The refused change leaves the entry on record 0, and the grid returns to it.
    grid->SetItemIndex(1);
    EXPECT_EQ(detail->RecordIndex(), 0);
    EXPECT_EQ(grid->ItemIndex(), 0);
}

TEST_F(GridDE, InsertAndDeleteRowsKeepGridEntryAndMarksInStep) {
    // Inserting at -1 appends a row, makes it current in both the grid and the entry, and puts the
    // focus on the first control.
    ASSERT_TRUE(grid->InsertRow(-1));
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->ItemIndex(), 2);
    EXPECT_EQ(detail->RecordIndex(), 2);
    EXPECT_TRUE(WaitFor([&] { return eItem->hasFocus(); }));
    QTest::keyClicks(eItem, "z");
    // The text typed into eItem reaches the grid only after the edit is posted.
    detail->PostEdit(false);
    EXPECT_EQ(Shown(), "a/1.500,b/7,z/(nulo)");

    grid->SetMultiSelect(true);
    grid->SetMarked(1, true);
    grid->SetMarked(2, true);
    EXPECT_EQ(grid->MarkedCount(), 2);
    grid->SetItemIndex(1);
    // Deleting row 1 shifts the mark on old row 2 (z) to row 1, so one mark remains.
    grid->DeleteRow();
    EXPECT_EQ(Shown(), "a/1.500,z/(nulo)");
    EXPECT_EQ(grid->MarkedCount(), 1);
    EXPECT_TRUE(grid->IsMarked(1));
    EXPECT_EQ(grid->ItemIndex(), detail->RecordIndex());
    // With two rows left, the first delete leaves one row and the second leaves none, taking the
    // last mark with it.
    grid->SetItemIndex(1);
    grid->DeleteRow();
    grid->DeleteRow();
    EXPECT_EQ(grid->RowCount(), 0);
    EXPECT_EQ(grid->MarkedCount(), 0);
    grid->DeleteRow(); // nothing left: nothing happens
    EXPECT_EQ(grid->RowCount(), 0);
}

TEST_F(GridDE, DoubleClickGoesToTheFirstControl) {
    std::pair<int, int> clicked{-9, -9};
    grid->OnColumnDblClick = [&](TXCustomGrid&, int x, int y) { clicked = {x, y}; };
    eNome->setFocus();
    ASSERT_TRUE(WaitFor([&] { return eNome->hasFocus(); }));
    // x 70 lies past the 60-pixel first column, so in column 1; y 41 lies in the second 18-pixel
    // band below the title row, so in row 1.
    const QPoint pos(70, 18 * 2 + 5);
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(pos), QPointF(grid->Surface()->mapToGlobal(pos)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The event is sent straight to the surface so the focus starts on eNome, away from the grid.
    QApplication::sendEvent(grid->Surface(), &e);
    EXPECT_EQ(clicked, std::make_pair(1, 1));
    EXPECT_EQ(grid->ItemIndex(), 1);
    EXPECT_TRUE(WaitFor([&] { return eItem->hasFocus(); }));
    EXPECT_EQ(detail->RecordIndex(), 1);
    EXPECT_EQ(eItem->text(), "b");
}
