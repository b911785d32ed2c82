#pragma once
// Small editable text grid for configuration tables: a title row filled from ColTitle, cells found by
// the field names of ColName, and cell enter/leave events that may refuse a move.

#include <QTableWidget>

#include <functional>
#include <string>
#include <vector>

class TXStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TXStringGrid(QWidget* parent = nullptr);

    static constexpr int kDefaultColWidth = 64;

    // ---- properties (texts are Windows-1252)
    const std::vector<std::string>& ColName() const { return mColName; }
    void SetColName(std::vector<std::string> names) { mColName = std::move(names); }
    const std::vector<std::string>& ColTitle() const { return mColTitle; }
    void SetColTitle(std::vector<std::string> lines); // "title" or "title;width"
    bool Editable() const { return mEditable; }
    void SetEditable(bool on) { mEditable = on; }
    int TitleRows() const { return mTitleRows; }

    // The design is complete: one title row, the titles, editing as designed.
    void Loaded();

    // ---- rows and cells
    void InsertRows(int at, int count, bool clear);       // at -1: after the last row
    void DeleteRows(int at, int count, bool freeObjects); // at -1: the current row
    // Exact match without regard to case; firstRow < 0 is the first data row, lastRow -1 the last row.
    int FindRow(const std::string& text, int column, int lastRow = -1, int firstRow = -1) const;
    int FindRowByName(const std::string& text, const std::string& colName, int lastRow = -1,
                      int firstRow = -1) const;
    std::string GetCell(int row, const std::string& colName) const;
    void SetCell(const std::string& colName, const std::string& text); // the current row
    void SetCellAt(int row, const std::string& colName, const std::string& text);
    std::string CellText(int row, int col) const;
    void SetCellText(int row, int col, const std::string& text);
    std::string CurrentText() const;
    void SetCurrentText(const std::string& text);
    // The object a cell carries (not owned unless DeleteRows frees it).
    QObject* CellObject(int row, int col) const;
    void SetCellObject(int row, int col, QObject* object);
    // The row cell operations use: the one being entered or left during a cell event, else the current.
    int OperationRow() const;
    bool InCell() const { return mInCell; }

    // ---- events
    std::function<void(TXStringGrid&, int oldCol, int oldRow, int col, int row, bool forced, bool& allow)>
        OnEnterCell;
    std::function<void(TXStringGrid&, int col, int row, int newCol, int newRow, bool forced, bool& allow)>
        OnExitCell;
    std::function<void(TXStringGrid&)> OnInsertRow;
    std::function<void(TXStringGrid&, int row)> OnDeleteRow;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    int ColumnOf(const std::string& colName) const; // -1 when not in ColName
    void ApplyTitles();
    bool EnterCell(int col, int row, int oldCol, int oldRow, bool forced);
    bool LeaveCell(int col, int row, int newCol, int newRow, bool forced);
    void SetEditing(bool on);
    void MoveSilently(int row, int col);
    void MoveToNextCell();
    void DeleteOneRow(int row, bool freeObjects);
    QTableWidgetItem* Item(int row, int col);

    std::vector<std::string> mColName;
    std::vector<std::string> mColTitle;
    bool mEditable = true;
    bool mDesignedEditable = false;
    int mTitleRows = 0;
    bool mInCell = false;
    std::string mEnterText;
    int mEventRow = -1;
    int mMoving = 0; // moves of the grid's own: no cell events
};
