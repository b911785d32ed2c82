/*
 * Draws a virtual list: TXCustomGrid keeps only the columns, the row count, the current row and
 * the top row, and the surface asks ReadData, CheckAvailable and OnSetColor about each visible row
 * while painting. The surface widget forwards every input event to the grid inside Guarded. Every
 * user move of the current row goes through SetItemIndex, which asks OnExitRow and EnterRow first
 * and then moves the row, the scroll bar and the top row; FollowRow makes the same moves without
 * asking. SyncScrollBar sets the bar from the current row with its signals blocked, and
 * ScrollBarMoved brings user drags back through SetItemIndex.
 */
#include "frames/UXCustomGrid.h"

#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace {

// White is the row background while the surface has focus, cream while it has not; the two dark
// colours fill rows a binding reports unavailable, the red one when that row is current.
const QColor kWhite(255, 255, 255);
const QColor kCream(255, 251, 240);
const QColor kGrey(128, 128, 128);
const QColor kUnloaded(80, 80, 80);
const QColor kUnloadedCurrent(128, 0, 0);

// No exception leaves an event handler: a binding's error is shown.
} // namespace

// ---- surface

TXCustomGridListBox::TXCustomGridListBox(TXCustomGrid& grid) : QWidget(&grid), mGrid(grid) {
    // PaintSurface fills the titles, each row and the block below the last row, so Qt need not
    // clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking lets MouseMove see moves with no button held, which the cell hints need.
    setMouseTracking(true);
    // Click focus until SetTabStop switches to StrongFocus.
    setFocusPolicy(Qt::ClickFocus);
}

void TXCustomGridListBox::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    try {
        mGrid.PaintSurface(p, e->rect());
    } catch (...) {
        // a failure while painting is ignored; the next paint tries again
    }
}

void TXCustomGridListBox::keyPressEvent(QKeyEvent* e) {
    // KeyPress ignores keys it does not use, so Qt passes them on to the parent widget.
    Guarded([&] { mGrid.KeyPress(e); });
}

void TXCustomGridListBox::mousePressEvent(QMouseEvent* e) {
    Guarded([&] { mGrid.MousePress(e); });
}

void TXCustomGridListBox::mouseDoubleClickEvent(QMouseEvent* e) {
    Guarded([&] { mGrid.MouseDoubleClick(e); });
}

void TXCustomGridListBox::mouseMoveEvent(QMouseEvent* e) {
    Guarded([&] { mGrid.MouseMove(e); });
}

void TXCustomGridListBox::wheelEvent(QWheelEvent* e) {
    Guarded([&] { mGrid.Wheel(e); });
}

void TXCustomGridListBox::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    // MouseMove acts only when the hint text changes, so clearing it here lets the same cell show
    // its hint again on re-entry.
    mGrid.mHint.clear();
}

void TXCustomGridListBox::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // Focus swaps the white and cream backgrounds of every row, so the whole surface repaints.
    mGrid.Repaint();
}

void TXCustomGridListBox::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    mGrid.Repaint();
}

void TXCustomGridListBox::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A new height changes NavRows, so the top row is clamped and the page step refreshed before
    // painting.
    mGrid.ClampTopRow();
    mGrid.SyncScrollBar();
    mGrid.Repaint();
}

// ---- grid

TXCustomGrid::TXCustomGrid(QWidget* parent)
    : QFrame(parent), mSurface(new TXCustomGridListBox(*this)),
      mScrollBar(new QScrollBar(Qt::Vertical, this)) {
    setFrameShape(QFrame::NoFrame);
    mScrollBar->setFocusPolicy(Qt::NoFocus);
    // Range 0..0 until SyncScrollBar sets it from the rows.
    mScrollBar->setMinimum(0);
    mScrollBar->setMaximum(0);
    // Focus given to the grid lands on the surface, which receives the key events.
    setFocusProxy(mSurface);
    // Only moves made by the user arrive here: the grid moves the bar with its signals blocked.
    connect(mScrollBar, &QScrollBar::valueChanged, this,
            [this](int v) { Guarded([&] { ScrollBarMoved(v); }); });
    resize(200, 150);
    // Called directly because a widget not yet shown gets its resize event only later.
    Layout();
}

TXCustomGrid::~TXCustomGrid() {
    // The surface is the focus proxy: when the grid's QWidget part clears the focus it would tell the
    // surface, whose handlers reach this grid, already gone by then. It goes while the grid is whole.
    delete mSurface;
    mSurface = nullptr;
}

QWidget* TXCustomGrid::Surface() const {
    return mSurface;
}

void TXCustomGrid::SetScript(const std::string& script) {
    mScript = script;
    // ParseGridScript builds the columns; SetColumns then resets the current column and repaints.
    SetColumns(ParseGridScript(script));
}

void TXCustomGrid::SetColumns(std::vector<TXGridCol> columns) {
    mColumns = std::move(columns);
    // The old column index may not exist in the new list.
    mCurrentColumn = 0;
    Repaint();
}

void TXCustomGrid::SetRowCount(int count) {
    // Negative counts are taken as 0.
    count = std::max(0, count);
    mRowCount = count;
    ClampTopRow();
    // E.g. 10 rows with row 9 current, then SetRowCount(5): row 4 becomes current and
    // ChangedRow(9, 4) runs, without OnExitRow or OnEnterRow; a count of 0 gives -1.
    if (mItemIndex > count - 1) {
        const int old = mItemIndex;
        mItemIndex = count - 1;
        // The bindings follow the row with their cursor or record.
        ChangedRow(old, mItemIndex);
    }
    SyncScrollBar();
    Repaint();
}

void TXCustomGrid::SetItemIndex(int n) {
    // -1 means no current row; with no rows every n becomes -1.
    n = std::clamp(n, -1, mRowCount - 1);
    if (n == mItemIndex)
        return;
    bool allow = true;
    // OnExitRow is asked only when leaving a real row and EnterRow only when arriving at one;
    // either may set allow to false.
    if (mItemIndex >= 0 && OnExitRow)
        OnExitRow(*this, mItemIndex, n, allow);
    if (allow && n >= 0)
        EnterRow(mItemIndex, n, allow);
    // Refused: nothing moves, and the bar is set back to the unchanged current row in case a drag
    // moved it.
    if (!allow) {
        SyncScrollBar();
        return;
    }
    const int old = mItemIndex;
    mItemIndex = n;
    SyncScrollBar();
    ChangedRow(old, n);
    // No current row now: only the old row changes its look.
    if (n < 0) {
        RepaintRow(old);
        return;
    }
    const int vis = NavRows();
    if (n >= mTopRow && n < mTopRow + vis) {
        RepaintRow(old);
        RepaintRow(n);
        return;
    }
    // Scrolls just enough: a row below the page becomes the last visible line, one above becomes
    // the first. E.g. top 0 and 10 visible rows, n 15 gives top 6; then n 3 gives top 3.
    mTopRow = n >= mTopRow + vis ? n - vis + 1 : n;
    ClampTopRow();
    Repaint();
}

void TXCustomGrid::FollowRow(int n) {
    // Same clamping and scrolling as SetItemIndex, but OnExitRow, EnterRow and ChangedRow are not
    // called.
    n = std::clamp(n, -1, mRowCount - 1);
    if (n == mItemIndex)
        return;
    const int old = mItemIndex;
    mItemIndex = n;
    SyncScrollBar();
    const int vis = NavRows();
    if (n < 0 || (n >= mTopRow && n < mTopRow + vis)) {
        RepaintRow(old);
        RepaintRow(n);
        return;
    }
    mTopRow = n >= mTopRow + vis ? n - vis + 1 : n;
    ClampTopRow();
    Repaint();
}

void TXCustomGrid::SetTopRow(int top) {
    const int before = mTopRow;
    mTopRow = top;
    ClampTopRow();
    // Repaints only when clamping left a different top row.
    if (mTopRow != before)
        Repaint();
}

void TXCustomGrid::ClampTopRow() {
    // The highest top is the count less one page, so the last page stays full: 50 rows with 10
    // visible allow tops 0..40; fewer rows than a page pin the top at 0.
    mTopRow = std::clamp(mTopRow, 0, std::max(0, mRowCount - NavRows()));
}

int TXCustomGrid::VisibleRows() const {
    const int h = mSurface->height() - (mShowColTitles ? mItemHeight : 0);
    // E.g. a 200-pixel surface with titles of 18 pixels: (200 - 18) / 18 = 10 whole rows; the
    // part-row at the bottom is not counted.
    return std::max(0, h / mItemHeight);
}

int TXCustomGrid::NavRows() const {
    // At least 1, so paging, clamping and scrolling still move when the surface is shorter than a
    // row.
    return std::max(1, VisibleRows());
}

void TXCustomGrid::SetItemHeight(int h) {
    // The height divides in VisibleRows and RowAt.
    mItemHeight = std::max(1, h);
    ClampTopRow();
    SyncScrollBar();
    Repaint();
}

int TXCustomGrid::ColumnAt(int x) const {
    if (mMultiSelect) {
        // Clicks in the 15-pixel check column give -1.
        if (x <= kCheckWidth)
            return -1;
        x -= kCheckWidth;
    }
    const int n = static_cast<int>(mColumns.size());
    // Each column takes its Width plus a 3-pixel gap; x on a boundary belongs to the left column,
    // and anything past the last boundary is the last column. E.g. widths 50 and 80: x 53 is
    // column 0, x 54 column 1; no columns gives -1.
    for (int i = 0; i < n - 1; ++i) {
        const int w = mColumns[static_cast<size_t>(i)].Width + 3;
        if (x <= w)
            return i;
        x -= w;
    }
    return n - 1;
}

int TXCustomGrid::RowAt(int y) const {
    if (mShowColTitles) {
        if (y < mItemHeight)
            return -1;
        y -= mItemHeight;
    }
    // E.g. item height 18 with titles and top row 5: y 40 gives (40 - 18) / 18 + 5 = 6.
    const int row = y / mItemHeight + mTopRow;
    return row >= mRowCount ? -2 : row;
}

int TXCustomGrid::RowTop(int y) const {
    // Pixel top of row y on the surface, negative for rows above the top row.
    return (mShowColTitles ? mItemHeight : 0) + (y - mTopRow) * mItemHeight;
}

void TXCustomGrid::SetMultiSelect(bool on) {
    mMultiSelect = on;
    Repaint();
}

void TXCustomGrid::SetNullString(const std::string& text) {
    mNullString = text.empty() ? std::string(" ") : text;
    Repaint();
}

void TXCustomGrid::SetShowColTitles(bool on) {
    mShowColTitles = on;
    ClampTopRow();
    SyncScrollBar();
    Repaint();
}

void TXCustomGrid::SetShowScrollBar(bool on) {
    mShowScrollBar = on;
    Layout();
}

void TXCustomGrid::SetTabStop(bool on) {
    mTabStop = on;
    // Without a tab stop the surface still takes focus on click.
    mSurface->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

void TXCustomGrid::SetBevelInner(TXBevelKind b) {
    mBevelInner = b;
    Layout();
    update();
}

void TXCustomGrid::SetBevelOuter(TXBevelKind b) {
    mBevelOuter = b;
    Layout();
    update();
}

void TXCustomGrid::Layout() {
    // The inset is 2 plus one pixel per bevel drawn; border counts the bevel lines the bar stays
    // inside. E.g. both bevels, 200x150 and a 16-pixel bar: bar at 182,2 sized 16x146, surface at
    // 4,4 sized 175x142.
    const int inset = 4 - (mBevelInner == bvNone ? 1 : 0) - (mBevelOuter == bvNone ? 1 : 0);
    const int border = (mBevelInner == bvNone ? 0 : 1) + (mBevelOuter == bvNone ? 0 : 1);
    const int sbw = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, mScrollBar);
    mScrollBar->setVisible(mShowScrollBar);
    mScrollBar->setGeometry(width() - border - sbw, border, sbw, std::max(0, height() - 2 * border));
    const int w = width() - 2 * inset - (mShowScrollBar ? sbw + 1 : 0);
    mSurface->setGeometry(inset, inset, std::max(0, w), std::max(0, height() - 2 * inset));
}

void TXCustomGrid::SyncScrollBar() {
    const QSignalBlocker block(mScrollBar);
    // The bar follows the current row (0 when none), not the top row; a page step is one page of
    // rows.
    mScrollBar->setRange(0, std::max(0, mRowCount - 1));
    mScrollBar->setSingleStep(1);
    mScrollBar->setPageStep(NavRows());
    mScrollBar->setValue(std::max(0, mItemIndex));
}

void TXCustomGrid::ScrollBarMoved(int value) {
    SetItemIndex(value);
    SyncScrollBar(); // a refused row puts the bar back
    // A drag on the bar hands focus to the surface, so keys go on from the new row.
    if (mSurface->focusPolicy() != Qt::NoFocus)
        mSurface->setFocus(Qt::OtherFocusReason);
}

void TXCustomGrid::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    Layout();
}

void TXCustomGrid::changeEvent(QEvent* e) {
    QFrame::changeEvent(e);
    // A new style may change the scroll bar's width.
    if (e->type() == QEvent::StyleChange)
        Layout();
}

void TXCustomGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    QRect r = rect().adjusted(0, 0, -1, -1);
    // Outer bevel on the frame edge, inner one a pixel inside; lowered puts dark on top and left
    // and light on bottom and right, raised the reverse. Each bevel drawn takes the pixel Layout
    // reserves for it.
    for (TXBevelKind b : {mBevelOuter, mBevelInner}) {
        if (b == bvNone)
            continue;
        const QColor& tl = b == bvLowered ? dark : light;
        const QColor& br = b == bvLowered ? light : dark;
        p.setPen(tl);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(br);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    }
}

// ---- virtual operations

void TXCustomGrid::ChangedRow(int oldRow, int newRow) {
    // These defaults only forward to their callback when one is set; without one, available and
    // allow stay true and data stays as the caller made it.
    if (OnChangedRow)
        OnChangedRow(*this, oldRow, newRow);
}

void TXCustomGrid::CheckAvailable(int y, bool& available) {
    if (OnCheckAvailable)
        OnCheckAvailable(*this, y, available);
}

void TXCustomGrid::EnterRow(int oldRow, int newRow, bool& allow) {
    if (OnEnterRow)
        OnEnterRow(*this, oldRow, newRow, allow);
}

void TXCustomGrid::ReadData(int x, int y, TXVariant& data) {
    if (OnReadData)
        OnReadData(*this, x, y, data);
}

bool TXCustomGrid::IsMarked(int) {
    // The base keeps no marks per row: IsMarked says no for every row and SetMarked only moves the
    // count by one.
    return false;
}

void TXCustomGrid::SetMarked(int, bool state) {
    mMarkedCount += state ? 1 : -1;
}

void TXCustomGrid::ToggleMark(int y) {
    // OnChangedSelection runs even when the change was refused, and reports the state as it stands
    // afterwards.
    const bool state = !IsMarked(y);
    bool allow = true;
    if (OnChangeSelection)
        OnChangeSelection(*this, y, state, allow);
    if (allow)
        SetMarked(y, state);
    if (OnChangedSelection)
        OnChangedSelection(*this, y, IsMarked(y));
}

// ---- painting

void TXCustomGrid::RepaintRow(int y) {
    // -1 stands for the current row.
    if (y == -1)
        y = mItemIndex;
    // Rows above the top row are skipped; the test lets through one row past the visible ones, the
    // part-row PaintSurface also draws.
    if (y < mTopRow || y < 0 || y > mTopRow + VisibleRows())
        return;
    mSurface->update(0, RowTop(y), mSurface->width(), mItemHeight);
}

void TXCustomGrid::Repaint() {
    // Qt merges pending updates into one paint.
    mSurface->update();
}

std::string TXCustomGrid::CellText(int x, int y) {
    // Columns out of range give an empty text without asking the binding.
    if (x < 0 || x >= static_cast<int>(mColumns.size()))
        return {};
    TXVariant data;
    ReadData(x, y, data);
    return FormatGridValue(mColumns[static_cast<size_t>(x)], data, mNullString);
}

void TXCustomGrid::PaintSurface(QPainter& p, const QRect& clip) {
    const int w = mSurface->width();
    const int h = mSurface->height();
    if (w <= 0 || h <= 0)
        return;
    p.setFont(mSurface->font());
    // Titles are drawn only when the dirty area reaches them.
    if (mShowColTitles && clip.top() < mItemHeight)
        PaintTitles(p);
    int bottom = mShowColTitles ? mItemHeight : 0;
    if (mRowCount > 0) {
        // Rows from the top row to one past the page, cut at the last row: top 5, 10 visible and
        // 12 rows draw rows 5..11, and the fill starts at RowTop(12).
        const int last = std::min(mRowCount - 1, mTopRow + VisibleRows());
        for (int y = mTopRow; y <= last; ++y) {
            const int top = RowTop(y);
            if (top <= clip.bottom() && top + mItemHeight > clip.top())
                PaintRow(p, y);
        }
        bottom = RowTop(last + 1);
    }
    // Below the last row the rows' own background, as an empty list looks: a grey block read as broken.
    if (bottom < h)
        p.fillRect(0, bottom, w, h - bottom, mSurface->hasFocus() ? kWhite : kCream);
}

void TXCustomGrid::DrawTick(QPainter& p, int top, const QColor& color) {
    // A 3-pixel-thick check mark scaled to a quarter of the row height: height 18 gives points (2,
    // top+8), (5, top+12), (11, top+6), inside the check column.
    const int q = mItemHeight / 4;
    QPen pen(color, 3);
    p.setPen(pen);
    const QPoint pts[3] = {QPoint(2, top + 2 * q), QPoint(5, top + 3 * q), QPoint(11, top + q + 2)};
    p.drawPolyline(pts, 3);
}

void TXCustomGrid::DrawSeparators(QPainter& p, int top, int height) {
    p.setPen(kGrey);
    const int w = mSurface->width();
    // A grey line after each column but the last, at x + Width + 1, the middle of the 3-pixel gap;
    // with multi-select the line at 14 closes the check column and columns start at 15.
    int x = 1;
    if (mMultiSelect) {
        p.drawLine(14, top, 14, top + height - 1);
        x = kCheckWidth;
    }
    // Stops once x passes the surface width.
    for (size_t i = 0; i + 1 < mColumns.size() && x < w; ++i) {
        const int sx = x + mColumns[i].Width + 1;
        p.drawLine(sx, top, sx, top + height - 1);
        x += mColumns[i].Width + 3;
    }
}

void TXCustomGrid::PaintTitles(QPainter& p) {
    const int w = mSurface->width();
    const int h = mItemHeight;
    p.fillRect(0, 0, w, h, palette().color(QPalette::Button));
    if (mMultiSelect)
        DrawTick(p, 0, Qt::black);
    p.setPen(Qt::black);
    int x = mMultiSelect ? kCheckWidth : 1;
    for (const TXGridCol& c : mColumns) {
        if (x >= w)
            break;
        const QString text = ToQString(c.Title);
        QRect cell(x, 1, c.Width, h - 1);
        int flags = Qt::AlignTop | Qt::TextSingleLine;
        if (c.Align == 'C') {
            // A centred title wider than its column is left-aligned so its start stays readable;
            // 'P' and 'R' right-align one pixel short of the separator.
            flags |= p.fontMetrics().horizontalAdvance(text) > c.Width ? Qt::AlignLeft : Qt::AlignHCenter;
        } else if (c.Align == 'P' || c.Align == 'R') {
            cell.setWidth(c.Width - 1);
            flags |= Qt::AlignRight;
        } else {
            flags |= Qt::AlignLeft;
        }
        p.drawText(cell, flags, text);
        x += c.Width + 3;
    }
    DrawSeparators(p, 0, h - 2);
    p.setPen(kGrey);
    // The two grey lines close the title row.
    p.drawLine(0, h - 2, w - 1, h - 2);
    p.drawLine(0, h - 1, w - 1, h - 1);
}

void TXCustomGrid::PaintRow(QPainter& p, int y) {
    const int w = mSurface->width();
    const int h = mItemHeight;
    const int top = RowTop(y);
    const bool focused = mSurface->hasFocus();
    const bool current = y == mItemIndex;
    QColor back = focused ? kWhite : kCream;
    QColor fore = Qt::black;
    // The current row swaps colours: the text takes the normal background and the background the
    // palette highlight.
    if (current) {
        fore = back;
        back = palette().color(QPalette::Highlight);
    }
    bool available = true;
    CheckAvailable(y, available);
    // An unavailable row is a dark block with separators only; no data is read for it.
    if (!available) {
        p.fillRect(0, top, w, h, current ? kUnloadedCurrent : kUnloaded);
        DrawSeparators(p, top, h - 1);
        p.setPen(kGrey);
        p.drawLine(0, top + h - 1, w - 1, top + h - 1);
        return;
    }
    p.fillRect(0, top, w, h, back);
    int x = 1;
    if (mMultiSelect) {
        if (IsMarked(y))
            DrawTick(p, top, fore);
        p.setPen(kGrey);
        p.drawLine(14, top, 14, top + h - 2);
        x = kCheckWidth;
    }
    const QFontMetrics fm = p.fontMetrics();
    const int n = static_cast<int>(mColumns.size());
    for (int i = 0; i < n && x < w; ++i) {
        const TXGridCol& c = mColumns[static_cast<size_t>(i)];
        QColor cf = fore, cb = back;
        // OnSetColor may set colours per cell; only a changed background refills the cell, keeping
        // the row's bottom line.
        if (OnSetColor)
            OnSetColor(*this, i, y, current, cf, cb);
        if (cb != back)
            p.fillRect(x, top, c.Width, h - 1, cb);
        TXVariant data;
        ReadData(i, y, data);
        const QString text = ToQString(FormatGridValue(c, data, mNullString));
        p.setPen(cf);
        const QRect cell(x, top + 1, c.Width, h - 1);
        const int flags = Qt::AlignTop | Qt::TextSingleLine;
        switch (c.Align) {
        case 'R':
            p.drawText(cell.adjusted(0, 0, -1, 0), flags | Qt::AlignRight, text);
            break;
        case 'C':
            p.drawText(cell,
                       flags | (fm.horizontalAdvance(text) > c.Width ? Qt::AlignLeft : Qt::AlignHCenter),
                       text);
            break;
        // Lines up decimal commas: text before the first comma is right-aligned in Width - Margin
        // pixels and the comma and decimals start there. E.g. Width 80, Margin 20: "12,50" puts
        // "12" ending at x + 60 and ",50" from x + 60.
        case 'P': {
            QString whole = text, decimals;
            if (GridValueHasDecimals(c, data)) {
                const qsizetype comma = text.indexOf(QChar(','));
                if (comma >= 0) {
                    whole = text.left(comma);
                    decimals = text.mid(comma);
                }
            }
            const int split = std::max(0, c.Width - c.Margin);
            p.drawText(QRect(x, top + 1, split, h - 1), flags | Qt::AlignRight, whole);
            if (!decimals.isEmpty())
                p.drawText(QRect(x + split, top + 1, c.Width - split, h - 1), flags | Qt::AlignLeft,
                           decimals);
            break;
        }
        default:
            p.drawText(cell, flags | Qt::AlignLeft, text);
            break;
        }
        if (i < n - 1) {
            p.setPen(kGrey);
            p.drawLine(x + c.Width + 1, top, x + c.Width + 1, top + h - 2);
        }
        x += c.Width + 3;
    }
    p.setPen(kGrey);
    // Grey line under each row, the last pixel line of its height.
    p.drawLine(0, top + h - 1, w - 1, top + h - 1);
}

// ---- keyboard and mouse

void TXCustomGrid::KeyPress(QKeyEvent* e) {
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const int vis = NavRows();
    const int cur = mItemIndex;
    const int last = mRowCount - 1;
    switch (e->key()) {
    case Qt::Key_Up:
        // Ctrl+Up and Ctrl+Down also scroll the page one row before moving the current row.
        if (ctrl)
            SetTopRow(mTopRow - 1);
        // Up never leaves the list without a current row.
        if (cur > 0)
            SetItemIndex(cur - 1);
        break;
    case Qt::Key_Down:
        if (ctrl)
            SetTopRow(mTopRow + 1);
        // From no current row (-1) this goes to row 0; on the last row the clamp in SetItemIndex
        // leaves it there.
        SetItemIndex(cur + 1);
        break;
    case Qt::Key_PageUp:
        // PageUp and PageDown move a page less one row, so the edge row stays in view: 10 visible
        // rows from row 20 give 11 or 29; Ctrl goes to the first or last row.
        SetItemIndex(ctrl ? 0 : std::max(0, cur - vis + 1));
        break;
    case Qt::Key_PageDown:
        SetItemIndex(ctrl ? last : cur + vis - 1);
        break;
    case Qt::Key_Home:
        // Home and End go to the first and last line of the page unless Ctrl is held.
        SetItemIndex(ctrl ? 0 : mTopRow);
        break;
    case Qt::Key_End:
        SetItemIndex(ctrl ? last : mTopRow + vis - 1);
        break;
    case Qt::Key_Space:
        // Space toggles the current row's mark, only with multi-select.
        if (mMultiSelect && cur >= 0) {
            ToggleMark(cur);
            RepaintRow(cur);
        }
        break;
    case Qt::Key_C:
        if (ctrl) {
            CopyCurrentCell();
            break;
        }
        e->ignore();
        return;
    default:
        // Unused keys are ignored so that they travel on to the parent widget.
        e->ignore();
        return;
    }
    e->accept();
}

void TXCustomGrid::CopyCurrentCell() {
    // Nothing is copied with no current row, no columns or an unavailable row.
    if (mItemIndex < 0 || mColumns.empty())
        return;
    bool available = true;
    CheckAvailable(mItemIndex, available);
    if (!available)
        return;
    const int col = std::clamp(mCurrentColumn, 0, static_cast<int>(mColumns.size()) - 1);
    QApplication::clipboard()->setText(ToQString(CellText(col, mItemIndex)));
}

void TXCustomGrid::MousePress(QMouseEvent* e) {
    // Focus is taken only when the surface can have it and the grid is enabled; a click that did
    // not bring focus is dropped.
    if (mSurface->focusPolicy() != Qt::NoFocus && isEnabled())
        mSurface->setFocus(Qt::MouseFocusReason);
    if (!mSurface->hasFocus())
        return;
    const QPoint pos = e->position().toPoint();
    const int row = RowAt(pos.y());
    const int col = ColumnAt(pos.x());
    // A data row becomes current unless a row event refuses, the clicked column becomes current,
    // and a click in the check column toggles the mark. Title clicks report row -1; clicks below
    // the last row (-2) do nothing.
    if (row >= 0) {
        SetItemIndex(row);
        if (col >= 0)
            mCurrentColumn = col;
        if (mMultiSelect && pos.x() < kCheckWidth)
            ToggleMark(row);
        if (OnColumnClick)
            OnColumnClick(*this, col, row);
        RepaintRow(row);
    } else if (row == -1) {
        if (OnColumnClick)
            OnColumnClick(*this, col, -1);
    }
}

void TXCustomGrid::MouseDoubleClick(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int row = RowAt(pos.y());
    // A double click below the last row does nothing.
    if (row < -1)
        return;
    // The title row keeps the current row.
    if (row >= 0)
        SetItemIndex(row);
    const int col = ColumnAt(pos.x());
    if (OnColumnDblClick)
        OnColumnDblClick(*this, col, row);
    // For a title double click row is -1, which RepaintRow reads as the current row.
    RepaintRow(row);
    DoubleClicked();
}

void TXCustomGrid::MouseMove(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int row = RowAt(pos.y());
    const int col = ColumnAt(pos.x());
    QString hint;
    // The hint is the cell's full text only when it is wider than its column; otherwise it is
    // empty and the tooltip hides.
    if (row >= 0 && col >= 0) {
        bool available = true;
        CheckAvailable(row, available);
        if (available) {
            const QString text = ToQString(CellText(col, row));
            if (mSurface->fontMetrics().horizontalAdvance(text) > mColumns[static_cast<size_t>(col)].Width)
                hint = text;
        }
    }
    // The same hint as before leaves the tooltip alone while the mouse moves inside one cell.
    if (hint == mHint)
        return;
    mHint = hint;
    // Shown at once and for 10 s, without touching the application's hint settings.
    QToolTip::hideText();
    if (!mHint.isEmpty())
        QToolTip::showText(e->globalPosition().toPoint(), mHint, mSurface, QRect(), 10000);
}

void TXCustomGrid::Wheel(QWheelEvent* e) {
    // Deltas add up so that small touchpad steps make a 120-unit notch; the remainder keeps its
    // sign.
    mWheelRest += e->angleDelta().y();
    const int steps = mWheelRest / 120;
    mWheelRest %= 120;
    if (steps != 0 && mRowCount > 0)
        SetItemIndex(std::max(0, std::max(0, mItemIndex) - steps * 3));
    e->accept();
}
