/*
 * Draws and hit-tests a plate grid. SetPlate and the other setters store the size, wells, kinds,
 * current well and band, and each one asks Qt to repaint. Geometry recomputes the layout from the
 * widget's current size and font on every call, so paintEvent, CellRect and WellAt always agree on
 * where a well lies. The mouse handlers turn positions into 1-based wells and emit signals only in
 * interactive mode. mPressed ties a press to the drags and the release that follow it, so moving
 * or releasing without an accepted press emits nothing.
 */
#include "genotyping/plates/UXPlateView.h"

#include "genotyping/UXModGabaritoDesign.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace {

// Pixels kept between the widget's edge, the title, the names, the grid and the legend.
const int kMargin = 6;

} // namespace

TXPlateView::TXPlateView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PlateView"));
    // The default kinds follow TKind's order, so wkEmpty indexes the first entry in paintEvent.
    mKinds = {{QColor(0xf4, 0xf4, 0xf4), QString::fromUtf8("Vazio")},
              {QColor(0xb9, 0xe4, 0xb0), QString::fromUtf8("Tratamento")},
              {QColor(0xf6, 0xc8, 0x7a), QString::fromUtf8("Controle")}};
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TXPlateView::SetPlate(int rows, int columns, std::vector<TXPlateWell> wells, const QString& title) {
    // Negative sizes become 0, which paintEvent, WellAt and mouseMoveEvent treat as no plate.
    // updateGeometry is called because sizeHint depends on rows and columns.
    mRows = std::max(rows, 0);
    mColumns = std::max(columns, 0);
    mWells = std::move(wells);
    mTitle = title;
    updateGeometry();
    update();
}

void TXPlateView::Clear() {
    // The plate and title are emptied, while the kinds, the current well and the band stay as they
    // were.
    SetPlate(0, 0, {});
}

void TXPlateView::SetKinds(std::vector<TKindStyle> kinds) {
    mKinds = std::move(kinds);
    update();
}

QString TXPlateView::RowName(int row) {
    return QString::fromStdString(TXModGabaritoDesign::RowName(row));
}

void TXPlateView::SetInteractive(bool interactive) {
    mInteractive = interactive;
    // StrongFocus lets a click or Tab give the plate the keys, and focusInEvent and focusOutEvent
    // repaint the current well's frame in the matching colour.
    setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void TXPlateView::SetCurrent(int row, int column) {
    mCurrentRow = row;
    mCurrentColumn = column;
    update();
}

void TXPlateView::SetBand(int row1, int column1, int row2, int column2) {
    // The corners are normalised whatever order they come in, with columns on x and rows on y. For
    // example, (3, 5) and (1, 2) give rows 1..3 and columns 2..5, and a single well still makes a
    // valid rect.
    mBand = QRect(QPoint(std::min(column1, column2), std::min(row1, row2)),
                  QPoint(std::max(column1, column2), std::max(row1, row2)));
    update();
}

void TXPlateView::ClearBand() {
    // A null QRect is not valid, so paintEvent draws no band.
    mBand = QRect();
    update();
}

bool TXPlateView::WellAt(const QPoint& pos, int& row, int& column) const {
    // Both outputs are reset first, so a false result leaves them at 0.
    row = column = 0;
    if (mRows <= 0 || mColumns <= 0)
        return false;
    const TGeometry g = Geometry();
    const int right = g.Left + mColumns * g.Cell, bottom = g.Top + mRows * g.Cell;
    const bool inColumns = pos.x() >= g.Left && pos.x() < right;
    const bool inRows = pos.y() >= g.Top && pos.y() < bottom;
    // A column counts when x is over the grid and y is either in the grid or in the strip of
    // column numbers above it (a line plus 2 pixels, as paintEvent draws it). A row counts
    // likewise for the row-name header, which starts at kMargin. For example, with Left 30 and
    // Cell 40, x = 115 gives column (115 - 30) / 40 + 1 = 3. A press on a column number gives row
    // 0.
    if (inColumns && (inRows || (pos.y() >= g.Top - LineHeight() - 2 && pos.y() < g.Top)))
        column = (pos.x() - g.Left) / g.Cell + 1;
    if (inRows && (inColumns || (pos.x() >= kMargin && pos.x() < g.Left)))
        row = (pos.y() - g.Top) / g.Cell + 1;
    // The corner above the row names yields neither a row nor a column, so it counts as outside.
    return row > 0 || column > 0;
}

void TXPlateView::mousePressEvent(QMouseEvent* event) {
    int row = 0, column = 0;
    if (!mInteractive || event->button() != Qt::LeftButton ||
        !WellAt(event->position().toPoint(), row, column)) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Set even for a press on a row or column name, so a drag that starts on a name reports
    // clamped wells.
    mPressed = true;
    emit wellPressed(row, column);
}

// While the button is held the mouse may leave the plate: the nearest well counts.
void TXPlateView::mouseMoveEvent(QMouseEvent* event) {
    if (!mPressed || mRows <= 0 || mColumns <= 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const TGeometry g = Geometry();
    const QPoint p = event->position().toPoint();
    // Unlike WellAt, the position is clamped to the plate, so the mouse held outside still names
    // the nearest edge well. std::max(g.Cell, 1) keeps the division away from zero.
    const int row = std::clamp((p.y() - g.Top) / std::max(g.Cell, 1) + 1, 1, mRows);
    const int column = std::clamp((p.x() - g.Left) / std::max(g.Cell, 1) + 1, 1, mColumns);
    emit wellDragged(row, column);
}

// The current well's frame shows whether the keys go to the plate.
void TXPlateView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TXPlateView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void TXPlateView::mouseReleaseEvent(QMouseEvent* event) {
    if (!mPressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    mPressed = false;
    int row = 0, column = 0;
    // Off the plate, WellAt leaves 0, 0, and wellReleased is still emitted with them, so the owner
    // always sees the drag end.
    WellAt(event->position().toPoint(), row, column);
    emit wellReleased(row, column);
}

int TXPlateView::LineHeight() const {
    return fontMetrics().height();
}

int TXPlateView::HeaderWidth() const {
    // Sized for the name of the last row (at least row 1), with a margin on each side.
    return fontMetrics().horizontalAdvance(RowName(std::max(mRows, 1))) + 2 * kMargin;
}

TXPlateView::TGeometry TXPlateView::Geometry() const {
    TGeometry g;
    const int line = LineHeight();
    // The title takes a line plus a margin only when one is set. The column numbers take a line
    // plus 2 pixels above the grid, and the legend below takes a line plus two margins.
    const int titleHeight = mTitle.isEmpty() ? 0 : line + kMargin;
    const int legend = line + 2 * kMargin;
    g.Left = kMargin + HeaderWidth();
    g.Top = kMargin + titleHeight + line + 2;
    if (mRows > 0 && mColumns > 0) {
        const int w = (width() - g.Left - kMargin) / mColumns;
        const int h = (height() - g.Top - legend - kMargin) / mRows;
        // Cells are square: the smaller of the width and height shares, never below 8 pixels. For
        // example, width 500, Left 40 and 12 columns give (500 - 40 - 6) / 12 = 37; if the height
        // share is 30, Cell is 30.
        g.Cell = std::max(std::min(w, h), 8);
    }
    // With no plate, Cell stays 0, so the legend sits right under the column-number strip.
    g.LegendTop = g.Top + g.Cell * mRows + kMargin;
    return g;
}

QRect TXPlateView::CellRect(int row, int column) const {
    const TGeometry g = Geometry();
    return {g.Left + (column - 1) * g.Cell, g.Top + (row - 1) * g.Cell, g.Cell, g.Cell};
}

QSize TXPlateView::sizeHint() const {
    // Assumes a 40-pixel cell and at least 12 columns and 8 rows, so an empty or small plate still
    // asks for a 12 by 8 area. The height adds three text lines (title, column names, legend).
    const int cell = 40;
    return {HeaderWidth() + std::max(mColumns, 12) * cell + 3 * kMargin,
            (LineHeight() + kMargin) * 3 + std::max(mRows, 8) * cell + 3 * kMargin};
}

QSize TXPlateView::minimumSizeHint() const {
    return {200, 160};
}

void TXPlateView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The background is cleared first, and with no plate nothing else is drawn, not even the
    // legend.
    p.fillRect(rect(), palette().base());
    if (mRows <= 0 || mColumns <= 0)
        return;
    const TGeometry g = Geometry();
    const int line = LineHeight();
    if (!mTitle.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(palette().color(QPalette::Text));
        p.drawText(QRect(kMargin, kMargin, width() - 2 * kMargin, line), Qt::AlignLeft | Qt::AlignVCenter,
                   mTitle);
        p.setFont(font());
    }
    p.setPen(palette().color(QPalette::Text));
    for (int c = 1; c <= mColumns; ++c)
        p.drawText(QRect(g.Left + (c - 1) * g.Cell, g.Top - line - 2, g.Cell, line), Qt::AlignCenter,
                   QString::number(c));
    for (int r = 1; r <= mRows; ++r)
        p.drawText(QRect(kMargin, g.Top + (r - 1) * g.Cell, HeaderWidth() - kMargin, g.Cell), Qt::AlignCenter,
                   RowName(r));

    // Empty wells first, then the listed ones over them.
    const QColor grid(0x80, 0x80, 0x80);
    // The first kind fills every unlisted well, or white when no kinds are set.
    const QColor empty = mKinds.empty() ? QColor(Qt::white) : mKinds[wkEmpty].Color;
    for (int r = 1; r <= mRows; ++r)
        for (int c = 1; c <= mColumns; ++c)
            p.fillRect(CellRect(r, c).adjusted(1, 1, 0, 0), empty);
    QFont small = font();
    // Labels scale to a third of the cell, held between 7 and 13 pixels; a 30-pixel cell gives 10.
    small.setPixelSize(std::clamp(g.Cell / 3, 7, 13));
    p.setFont(small);
    for (const TXPlateWell& w : mWells) {
        // Wells outside the plate are skipped, and a kind outside the list is drawn as empty.
        if (w.Linha < 1 || w.Linha > mRows || w.Coluna < 1 || w.Coluna > mColumns)
            continue;
        const QRect cell = CellRect(w.Linha, w.Coluna);
        const QColor fill = w.Kind >= 0 && w.Kind < static_cast<int>(mKinds.size())
                                ? mKinds[static_cast<size_t>(w.Kind)].Color
                                : empty;
        p.fillRect(cell.adjusted(1, 1, 0, 0), fill);
        if (!w.Label.isEmpty()) {
            p.setPen(Qt::black);
            const QRect inner = cell.adjusted(2, 2, -2, -2);
            // Each line of a two-line label is elided in the middle on its own to the inner width,
            // so both ends of a long code stay visible.
            QStringList lines = w.Label.split(QLatin1Char('\n'));
            for (QString& l : lines)
                l = QFontMetrics(small).elidedText(l, Qt::ElideMiddle, inner.width());
            p.drawText(inner, Qt::AlignCenter, lines.join(QLatin1Char('\n')));
        }
    }
    p.setPen(grid);
    // The grid comes after the fills so its lines lie over them.
    for (int r = 0; r <= mRows; ++r)
        p.drawLine(g.Left, g.Top + r * g.Cell, g.Left + mColumns * g.Cell, g.Top + r * g.Cell);
    for (int c = 0; c <= mColumns; ++c)
        p.drawLine(g.Left + c * g.Cell, g.Top, g.Left + c * g.Cell, g.Top + mRows * g.Cell);

    if (mInteractive) {
        if (mBand.isValid()) {
            // The band is drawn as one rectangle covering its top-left cell through its
            // bottom-right cell.
            const QRect band =
                CellRect(mBand.top(), mBand.left()).united(CellRect(mBand.bottom(), mBand.right()));
            p.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DashLine));
            p.drawRect(band.adjusted(1, 1, -1, -1));
        }
        // A current well outside the plate, such as 0, 0, draws no frame. The frame uses the
        // highlight colour only while the plate has the focus.
        if (mCurrentRow >= 1 && mCurrentRow <= mRows && mCurrentColumn >= 1 && mCurrentColumn <= mColumns) {
            p.setPen(QPen(hasFocus() ? palette().color(QPalette::Highlight) : grid.darker(), 3));
            p.drawRect(CellRect(mCurrentRow, mCurrentColumn).adjusted(2, 2, -1, -1));
        }
    }

    // The legend: a swatch and the caption of every kind.
    p.setFont(font());
    // The legend starts under the grid's left edge, and each entry moves x past its swatch, its
    // caption and three margins.
    int x = g.Left;
    for (const TKindStyle& k : mKinds) {
        const QRect swatch(x, g.LegendTop + 2, line - 4, line - 4);
        p.fillRect(swatch, k.Color);
        p.setPen(grid);
        p.drawRect(swatch);
        p.setPen(palette().color(QPalette::Text));
        const int textWidth = fontMetrics().horizontalAdvance(k.Caption);
        p.drawText(QRect(swatch.right() + 4, g.LegendTop, textWidth + 2, line),
                   Qt::AlignLeft | Qt::AlignVCenter, k.Caption);
        x = swatch.right() + 4 + textWidth + 3 * kMargin;
    }
}
