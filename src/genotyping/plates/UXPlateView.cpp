#include "genotyping/plates/UXPlateView.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

const int kMargin = 6;

} // namespace

TXPlateView::TXPlateView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PlateView"));
    mKinds = {{QColor(0xf4, 0xf4, 0xf4), QString::fromUtf8("Vazio")},
              {QColor(0xb9, 0xe4, 0xb0), QString::fromUtf8("Tratamento")},
              {QColor(0xf6, 0xc8, 0x7a), QString::fromUtf8("Controle")}};
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TXPlateView::SetPlate(int rows, int columns, std::vector<TXPlateWell> wells, const QString& title) {
    mRows = std::max(rows, 0);
    mColumns = std::max(columns, 0);
    mWells = std::move(wells);
    mTitle = title;
    updateGeometry();
    update();
}

void TXPlateView::Clear() {
    SetPlate(0, 0, {});
}

void TXPlateView::SetKinds(std::vector<TKindStyle> kinds) {
    mKinds = std::move(kinds);
    update();
}

QString TXPlateView::RowName(int row) {
    QString name;
    for (int n = row; n > 0; n = (n - 1) / 26)
        name.prepend(QChar('A' + (n - 1) % 26));
    return name;
}

int TXPlateView::LineHeight() const {
    return fontMetrics().height();
}

int TXPlateView::HeaderWidth() const {
    return fontMetrics().horizontalAdvance(RowName(std::max(mRows, 1))) + 2 * kMargin;
}

TXPlateView::TGeometry TXPlateView::Geometry() const {
    TGeometry g;
    const int line = LineHeight();
    const int titleHeight = mTitle.isEmpty() ? 0 : line + kMargin;
    const int legend = line + 2 * kMargin;
    g.Left = kMargin + HeaderWidth();
    g.Top = kMargin + titleHeight + line + 2;
    if (mRows > 0 && mColumns > 0) {
        const int w = (width() - g.Left - kMargin) / mColumns;
        const int h = (height() - g.Top - legend - kMargin) / mRows;
        g.Cell = std::max(std::min(w, h), 8);
    }
    g.LegendTop = g.Top + g.Cell * mRows + kMargin;
    return g;
}

QRect TXPlateView::CellRect(int row, int column) const {
    const TGeometry g = Geometry();
    return {g.Left + (column - 1) * g.Cell, g.Top + (row - 1) * g.Cell, g.Cell, g.Cell};
}

QSize TXPlateView::sizeHint() const {
    const int cell = 40;
    return {HeaderWidth() + std::max(mColumns, 12) * cell + 3 * kMargin,
            (LineHeight() + kMargin) * 3 + std::max(mRows, 8) * cell + 3 * kMargin};
}

QSize TXPlateView::minimumSizeHint() const {
    return {200, 160};
}

void TXPlateView::paintEvent(QPaintEvent*) {
    QPainter p(this);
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
    const QColor empty = mKinds.empty() ? QColor(Qt::white) : mKinds[wkEmpty].Color;
    for (int r = 1; r <= mRows; ++r)
        for (int c = 1; c <= mColumns; ++c)
            p.fillRect(CellRect(r, c).adjusted(1, 1, 0, 0), empty);
    QFont small = font();
    small.setPixelSize(std::clamp(g.Cell / 3, 7, 13));
    p.setFont(small);
    for (const TXPlateWell& w : mWells) {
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
            p.drawText(inner, Qt::AlignCenter,
                       QFontMetrics(small).elidedText(w.Label, Qt::ElideMiddle, inner.width()));
        }
    }
    p.setPen(grid);
    for (int r = 0; r <= mRows; ++r)
        p.drawLine(g.Left, g.Top + r * g.Cell, g.Left + mColumns * g.Cell, g.Top + r * g.Cell);
    for (int c = 0; c <= mColumns; ++c)
        p.drawLine(g.Left + c * g.Cell, g.Top, g.Left + c * g.Cell, g.Top + mRows * g.Cell);

    // The legend: a swatch and the caption of every kind.
    p.setFont(font());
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
