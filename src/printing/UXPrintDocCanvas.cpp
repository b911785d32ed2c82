/*
 * Implements the canvas. Positions in 0.01 mm become device pixels through DevX and DevY, using
 * the attached resolution and zoom. Text widths come from metrics for each font name and style,
 * measured once at a fixed pixel size and cached per character. Setters only record state and mark
 * the font dirty or the painter's pen unknown; TextOut, LineTo and Rectangle push that state to
 * the painter just before they draw. With no painter attached, only CurX and the pen position
 * move, so a layout can be measured without drawing.
 */
#include "printing/UXPrintDocCanvas.h"

#include "foundation/UCp1252.h"
#include "foundation/UXQtText.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>

#include <array>
#include <cmath>
#include <limits>

namespace {

// Pixel size at which widths are measured: large enough that the linear scaling keeps its precision,
// small enough to stay cheap (no glyph is rasterised for metrics).
constexpr double kMeasurePixels = 1000.0;
// The resolution DevX, DevY and SetPenWidth use while no painter is attached, set by the
// constructor and by Detach.
constexpr double kMeasureResolution = 96.0 * 1000.0;

// Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out. SetFontStyle masks away higher bits
// before a style reaches here.
QFont MakeFont(const std::string& name, uint8_t style) {
    QFont f(ToQString(name));
    f.setBold(style & 1);
    f.setItalic(style & 2);
    f.setUnderline(style & 4);
    f.setStrikeOut(style & 8);
    // Same advances at every size and on every device: no hinting, no kerning.
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

} // namespace

// One font and style measured at kMeasurePixels. Ascent and advances are divided by that size, so
// they hold per pixel of font size and scale linearly to any size.
struct TXPrintDocCanvas::Metrics {
    explicit Metrics(const QFont& font) : Font(font), Measure(font) {
        Measure.setPixelSize(static_cast<int>(kMeasurePixels));
        Fm = std::make_unique<QFontMetricsF>(Measure);
        Ascent = Fm->ascent() / kMeasurePixels;
        // NaN marks a byte whose advance has not been measured yet; Width fills it on first use.
        Advance.fill(std::numeric_limits<double>::quiet_NaN());
    }
    double Width(unsigned char c) {
        double& a = Advance[c];
        if (std::isnan(a))
            a = Fm->horizontalAdvance(QChar(Cp1252ToUnicode(c))) / kMeasurePixels;
        return a;
    }
    QFont Font;
    QFont Measure;
    std::unique_ptr<QFontMetricsF> Fm;
    double Ascent = 0; // per pixel of font size
    std::array<double, 256> Advance{};
};

TXPrintDocCanvas::TXPrintDocCanvas() : mResX(kMeasureResolution), mResY(kMeasureResolution) {
    ResetState("DejaVu Sans", 10);
}

TXPrintDocCanvas::~TXPrintDocCanvas() = default;

// The new painter holds none of the canvas's font or pen, so both are marked for re-applying on
// the next draw.
void TXPrintDocCanvas::Attach(QPainter* painter, double resolutionX, double resolutionY) {
    mPainter = painter;
    mResX = resolutionX;
    mResY = resolutionY;
    mFontDirty = true;
    mPainterPen = 0;
    if (mPainter)
        mPainter->setBackgroundMode(Qt::TransparentMode);
}

void TXPrintDocCanvas::Detach() {
    mPainter = nullptr;
    mResX = kMeasureResolution;
    mResY = kMeasureResolution;
}

// 2540 units make an inch. For example, 2540 units at 300 dpi give 300 px at zoom 1 and 150 px at
// zoom 0.5.
int TXPrintDocCanvas::DevX(int x) const {
    return static_cast<int>(std::lround(x * mResX / 2540.0 * mZoom));
}

int TXPrintDocCanvas::DevY(int y) const {
    return static_cast<int>(std::lround(y * mResY / 2540.0 * mZoom));
}

// The lowest byte is red, then green, then blue; the top byte is ignored. For example, 0x0000FF is
// red.
QColor TXPrintDocCanvas::ToQColor(int32_t color) {
    const auto c = static_cast<uint32_t>(color);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The font is marked dirty only when name, size or style actually change. Clearing mCurrent and
// mPainterPen forces fresh metrics and a fresh pen on the next use.
void TXPrintDocCanvas::ResetState(const std::string& fontName, int fontSize) {
    if (mFontName != fontName || mFontSize != fontSize || mFontStyle != 0)
        mFontDirty = true;
    mFontName = fontName;
    mFontSize = fontSize;
    mFontStyle = 0;
    mCurrent = nullptr;
    mFontColor = Qt::black;
    mPen = QPen(Qt::black, 0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    mBrush = QBrush(Qt::white, Qt::SolidPattern);
    mPainterPen = 0;
    CurX = CurY = 0;
}

// Only name and style changes drop the cached metrics; size changes keep them, because metrics are
// per pixel of font size.
void TXPrintDocCanvas::SetFontName(const std::string& name) {
    if (name != mFontName) {
        mFontName = name;
        mCurrent = nullptr;
        mFontDirty = true;
    }
}

void TXPrintDocCanvas::SetFontSize(int points) {
    if (points != mFontSize) {
        mFontSize = points;
        mFontDirty = true;
    }
}

void TXPrintDocCanvas::SetFontStyle(uint8_t style) {
    style &= 0x0F;
    if (style != mFontStyle) {
        mFontStyle = style;
        mCurrent = nullptr;
        mFontDirty = true;
    }
}

// Only a painter currently holding the text colour needs it re-applied; the line pen is
// unaffected.
void TXPrintDocCanvas::SetFontColor(int32_t color) {
    mFontColor = ToQColor(color);
    if (mPainterPen == 2)
        mPainterPen = 0;
}

void TXPrintDocCanvas::SetPenColor(int32_t color) {
    mPen.setColor(ToQColor(color));
    mPainterPen = 0;
}

// Styles 0 to 6 map through the table, and 6 is solid as well; any higher value is solid.
void TXPrintDocCanvas::SetPenStyle(uint8_t style) {
    static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                               Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen,
                                               Qt::SolidLine};
    mPen.setStyle(style < std::size(kStyles) ? kStyles[style] : Qt::SolidLine);
    mPainterPen = 0;
}

// Converted with the resolution and zoom current at this call. For example, 254 units at 300 dpi
// and zoom 1 give a 30 px pen.
void TXPrintDocCanvas::SetPenWidth(int width) {
    mPen.setWidth(std::max(0, static_cast<int>(std::lround(width * mResX / 2540.0 * mZoom))));
    mPainterPen = 0;
}

void TXPrintDocCanvas::SetBrushColor(int32_t color) {
    mBrush.setColor(ToQColor(color));
}

void TXPrintDocCanvas::SetBrushStyle(uint8_t style) {
    static constexpr Qt::BrushStyle kStyles[] = {Qt::SolidPattern, Qt::NoBrush,         Qt::HorPattern,
                                                 Qt::VerPattern,   Qt::FDiagPattern,    Qt::BDiagPattern,
                                                 Qt::CrossPattern, Qt::DiagCrossPattern};
    mBrush.setStyle(style < std::size(kStyles) ? kStyles[style] : Qt::SolidPattern);
}

// Precondition: a painter is attached. setPen is skipped while the painter already holds the line
// pen.
void TXPrintDocCanvas::UsePen() {
    if (mPainterPen != 1) {
        mPainter->setPen(mPen);
        mPainterPen = 1;
    }
}

void TXPrintDocCanvas::UseTextPen() {
    if (mPainterPen != 2) {
        mPainter->setPen(mFontColor);
        mPainterPen = 2;
    }
}

void TXPrintDocCanvas::MoveTo(int x, int y) {
    mPenX = x;
    mPenY = y;
}

void TXPrintDocCanvas::LineTo(int x, int y) {
    if (mPainter) {
        UsePen();
        mPainter->drawLine(DevX(mPenX), DevY(mPenY), DevX(x), DevY(y));
    }
    mPenX = x;
    mPenY = y;
}

void TXPrintDocCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (!mPainter)
        return;
    UsePen();
    // A closed five-point polyline gives the outline only; the brush is not used.
    const QPoint points[] = {{DevX(x2), DevY(y2)},
                             {DevX(x1), DevY(y2)},
                             {DevX(x1), DevY(y1)},
                             {DevX(x2), DevY(y1)},
                             {DevX(x2), DevY(y2)}};
    mPainter->drawPolyline(points, 5);
}

void TXPrintDocCanvas::FillRect(int x1, int y1, int x2, int y2) {
    if (!mPainter || mBrush.style() == Qt::NoBrush)
        return;
    // min and max let the corners come in any order.
    const int l = DevX(std::min(x1, x2)), r = DevX(std::max(x1, x2));
    const int t = DevY(std::min(y1, y2)), b = DevY(std::max(y1, y2));
    mPainter->fillRect(QRect(l, t, r - l, b - t), mBrush);
}

// The key is the name, a NUL and the style byte, so the pairs of name and style cannot run
// together. Size is left out because metrics scale with it.
TXPrintDocCanvas::Metrics& TXPrintDocCanvas::CurrentMetrics() {
    if (!mCurrent) {
        std::string key = mFontName;
        key.push_back('\0');
        key.push_back(static_cast<char>(mFontStyle));
        auto& slot = mMetrics[key];
        if (!slot)
            slot = std::make_unique<Metrics>(MakeFont(mFontName, mFontStyle));
        mCurrent = slot.get();
    }
    return *mCurrent;
}

// Independent of painter, resolution and zoom. For example, one character of advance 0.6 at 10 pt
// gives 0.6 × 10 × 2540 / 72 ≈ 211.7 units.
double TXPrintDocCanvas::TextWidth(std::string_view text) {
    Metrics& m = CurrentMetrics();
    double em = 0;
    for (char c : text)
        em += m.Width(static_cast<unsigned char>(c));
    // em is in font-size units; a point is 2540 / 72 document units.
    return em * mFontSize * 2540.0 / 72.0;
}

void TXPrintDocCanvas::ApplyFont() {
    Metrics& m = CurrentMetrics();
    // Pixel size on the device: 10 pt at 300 dpi and zoom 1 gives about 41.67 px, clamped to at
    // least 1.
    double px = mFontSize * mResY / 72.0 * mZoom;
    if (px < 1)
        px = 1;
    QFont f = m.Font;
    // Exact (fractional) size on the device, so the text is as wide as it was measured.
    const int deviceDpi = std::max(1, mPainter->device()->logicalDpiY());
    // Converting back through the device's logical dpi makes the painter render exactly px pixels
    // whatever the device's own dpi.
    f.setPointSizeF(px * 72.0 / deviceDpi);
    mPainter->setFont(f);
    // TextOut adds this to the top position to reach the baseline.
    mAscentPx = m.Ascent * px;
    mFontDirty = false;
}

void TXPrintDocCanvas::TextOut(std::string_view text) {
    if (mPainter && !text.empty()) {
        if (mFontDirty)
            ApplyFont();
        UseTextPen();
        // QPainter places text by its baseline; the document places it by its top.
        mPainter->drawText(QPointF(DevX(CurX), DevY(CurY) + mAscentPx), ToQString(text));
    }
    // Runs in measure mode too, rounded to whole units; empty text adds 0.
    CurX += static_cast<int>(std::lround(TextWidth(text)));
}
