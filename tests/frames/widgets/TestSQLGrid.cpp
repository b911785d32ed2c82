// The grid bound to a statement: cursor, rows not yet arrived, marks on the records and their count.
#include "UGridFixture.h"

#include "foundation/UXDialogs.h"
#include "frames/UXSQLGrid.h"
#include "sql/UXSQL.h"

#include <string>
#include <vector>

namespace {

// The grid shows two columns from its script over a statement with matching id and nome fields.
class SQLGrid : public GridFixture<TXSQLGrid> {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        grid->SetScript("id;ID;40;R;N\nnome;Nome;120");
        sql.Struct().AddField("id", sftInteger);
        sql.Struct().AddField("nome", sftString);
    }
    // loaded records first, then placeholders of rows still to arrive
    void Fill(int loaded, int pending = 0) {
        for (int i = 0; i < loaded + pending; ++i) {
            sql.InsertRecord(-1, i < loaded ? rsLoaded : rsPlaceholder);
            if (i < loaded) {
                sql.SetFieldValueAt(i, "id", TXVariant::FromInt(1000 + i));
                sql.SetFieldValueAt(i, "nome", TXVariant::FromString("N" + std::to_string(i)));
            }
        }
        sql.Records().LoadedCount = loaded;
        sql.Records().Complete = pending == 0;
        grid->Bind(&sql);
        grid->ReloadCount();
    }
    TXSQL sql;
};

} // namespace

TEST_F(SQLGrid, RowsShowRecordsAndMoveTheCursor) {
    Fill(20, 5);
    // 20 loaded plus 5 pending rows.
    EXPECT_EQ(grid->ItemCount(), 25);
    // Nothing is current until Reselect puts the cursor on row 0.
    EXPECT_FALSE(grid->HasCurrentRecord());
    grid->Reselect();
    EXPECT_EQ(grid->ItemIndex(), 0);
    EXPECT_EQ(sql.RecNo(), 0);
    grid->SetItemIndex(7);
    EXPECT_EQ(sql.RecNo(), 7);
    EXPECT_TRUE(grid->HasCurrentRecord());
    // Integers are shown with a dot thousands separator: 1007 reads "1.007".
    EXPECT_EQ(grid->CellText(0, 7), "1.007");
    EXPECT_EQ(grid->CellText(1, 7), "N7");
    grid->SetItemIndex(22);
    EXPECT_EQ(sql.RecNo(), 22);
    // Rows 20 to 24 are placeholders. The current placeholder row 22 paints a different colour
    // from its non-current neighbour 21, sampled 100 px in and 5 px below each row's top.
    EXPECT_FALSE(grid->HasCurrentRecord()); // not arrived yet
    EXPECT_EQ(grid->CellText(1, 22), "(nulo)");
    EXPECT_EQ(Pixel(100, RowY(22) + 5), QColor(128, 0, 0));
    EXPECT_EQ(Pixel(100, RowY(21) + 5), QColor(80, 80, 80));

    // Unbinding empties the grid, and asking about a mark without a statement throws an error
    // naming the grid.
    grid->Bind(nullptr);
    EXPECT_EQ(grid->ItemCount(), 0);
    EXPECT_EQ(grid->ItemIndex(), -1);
    try {
        grid->IsMarked(0);
        ADD_FAILURE() << "no error";
    } catch (const EXSQLError& e) {
        EXPECT_STREQ(e.what(), "SQL not defined in TXSQLGrid SG");
    }
    // A click that reaches the missing statement shows the error instead of leaving the event.
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope(dialogs);
    grid->SetMultiSelect(true);
    grid->SetItemCount(3);
    // x 10 on row 1 falls in the check column, so the click asks for a mark and reaches the
    // missing statement.
    Click(10, RowY(1) + 5);
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Text, "SQL not defined in TXSQLGrid SG");
    EXPECT_EQ(dialogs.Calls[0].Type, mtError);
}

TEST_F(SQLGrid, ClickAndSpaceToggleMarksOnTheRecords) {
    Fill(20);
    grid->SetMultiSelect(true);
    bool allow = true;
    std::vector<std::string> log;
    // The first handler may veto a toggle through a; the second reports the state the row ends in.
    grid->OnChangeSelection = [&](TXCustomGrid&, int y, bool state, bool& a) {
        log.push_back("change " + std::to_string(y) + (state ? " on" : " off"));
        a = allow;
    };
    grid->OnChangedSelection = [&](TXCustomGrid&, int y, bool state) {
        log.push_back("changed " + std::to_string(y) + (state ? " on" : " off"));
    };

    // x 10 falls inside the check column and marks the row; x 20 is a plain cell and only moves
    // the cursor.
    Click(10, RowY(3) + 5); // inside the check column
    EXPECT_EQ(grid->ItemIndex(), 3);
    EXPECT_TRUE(grid->IsMarked(3));
    EXPECT_EQ(sql.RecordMark(3), 1);
    Click(20, RowY(4) + 5); // a cell: only the current row moves
    EXPECT_EQ(grid->ItemIndex(), 4);
    EXPECT_FALSE(grid->IsMarked(4));
    EXPECT_EQ(grid->MarkedCount(), 1);
    // The tick on the marked row (not current: drawn in black) and none on the others.
    EXPECT_EQ(Pixel(5, RowY(3) + 3 * (kRowH / 4)), QColor(Qt::black));
    EXPECT_EQ(Pixel(5, RowY(5) + 3 * (kRowH / 4)), QColor(Qt::white));
    EXPECT_EQ(Pixel(14, RowY(5) + 3), QColor(128, 128, 128));

    Key(Qt::Key_Space);
    EXPECT_TRUE(grid->IsMarked(4));
    EXPECT_EQ(grid->MarkedCount(), 2);
    allow = false;
    Key(Qt::Key_Space);
    EXPECT_TRUE(grid->IsMarked(4));
    EXPECT_EQ(grid->MarkedCount(), 2);
    // The vetoed toggle is asked as "off" but reported as "changed 4 on", since the row stays
    // marked.
    const std::vector<std::string> expected{"change 3 on",  "changed 3 on", "change 4 on",
                                            "changed 4 on", "change 4 off", "changed 4 on"};
    EXPECT_EQ(log, expected);
    grid->SetMarked(4, true); // unchanged: not counted again
    EXPECT_EQ(grid->MarkedCount(), 2);
}

TEST_F(SQLGrid, RemovingMarkedRowsKeepsTheCount) {
    Fill(10);
    grid->SetMultiSelect(true);
    grid->SetMarked(2, true);
    grid->SetMarked(5, true);
    grid->SetMarked(7, true);
    grid->SetItemIndex(9);
    // Marks sit on 2, 5 and 7, and deleting row 5 drops one mark. The cursor 9 becomes 8, and mark
    // 7 becomes 6.
    grid->DeleteRow(5);
    EXPECT_EQ(grid->MarkedCount(), 2);
    EXPECT_EQ(grid->ItemCount(), 9);
    EXPECT_EQ(grid->ItemIndex(), 8);
    EXPECT_TRUE(grid->IsMarked(6)); // the former row 7
    grid->DeleteRow(0);
    EXPECT_EQ(grid->MarkedCount(), 2);
    // Records removed from the statement by its holder: the count follows the reload.
    sql.DeleteRecord(1);
    grid->ReloadCount();
    EXPECT_EQ(grid->MarkedCount(), 1);
    grid->Bind(nullptr);
    EXPECT_EQ(grid->MarkedCount(), 0);
}

TEST_F(SQLGrid, ALargeListReadsOnlyTheShownRows) {
    Fill(30000);
    int reads = 0;
    grid->OnReadData = [&](TXCustomGrid&, int, int, TXVariant&) { ++reads; };
    grid->SetItemIndex(29999);
    S()->grab();
    EXPECT_GT(reads, 0);
    // Only the shown rows are read: two columns times the visible rows plus one partly shown row.
    EXPECT_LE(reads, (grid->VisibleRows() + 1) * 2);
    // The last row is shown at the bottom: 30000 minus 10 visible rows.
    EXPECT_EQ(grid->TopRow(), 29990);
}

TEST_F(SQLGrid, ArrivingRowsRepaintOnlyWhenShown) {
    Fill(100, 29900);
    int reads = 0;
    grid->OnReadData = [&](TXCustomGrid&, int, int, TXVariant&) { ++reads; };
    Pump(50);
    reads = 0;
    // Rows 20000 to 20499 lie far below the view and cause no reads, while rows 5 to 14 are on
    // screen and are repainted.
    grid->RowsArrived(20000, 500);
    Pump(50);
    EXPECT_EQ(reads, 0);
    grid->RowsArrived(5, 10);
    EXPECT_TRUE(WaitFor([&] { return reads > 0; }));
}
