/*
 * Connects the generic list grid to a fetched statement. Rows map to records by index, a row
 * change moves the statement's current record, and marks are read from and written to the records
 * while the grid's marked count follows them. Bind and ReloadCount set the count from scratch, and
 * DeleteRow and SetMarked change it one at a time. Cell data and row availability come from the
 * record list first, then pass to the base grid, which has the last word. Methods that call
 * CheckBound throw when no statement is bound; the others do nothing or report nothing.
 */
#include "frames/UXSQLGrid.h"

#include "foundation/UXQtText.h"
#include "sql/UXSQL.h"

TXSQLGrid::TXSQLGrid(QWidget* parent) : TXCustomGrid(parent) {}

// A non-null statement only has its marks recounted and is repainted; the row count stays as it
// was until ReloadCount reads the statement's record count.
void TXSQLGrid::Bind(TXSQL* sql) {
    mSQL = sql;
    if (!sql) {
        SetRowCount(0);
        ResetMarkedCount();
        return;
    }
    RecountMarks();
    Repaint();
}

void TXSQLGrid::ReloadCount() {
    if (!mSQL)
        return;
    RecountMarks();
    SetRowCount(mSQL->RecordCount());
}

// The count is reset first, so an unbound grid ends at zero; otherwise each record with a nonzero
// Mark adds one, e.g. marks 0, 2, 1 give 2.
void TXSQLGrid::RecountMarks() {
    ResetMarkedCount();
    if (!mSQL)
        return;
    int n = 0;
    for (const TXSQLRecord& r : mSQL->Records().Records())
        n += r.Mark != 0 ? 1 : 0;
    AdjustMarkedCount(n);
}

void TXSQLGrid::Reselect() {
    const int cur = ItemIndex();
    if (cur < 0)
        SetItemIndex(0);
    else
        ChangedRow(cur, cur);
    Repaint();
}

// A current row whose record is still a placeholder in an incomplete list counts as no current
// record.
bool TXSQLGrid::HasCurrentRecord() {
    const int cur = ItemIndex();
    if (cur < 0)
        return false;
    bool available = false;
    CheckAvailable(cur, available);
    return available;
}

// The marked count drops before the delete, because the mark can no longer be read once the record
// is gone; afterwards the statement's current record follows the grid's current row, which may now
// point at a different record.
void TXSQLGrid::DeleteRow(int y) {
    CheckBound();
    if (y < 0 || y >= mSQL->RecordCount())
        return;
    if (mSQL->RecordMark(y) != 0)
        AdjustMarkedCount(-1);
    mSQL->DeleteRecord(y);
    SetRowCount(mSQL->RecordCount());
    if (ItemIndex() >= 0)
        mSQL->SetRecNo(ItemIndex());
    Repaint();
}

// Repaints when the arrived range overlaps the window from TopRow to TopRow + VisibleRows, both
// ends included; e.g. with TopRow 10 and 20 visible rows, start 25 count 5 repaints, while start
// 40 does not.
void TXSQLGrid::RowsArrived(int start, int count) {
    if (start + count > TopRow() && start <= TopRow() + VisibleRows())
        Repaint();
}

void TXSQLGrid::CheckBound() const {
    if (!mSQL)
        throw EXSQLError("SQL not defined in TXSQLGrid " + FromQString(objectName()));
}

bool TXSQLGrid::IsMarked(int y) {
    CheckBound();
    if (y < 0 || y >= mSQL->RecordCount())
        return false;
    return mSQL->RecordMark(y) != 0;
}

// Out-of-range rows and an unchanged state return early, so setting the same mark twice changes
// nothing in the base grid or the record.
void TXSQLGrid::SetMarked(int y, bool state) {
    CheckBound();
    if (y < 0 || y >= mSQL->RecordCount() || IsMarked(y) == state)
        return;
    TXCustomGrid::SetMarked(y, state);
    mSQL->SetRecordMark(y, state ? 1 : 0);
}

void TXSQLGrid::ChangedRow(int oldRow, int newRow) {
    if (mSQL && newRow < mSQL->RecordCount())
        mSQL->SetRecNo(newRow);
    TXCustomGrid::ChangedRow(oldRow, newRow);
}

// In a complete list every row is available; otherwise only rows that are not placeholders. The
// base class receives the result last and may change it.
void TXSQLGrid::CheckAvailable(int y, bool& available) {
    available = false;
    if (mSQL && y >= 0 && y < mSQL->RecordCount()) {
        const TXSQLRecordList& list = mSQL->Records();
        available = list.Complete || list.Record(y).State != rsPlaceholder;
    }
    TXCustomGrid::CheckAvailable(y, available);
}

// The grid column's Field is looked up by name in the statement's structure; an unknown field or a
// placeholder record leaves data as it was before the base class sees it.
void TXSQLGrid::ReadData(int x, int y, TXVariant& data) {
    if (mSQL && y >= 0 && y < mSQL->RecordCount() && x >= 0 && x < static_cast<int>(Columns().size())) {
        const int field = mSQL->Struct().IndexOf(Columns()[static_cast<size_t>(x)].Field);
        const TXSQLRecord& r = mSQL->Records().Record(y);
        if (field >= 0 && r.State != rsPlaceholder)
            data = r.Value(static_cast<size_t>(field));
    }
    TXCustomGrid::ReadData(x, y, data);
}

void TXSQLGrid::DoubleClicked() {
    if (OnDblClick)
        OnDblClick(*this);
}
