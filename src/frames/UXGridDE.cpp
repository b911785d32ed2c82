/*
 * Keeps the rows of a list grid in step with the records of a data entry. SetDataEntry registers
 * the grid with the entry, which calls back DataEntryRefresh after records change and
 * DataEntrySetRow when its current record moves. Cells are read from the entry, or from its
 * statement for fields no control edits. Moving the grid row moves the entry's record index.
 * Record marks live on the statement's records, and Refresh recounts them. Each method first
 * checks Bound, which is false without an entry or when Statement throws.
 */
#include "frames/UXGridDE.h"

#include "foundation/UXMainExec.h"
#include "frames/UXDataEntry.h"
#include "shell/UFXFrame.h"
#include "sql/UXSQL.h"

TXGridDE::TXGridDE(QWidget* parent) : TXCustomGrid(parent) {}

TXGridDE::~TXGridDE() {
    // Unregistering keeps the entry from calling back into a destroyed grid.
    if (mDataEntry)
        mDataEntry->UnregisterGridDE(this);
}

void TXGridDE::SetDataEntry(TXDataEntry* entry) {
    if (entry == mDataEntry)
        return;
    if (mDataEntry)
        mDataEntry->UnregisterGridDE(this);
    mDataEntry = entry;
    if (entry)
        entry->RegisterGridDE(this);
    // The rows are cleared first; with no entry, Refresh returns at once and the grid stays empty.
    SetRowCount(0);
    Refresh();
}

bool TXGridDE::Bound() const {
    if (!mDataEntry)
        return false;
    try {
        return mDataEntry->Statement() != nullptr;
    } catch (const std::exception&) {
        return false; // no data source yet
    }
}

int TXGridDE::MarkedRecords() const {
    int n = 0;
    if (Bound())
        for (const TXSQLRecord& r : mDataEntry->Statement()->Records().Records())
            n += r.Mark != 0 ? 1 : 0;
    return n;
}

void TXGridDE::Refresh() {
    if (!Bound())
        return;
    // Records removed by the entry take their marks with them.
    ResetMarkedCount();
    // The mark count is rebuilt from the records rather than adjusted, so counts of deleted
    // records drop out.
    AdjustMarkedCount(MarkedRecords());
    const int count = mDataEntry->RecordCount();
    if (count != RowCount())
        SetRowCount(count);
    // With records but no selection, the first row becomes current.
    if (ItemIndex() < 0 && count > 0)
        SetItemIndex(0);
    RepaintRow(-1);
}

void TXGridDE::DataEntryRefresh() {
    Refresh();
    Repaint();
}

void TXGridDE::DataEntrySetRow(int row) {
    // The row count is brought up to date before following, so row can name a record the grid has
    // not counted yet.
    if (Bound() && mDataEntry->RecordCount() != RowCount())
        SetRowCount(mDataEntry->RecordCount());
    FollowRow(row);
}

void TXGridDE::DeleteRow() {
    if (!Bound() || RowCount() == 0)
        return;
    mDataEntry->DeleteRecord();
    Refresh();
    GoToFirstControl();
    Repaint();
}

bool TXGridDE::InsertRow(int index) {
    if (!Bound())
        return false;
    const bool ok = mDataEntry->InsertRecord(index, rsInserted);
    // The grid is refreshed even when the insert was refused.
    Refresh();
    if (ok) {
        FollowRow(mDataEntry->RecordIndex());
        GoToFirstControl();
    }
    Repaint();
    return ok;
}

void TXGridDE::GoToFirstControl() {
    if (!mFirstControl || !CanFocus(mFirstControl) || !Bound())
        return;
    // The entry is moved to the grid's row before focusing, so the first control edits the row
    // that is shown.
    if (ItemIndex() >= 0)
        mDataEntry->SetRecordIndex(ItemIndex());
    mFirstControl->setFocus(Qt::OtherFocusReason);
}

void TXGridDE::DoubleClicked() {
    Post(
        0, [this] { GoToFirstControl(); }, this);
}

void TXGridDE::ChangedRow(int oldRow, int newRow) {
    // A refused move puts the grid back on the entry's record (the entry tells its grids).
    if (Bound() && newRow >= 0)
        mDataEntry->SetRecordIndex(newRow);
    TXCustomGrid::ChangedRow(oldRow, newRow);
}

void TXGridDE::CheckAvailable(int y, bool& available) {
    // A row is available only inside the entry's record count; the base class may still narrow it.
    available = Bound() && y >= 0 && y < mDataEntry->RecordCount();
    TXCustomGrid::CheckAvailable(y, available);
}

void TXGridDE::ReadData(int x, int y, TXVariant& data) {
    if (Bound() && y >= 0 && y < mDataEntry->RecordCount() && x >= 0 &&
        x < static_cast<int>(Columns().size())) {
        const std::string& field = Columns()[static_cast<size_t>(x)].Field;
        try {
            data = mDataEntry->GetValueAt(y, field);
        } catch (const std::exception&) {
            // a column of the record set that no control edits
            try {
                // Fields no control edits are read straight from the statement; failing both ways
                // gives an empty variant.
                data = mDataEntry->Statement()->FieldValueAt(y, field);
            } catch (const std::exception&) {
                data = TXVariant();
            }
        }
    }
    TXCustomGrid::ReadData(x, y, data);
}

bool TXGridDE::IsMarked(int y) {
    // The bound is the statement's record count, since the mark is stored on the statement's
    // record.
    if (!Bound() || y < 0 || y >= mDataEntry->Statement()->RecordCount())
        return false;
    return mDataEntry->Statement()->RecordMark(y) != 0;
}

void TXGridDE::SetMarked(int y, bool state) {
    // Nothing happens when the row already has the requested state, so the base class never counts
    // the same mark twice.
    if (!Bound() || y < 0 || y >= mDataEntry->Statement()->RecordCount() || IsMarked(y) == state)
        return;
    TXCustomGrid::SetMarked(y, state);
    mDataEntry->Statement()->SetRecordMark(y, state ? 1 : 0);
}
