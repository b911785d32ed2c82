#pragma once
// Read-only list grid drawn row by row from data asked for at paint time, so that a list of tens of
// thousands of rows costs only the rows shown. Rows may carry a mark shown in a check column.

#include "foundation/UXVariant.h"
#include "frames/UXGridCol.h"

#include <QColor>
#include <QFrame>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QScrollBar;
class TXCustomGrid;

enum TXBevelKind { bvNone, bvLowered, bvRaised };

// The drawing surface; every event goes to its grid.
class TXCustomGridListBox : public QWidget {
public:
    explicit TXCustomGridListBox(TXCustomGrid& grid);

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    TXCustomGrid& mGrid;
};

class TXCustomGrid : public QFrame {
    Q_OBJECT
public:
    explicit TXCustomGrid(QWidget* parent = nullptr);
    ~TXCustomGrid() override;

    static constexpr int kCheckWidth = 15;

    // ---- columns
    void SetScript(const std::string& script); // one column per non-empty line (Windows-1252)
    const std::string& Script() const { return mScript; }
    const std::vector<TXGridCol>& Columns() const { return mColumns; }
    void SetColumns(std::vector<TXGridCol> columns);

    // ---- rows
    int RowCount() const { return mRowCount; }
    void SetRowCount(int count);
    int ItemIndex() const { return mItemIndex; }
    void SetItemIndex(int n);
    int TopRow() const { return mTopRow; }
    void SetTopRow(int top);
    int VisibleRows() const; // whole rows that fit below the titles
    int ItemHeight() const { return mItemHeight; }
    void SetItemHeight(int h); // at least 1
    int ColumnAt(int x) const;
    int RowAt(int y) const; // -1 the title row, -2 past the last row
    int CurrentColumn() const { return mCurrentColumn; }

    // ---- look
    bool MultiSelect() const { return mMultiSelect; }
    void SetMultiSelect(bool on);
    const std::string& NullString() const { return mNullString; }
    void SetNullString(const std::string& text); // empty stores a blank
    bool ShowColTitles() const { return mShowColTitles; }
    void SetShowColTitles(bool on);
    bool ShowScrollBar() const { return mShowScrollBar; }
    void SetShowScrollBar(bool on);
    bool TabStop() const { return mTabStop; }
    void SetTabStop(bool on);
    TXBevelKind BevelInner() const { return mBevelInner; }
    TXBevelKind BevelOuter() const { return mBevelOuter; }
    void SetBevelInner(TXBevelKind b);
    void SetBevelOuter(TXBevelKind b);

    // ---- marks
    int MarkedCount() const { return mMarkedCount; }
    virtual bool IsMarked(int y);
    virtual void SetMarked(int y, bool state);
    // The click path: OnChangeSelection may refuse, then the mark, then OnChangedSelection.
    void ToggleMark(int y);

    // ---- painting
    void RepaintRow(int y = -1); // -1: the current row
    void Repaint();
    // The text a cell shows (Windows-1252).
    std::string CellText(int x, int y);
    // The hint now set by the mouse (the full text of a cell too narrow for it), or empty.
    const QString& CurrentHint() const { return mHint; }
    QWidget* Surface() const;
    QScrollBar* ScrollBar() const { return mScrollBar; }

    // ---- events
    std::function<void(TXCustomGrid&, int oldRow, int newRow)> OnChangedRow;
    std::function<void(TXCustomGrid&, int oldRow, int newRow, bool& allow)> OnEnterRow;
    std::function<void(TXCustomGrid&, int oldRow, int newRow, bool& allow)> OnExitRow;
    std::function<void(TXCustomGrid&, int y, bool newState, bool& allow)> OnChangeSelection;
    std::function<void(TXCustomGrid&, int y, bool newState)> OnChangedSelection;
    std::function<void(TXCustomGrid&, int y, bool& available)> OnCheckAvailable;
    std::function<void(TXCustomGrid&, int x, int y, TXVariant& data)> OnReadData;
    std::function<void(TXCustomGrid&, int x, int y, bool focused, QColor& fore, QColor& back)> OnSetColor;
    std::function<void(TXCustomGrid&, int x, int y)> OnColumnClick;
    std::function<void(TXCustomGrid&, int x, int y)> OnColumnDblClick;

protected:
    virtual void ChangedRow(int oldRow, int newRow);
    virtual void CheckAvailable(int y, bool& available);
    virtual void EnterRow(int oldRow, int newRow, bool& allow);
    virtual void ReadData(int x, int y, TXVariant& data);
    // A double click after OnColumnDblClick.
    virtual void DoubleClicked() {}
    // The base count of marks, for bindings that drop marked rows themselves.
    void AdjustMarkedCount(int delta) { mMarkedCount += delta; }
    // Makes n the current row without the row events: the binding's own record moved.
    void FollowRow(int n);
    void ResetMarkedCount() { mMarkedCount = 0; }

    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    friend class TXCustomGridListBox;

    void Layout();
    void SyncScrollBar();
    void ClampTopRow();
    int NavRows() const; // visible rows, at least 1
    int RowTop(int y) const;
    void PaintSurface(QPainter& p, const QRect& clip);
    void PaintTitles(QPainter& p);
    void PaintRow(QPainter& p, int y);
    void DrawTick(QPainter& p, int top, const QColor& color);
    void DrawSeparators(QPainter& p, int top, int height);
    void KeyPress(QKeyEvent* e);
    void MousePress(QMouseEvent* e);
    void MouseDoubleClick(QMouseEvent* e);
    void MouseMove(QMouseEvent* e);
    void Wheel(QWheelEvent* e);
    void CopyCurrentCell();
    void ScrollBarMoved(int value);

    TXCustomGridListBox* mSurface;
    QScrollBar* mScrollBar;
    std::string mScript;
    std::vector<TXGridCol> mColumns;
    int mRowCount = 0;
    int mItemHeight = 18;
    int mItemIndex = -1;
    int mTopRow = 0;
    int mCurrentColumn = 0;
    int mMarkedCount = 0;
    int mWheelRest = 0;
    bool mMultiSelect = false;
    std::string mNullString = "(nulo)";
    bool mShowColTitles = true;
    bool mShowScrollBar = true;
    bool mTabStop = false;
    TXBevelKind mBevelInner = bvLowered;
    TXBevelKind mBevelOuter = bvLowered;
    QString mHint;
};
