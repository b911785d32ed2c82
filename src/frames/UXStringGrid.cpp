/*
 * Table widget for small text grids whose first row holds column titles and whose data cells raise
 * enter and leave callbacks that may veto a move. Loaded fixes one title row and captures the
 * designed editable flag. From then on currentChanged, the focus events and the row insert and
 * delete methods send cell changes through LeaveCell and EnterCell, and undo a refused move with
 * MoveSilently. MoveSilently raises mMoving, so the currentChanged it causes skips the events.
 * mEventRow tells cell operations inside a callback which row is involved. Before Loaded the title
 * row count is zero and the grid acts as a plain table.
 */
#include "frames/UXStringGrid.h"

#include "foundation/UXQtText.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace {

// Restores a value when the scope ends.
template <class T>
class TRestore {
public:
    // Saves the current value and assigns the new one; the destructor writes the saved value back,
    // so nested uses such as mMoving + 1 unwind in order. Copying is deleted so that no copy can
    // restore a second time.
    TRestore(T& ref, T value) : mRef(ref), mOld(ref) { mRef = value; }
    ~TRestore() { mRef = mOld; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& mRef;
    T mOld;
};

} // namespace

// Headers are hidden because the titles live in row 0 of the table itself.
TXStringGrid::TXStringGrid(QWidget* parent) : QTableWidget(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TXStringGrid::SetColTitle(std::vector<std::string> lines) {
    mColTitle = std::move(lines);
    ApplyTitles();
}

// Sets one title row and copies mEditable into mDesignedEditable, so later SetEditable calls no
// longer reach EnterCell. The grid keeps at least a title row plus one data row, and editing
// starts off until a data cell is entered.
void TXStringGrid::Loaded() {
    mTitleRows = 1;
    mDesignedEditable = mEditable;
    if (rowCount() < 2)
        setRowCount(2);
    ApplyTitles();
    SetEditing(false);
}

// Only columns that have both a table column and a title line are filled. Title cells are made
// read-only and painted with the button colour.
void TXStringGrid::ApplyTitles() {
    if (mTitleRows == 0 || rowCount() == 0)
        return;
    const int n = std::min(columnCount(), static_cast<int>(mColTitle.size()));
    for (int c = 0; c < n; ++c) {
        const std::string& line = mColTitle[static_cast<size_t>(c)];
        const size_t semi = line.find(';');
        QTableWidgetItem* item = Item(0, c);
        item->setText(ToQString(line.substr(0, semi)));
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setBackground(palette().button());
        // Width comes from the digits after ';' only when all of them parse: "Nome;120" gives 120,
        // "Nome;12x" falls back to 64, and "Nome;" leaves the width as it is.
        if (semi != std::string::npos && semi + 1 < line.size()) {
            const std::string w = line.substr(semi + 1);
            int width = 0;
            const auto r = std::from_chars(w.data(), w.data() + w.size(), width);
            setColumnWidth(c, r.ec == std::errc() && r.ptr == w.data() + w.size() ? width : kDefaultColWidth);
        }
    }
}

// Creates and installs an empty item for a cell that has none, so setters never work on null;
// readers use item() directly and give empty results for absent cells.
QTableWidgetItem* TXStringGrid::Item(int row, int col) {
    QTableWidgetItem* it = item(row, col);
    if (!it) {
        it = new QTableWidgetItem();
        setItem(row, col, it);
    }
    return it;
}

// ---- cells

std::string TXStringGrid::CellText(int row, int col) const {
    const QTableWidgetItem* it = item(row, col);
    return it ? FromQString(it->text()) : std::string();
}

void TXStringGrid::SetCellText(int row, int col, const std::string& text) {
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount())
        return; // outside the grid
    Item(row, col)->setText(ToQString(text));
}

QObject* TXStringGrid::CellObject(int row, int col) const {
    const QTableWidgetItem* it = item(row, col);
    return it ? it->data(Qt::UserRole).value<QObject*>() : nullptr;
}

void TXStringGrid::SetCellObject(int row, int col, QObject* object) {
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount())
        return;
    Item(row, col)->setData(Qt::UserRole, QVariant::fromValue(object));
}

// Compared case-insensitively through QString; with duplicate names the first one wins.
int TXStringGrid::ColumnOf(const std::string& colName) const {
    const QString name = ToQString(colName);
    for (size_t i = 0; i < mColName.size(); ++i)
        if (ToQString(mColName[i]).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// mEventRow is set only while an enter, leave or delete callback runs, so SetCell inside a
// callback writes to the row being entered or left rather than to the current row, which has not
// moved yet.
int TXStringGrid::OperationRow() const {
    return mEventRow >= 0 ? mEventRow : currentRow();
}

std::string TXStringGrid::GetCell(int row, const std::string& colName) const {
    const int col = ColumnOf(colName);
    return col < 0 ? std::string() : CellText(row, col);
}

void TXStringGrid::SetCell(const std::string& colName, const std::string& text) {
    SetCellAt(OperationRow(), colName, text);
}

void TXStringGrid::SetCellAt(int row, const std::string& colName, const std::string& text) {
    const int col = ColumnOf(colName);
    if (col < 0)
        throw std::runtime_error("Column " + colName + " not found em TXStringGrid " +
                                 FromQString(objectName()));
    SetCellText(row, col, text);
}

std::string TXStringGrid::CurrentText() const {
    return CellText(currentRow(), currentColumn());
}

void TXStringGrid::SetCurrentText(const std::string& text) {
    SetCellText(currentRow(), currentColumn(), text);
}

// firstRow < 0 becomes mTitleRows (1 after Loaded), and lastRow -1 or past the end becomes the
// last row. Both sides are upper-cased, so "abc" finds "ABC".
int TXStringGrid::FindRow(const std::string& text, int column, int lastRow, int firstRow) const {
    if (firstRow < 0)
        firstRow = mTitleRows;
    if (lastRow == -1 || lastRow >= rowCount())
        lastRow = rowCount() - 1;
    const QString wanted = ToQString(text).toUpper();
    for (int r = firstRow; r <= lastRow; ++r)
        if (ToQString(CellText(r, column)).toUpper() == wanted)
            return r;
    return -1;
}

int TXStringGrid::FindRowByName(const std::string& text, const std::string& colName, int lastRow,
                                int firstRow) const {
    const int col = ColumnOf(colName);
    return col < 0 ? -1 : FindRow(text, col, lastRow, firstRow);
}

// ---- entering and leaving cells

void TXStringGrid::SetEditing(bool on) {
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
}

// Negative coordinates are accepted without events, and title rows switch editing off. A forced
// entry records the cell text and marks the cell entered even when the callback refuses; the
// return value is the callback's answer in both cases.
bool TXStringGrid::EnterCell(int col, int row, int oldCol, int oldRow, bool forced) {
    if (row < 0 || col < 0)
        return true;
    if (row < mTitleRows) {
        SetEditing(false);
        return true;
    }
    bool allow = true;
    if (OnEnterCell) {
        TRestore<int> during(mEventRow, row);
        OnEnterCell(*this, oldCol, oldRow, col, row, forced, allow);
    }
    if (forced || allow) {
        mEnterText = CellText(row, col);
        mInCell = true;
        if (mDesignedEditable)
            SetEditing(true);
    }
    return allow;
}

// The exit callback runs only when a cell was entered; a forced leave clears mInCell even when the
// callback refuses.
bool TXStringGrid::LeaveCell(int col, int row, int newCol, int newRow, bool forced) {
    bool allow = true;
    if (mInCell && OnExitCell) {
        TRestore<int> during(mEventRow, row);
        OnExitCell(*this, col, row, newCol, newRow, forced, allow);
    }
    if (forced || allow)
        mInCell = false;
    return allow;
}

// A counter rather than a flag, so silent moves can nest; currentChanged passes straight to the
// base class while it is positive.
void TXStringGrid::MoveSilently(int row, int col) {
    TRestore<int> own(mMoving, mMoving + 1);
    setCurrentCell(row, col);
}

// The old cell is left first, and a refusal moves back silently without calling the base class.
// Then the base class takes the change and the new cell is entered. On refusal the old cell is
// re-entered forced, so mInCell and the entry text match it again, and the cursor returns. Leaving
// row 0 applies the titles again.
void TXStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (mMoving > 0 || mTitleRows == 0) {
        QTableWidget::currentChanged(current, previous);
        return;
    }
    const int oldRow = previous.isValid() ? previous.row() : -1;
    const int oldCol = previous.isValid() ? previous.column() : -1;
    if (mInCell && !LeaveCell(oldCol, oldRow, current.column(), current.row(), false)) {
        MoveSilently(oldRow, oldCol); // the cell keeps the focus
        return;
    }
    QTableWidget::currentChanged(current, previous);
    if (!EnterCell(current.column(), current.row(), oldCol, oldRow, false)) {
        EnterCell(oldCol, oldRow, current.column(), current.row(), true);
        MoveSilently(oldRow, oldCol);
        return;
    }
    if (oldRow == 0)
        ApplyTitles();
}

// When focus returns with no cell entered, it tries the current cell, then column 0 of that row,
// then forces the first data row. E.g. if (5, 3) and (5, 0) both refuse, (1, 0) is entered. A
// refused first data row stays as it is.
void TXStringGrid::focusInEvent(QFocusEvent* e) {
    QTableWidget::focusInEvent(e);
    if (mTitleRows == 0 || mInCell)
        return; // back from the cell's own editor
    const int row = currentRow(), col = currentColumn();
    if (row < 0 || EnterCell(col, row, col, row, false))
        return;
    if (col != 0 && EnterCell(0, row, col, row, false)) {
        MoveSilently(row, 0);
        return;
    }
    if (row > mTitleRows) {
        MoveSilently(mTitleRows, 0);
        EnterCell(0, mTitleRows, col, row, true);
    }
}

// Focus moving into a child, which is the cell editor, is not a leave. A refused leave takes the
// focus back through a zero-delay timer, so it runs after the current focus change completes.
void TXStringGrid::focusOutEvent(QFocusEvent* e) {
    QTableWidget::focusOutEvent(e);
    QWidget* next = QApplication::focusWidget();
    if (mTitleRows == 0 || (next && isAncestorOf(next)))
        return; // the cell's editor
    if (!LeaveCell(currentColumn(), currentRow(), -1, -1, false))
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

// Moves right, wrapping to column 0 of the next row; on the last cell of the last row it stays
// put.
void TXStringGrid::MoveToNextCell() {
    const int row = currentRow(), col = currentColumn();
    if (col < columnCount() - 1)
        setCurrentCell(row, col + 1);
    else if (row < rowCount() - 1)
        setCurrentCell(row + 1, 0);
}

// Return or Enter outside an editor advances instead of reaching the base class; inside an editor
// the key goes to the base class, and closeEditor advances after the submit.
void TXStringGrid::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        state() != QAbstractItemView::EditingState) {
        MoveToNextCell();
        e->accept();
        return;
    }
    QTableWidget::keyPressEvent(e);
}

void TXStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableWidget::closeEditor(editor, hint);
    // Enter in the editor submits and moves on.
    if (hint == QAbstractItemDelegate::SubmitModelCache)
        MoveToNextCell();
}

// ---- inserting and deleting rows

void TXStringGrid::InsertRows(int at, int count, bool clear) {
    if (count <= 0)
        return;
    if (at == -1)
        at = rowCount();
    // The current cell is left forced before any row shifts, so the callback still sees its old
    // coordinates.
    LeaveCell(currentColumn(), currentRow(), 0, at, true);
    // Rows never go among the title rows: at 0 becomes 1 after Loaded.
    at = std::max(at, mTitleRows);
    for (int i = 0; i < count; ++i)
        insertRow(at);
    // E.g. count 2 at row 3: row 3 takes the text of row 5 (the old row 3) and row 4 that of row
    // 6; carried objects are not copied.
    if (!clear) {
        // The inserted rows keep the texts that were there before the rows moved down.
        for (int r = at; r < at + count && r + count < rowCount(); ++r)
            for (int c = 0; c < columnCount(); ++c)
                SetCellText(r, c, CellText(r + count, c));
    }
    // The first new row becomes current without events; OnInsertRow runs before it is entered, and
    // SetCell in that handler writes to it through currentRow.
    MoveSilently(at, 0);
    if (OnInsertRow)
        OnInsertRow(*this);
    EnterCell(0, at, 0, at, true);
}

// Carried objects are detached from the cell before they are deleted, so no cell is left holding a
// deleted object.
void TXStringGrid::DeleteOneRow(int row, bool freeObjects) {
    if (freeObjects)
        for (int c = 0; c < columnCount(); ++c)
            if (QObject* o = CellObject(row, c)) {
                SetCellObject(row, c, nullptr);
                delete o;
            }
    // The grid keeps one data row: the last one is emptied instead.
    if (rowCount() - mTitleRows <= 1) {
        for (int c = 0; c < columnCount(); ++c) {
            SetCellText(row, c, std::string());
            SetCellObject(row, c, nullptr);
        }
        return;
    }
    // removeRow runs under mMoving, so the current-cell change it causes raises no enter or leave
    // events.
    TRestore<int> own(mMoving, mMoving + 1);
    removeRow(row);
}

// at -1 is the current row. Title rows and rows out of range do nothing, and count is clipped,
// e.g. 5 rows, at 3 and count 10 delete 2.
void TXStringGrid::DeleteRows(int at, int count, bool freeObjects) {
    if (at == -1)
        at = currentRow();
    if (at < mTitleRows || at >= rowCount() || count <= 0)
        return;
    count = std::min(count, rowCount() - at);
    // An open editor is committed and closed first, so what was typed reaches its cell before the
    // rows shift or go.
    if (state() == QAbstractItemView::EditingState) {
        QWidget* editor = QApplication::focusWidget();
        if (editor && isAncestorOf(editor)) {
            commitData(editor);
            QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    LeaveCell(currentColumn(), currentRow(), 0, at, true);
    // Each pass deletes at the same index because the following rows move up; during OnDeleteRow
    // that row is the OperationRow.
    for (int i = 0; i < count; ++i) {
        if (OnDeleteRow) {
            TRestore<int> during(mEventRow, at);
            OnDeleteRow(*this, at);
        }
        DeleteOneRow(at, freeObjects);
    }
    if (at == 0)
        ApplyTitles();
    // The row at the deletion point, or the last row when the tail was deleted, becomes current
    // and is entered forced.
    const int row = std::min(at, rowCount() - 1);
    MoveSilently(row, 0);
    EnterCell(0, row, 0, row, true);
}
