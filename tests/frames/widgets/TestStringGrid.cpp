// The editable text grid: titles, finding rows, cells by field name, inserting and deleting rows and the
// cell enter/leave events that may refuse a move.
#include "frames/UXStringGrid.h"
#include "support/UWaitFor.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The grid has 3 columns and 4 rows: row 0 holds the titles, followed by three data rows. The
// handlers log each enter and exit and allow the move according to the two flags.
class StringGrid : public testing::Test {
protected:
    void SetUp() override {
        grid = std::make_unique<TXStringGrid>();
        grid->setObjectName("SG");
        grid->setColumnCount(3);
        grid->setRowCount(4);
        grid->SetColName({"NOME", "SENHA", "porta"});
        // A width after ";" sets the column width. "Porta;x" has no number and keeps the default
        // width.
        grid->SetColTitle({"Configura\xe7\xe3o;120", "Senha", "Porta;x"});
        grid->Loaded();
        const char* rows[3][3] = {{"SARVOLENTIS", "a", "1"}, {"teste", "b", "2"}, {"Outra", "c", "3"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                grid->SetCellText(r + 1, c, rows[r][c]);
        // Logs the new column and row, whether the move was forced, and the operation row.
        grid->OnEnterCell = [this](TXStringGrid& g, int, int, int col, int row, bool forced, bool& allow) {
            log.push_back("enter " + std::to_string(col) + "," + std::to_string(row) +
                          (forced ? " forced" : "") + " op " + std::to_string(g.OperationRow()));
            allow = allowEnter;
        };
        grid->OnExitCell = [this](TXStringGrid&, int col, int row, int, int, bool forced, bool& allow) {
            log.push_back("exit " + std::to_string(col) + "," + std::to_string(row) +
                          (forced ? " forced" : ""));
            allow = allowExit;
        };
    }
    // Joins a column's text over all rows, titles included, with "|".
    std::string Column(int c) {
        std::string r;
        for (int row = 0; row < grid->rowCount(); ++row)
            r += (row ? "|" : "") + grid->CellText(row, c);
        return r;
    }

    std::unique_ptr<TXStringGrid> grid;
    std::vector<std::string> log;
    bool allowEnter = true, allowExit = true;
};

} // namespace

TEST_F(StringGrid, TitlesRowsAndCellsByName) {
    EXPECT_EQ(grid->TitleRows(), 1);
    EXPECT_EQ(Column(0), "Configura\xe7\xe3o|SARVOLENTIS|teste|Outra");
    EXPECT_EQ(grid->columnWidth(0), 120);
    EXPECT_EQ(grid->columnWidth(2), TXStringGrid::kDefaultColWidth);
    EXPECT_FALSE(grid->item(0, 0)->flags() & Qt::ItemIsEditable);

    // Matching ignores case but must be whole: "TESTE" finds row 2 and "test" finds nothing.
    EXPECT_EQ(grid->FindRow("TESTE", 0), 2);
    EXPECT_EQ(grid->FindRow("test", 0), -1); // exact
    EXPECT_EQ(grid->FindRow("sarvolentis", 0, -1, 2), -1);
    EXPECT_EQ(grid->FindRow("OUTRA", 0, 99), 3);
    EXPECT_EQ(grid->FindRow("Senha", 1), -1); // titles are not searched
    // Column names match regardless of case: "PORTA" finds "porta".
    EXPECT_EQ(grid->FindRowByName("3", "PORTA"), 3);
    EXPECT_EQ(grid->GetCell(2, "senha"), "b");

    grid->setCurrentCell(3, 1);
    // Writes into the current row, 3.
    grid->SetCell("Senha", "x");
    EXPECT_EQ(grid->GetCell(3, "SENHA"), "x");
    // Row 40 is past the last row; the write is ignored without an error.
    grid->SetCellAt(40, "SENHA", "ignored");
    try {
        grid->SetCell("USUARIO", "y");
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Column USUARIO not found em TXStringGrid SG");
    }
}

TEST_F(StringGrid, InsertingAndDeletingRows) {
    // Asking to insert at the title row inserts before the first data row, then forces entry into
    // its first cell.
    grid->InsertRows(0, 1, true); // into the titles: the first data row
    EXPECT_EQ(Column(0), "Configura\xe7\xe3o||SARVOLENTIS|teste|Outra");
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 0);
    EXPECT_EQ(log.back(), "enter 0,1 forced op 1");
    // -1 appends two rows (5 to 7) and puts the cursor on the first new one, row 5.
    grid->InsertRows(-1, 2, true);
    EXPECT_EQ(grid->rowCount(), 7);
    EXPECT_EQ(grid->currentRow(), 5);
    grid->InsertRows(3, 0, true);
    EXPECT_EQ(grid->rowCount(), 7);

    auto* owned = new QObject();
    QPointer<QObject> watch(owned);
    // The grid deletes the object along with its row, as the QPointer turning null shows.
    grid->SetCellObject(3, 2, owned);
    std::vector<int> deleted;
    grid->OnDeleteRow = [&](TXStringGrid& g, int row) {
        deleted.push_back(row);
        EXPECT_EQ(g.OperationRow(), row);
    };
    grid->DeleteRows(2, 2, true);
    // Deleting rows 2 and 3 reports row 2 twice, because the second row has moved up by then.
    EXPECT_EQ(deleted, (std::vector<int>{2, 2}));
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(Column(0), "Configura\xe7\xe3o||Outra||");
    grid->OnDeleteRow = nullptr;
    // The count is clamped to the rows that exist.
    grid->DeleteRows(1, 99, false);
    // The last data row stays, emptied.
    EXPECT_EQ(grid->rowCount(), 2);
    grid->SetCellText(1, 0, "only");
    grid->DeleteRows(-1, 1, false);
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(Column(0), "Configura\xe7\xe3o|");
    grid->DeleteRows(0, 1, false); // the title row is no data row
    EXPECT_EQ(grid->rowCount(), 2);
}

// A refused exit keeps the cell. A refused enter sends a forced enter back to the cell that was
// left.
TEST_F(StringGrid, CellEventsMayRefuseMoves) {
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    grid->setCurrentCell(1, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"enter 0,1 op 1"}));
    EXPECT_TRUE(grid->InCell());

    log.clear();
    allowExit = false;
    grid->setCurrentCell(2, 1);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"exit 0,1"}));

    log.clear();
    allowExit = true;
    allowEnter = false;
    grid->setCurrentCell(2, 1);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"exit 0,1", "enter 1,2 op 2", "enter 0,1 forced op 1"}));

    // Enter moves to the next cell, then to the first cell of the next row.
    allowEnter = true;
    grid->setCurrentCell(1, 1);
    // Return moves from column 1 to 2, then wraps to column 0 of the next row.
    QTest::keyClick(grid.get(), Qt::Key_Return);
    EXPECT_EQ(grid->currentColumn(), 2);
    QTest::keyClick(grid.get(), Qt::Key_Return);
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(grid->currentColumn(), 0);

    // Typing edits the cell; Enter in the editor keeps the text and moves on.
    grid->activateWindow();
    grid->setFocus();
    ASSERT_TRUE(WaitFor([&] { return grid->hasFocus(); }));
    // A letter key opens the cell editor starting with "N"; "ovo" completes "novo", and Return
    // commits it and moves to column 1.
    QTest::keyClick(grid.get(), Qt::Key_N);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "ovo");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return grid->currentColumn() == 1; }));
    EXPECT_EQ(grid->CellText(2, 0), "novo");
    EXPECT_EQ(grid->currentRow(), 2);
}
