#pragma once
// List grid bound to a fetched statement: row i shows record i, the current row is the statement's
// current record and the marks are the records' marks.

#include "frames/UXCustomGrid.h"

#include <functional>

class TXSQL;

class TXSQLGrid : public TXCustomGrid {
    Q_OBJECT
public:
    explicit TXSQLGrid(QWidget* parent = nullptr);

    // None empties the grid and its marks. The grid must be unbound before the statement is freed.
    void Bind(TXSQL* sql);
    TXSQL* SQL() const { return mSQL; }
    // Row count := the statement's expected record count; the marks are counted again from the records.
    void ReloadCount();
    // Selects row 0 when no row is current, else the current row again.
    void Reselect();
    bool HasCurrentRecord();
    // Deletes record y from the statement and its row, keeping the marked count.
    void DeleteRow(int y);
    // Rows [start, start + count) arrived: repainted only when they are shown.
    void RowsArrived(int start, int count);

    int ItemCount() const { return RowCount(); }
    void SetItemCount(int count) { SetRowCount(count); }

    bool IsMarked(int y) override;
    void SetMarked(int y, bool state) override;

    std::function<void(TXSQLGrid&)> OnDblClick;

protected:
    void ChangedRow(int oldRow, int newRow) override;
    void CheckAvailable(int y, bool& available) override;
    void ReadData(int x, int y, TXVariant& data) override;
    void DoubleClicked() override;

private:
    void CheckBound() const;
    void RecountMarks();

    TXSQL* mSQL = nullptr;
};
