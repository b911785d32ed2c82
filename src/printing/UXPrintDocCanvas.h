#pragma once
// The drawing target of a print document: a device (preview image, printer, PDF) or, with none attached,
// measure mode. Text widths always come from the same resolution-free metrics (unhinted, no kerning), so
// alignment and cutting agree in measure mode, in the preview at any size and on paper.
// Coordinates are document units (0.01 mm); colours are 0x00BBGGRR.

#include <QBrush>
#include <QFont>
#include <QPen>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class QPainter;

class TXPrintDocCanvas {
public:
    TXPrintDocCanvas();
    ~TXPrintDocCanvas();
    TXPrintDocCanvas(const TXPrintDocCanvas&) = delete;
    TXPrintDocCanvas& operator=(const TXPrintDocCanvas&) = delete;

    // Draws on painter from now on; resolutions in pixels per inch of its coordinate system.
    void Attach(QPainter* painter, double resolutionX, double resolutionY);
    // Back to measure mode.
    void Detach();
    bool MeasureMode() const { return mPainter == nullptr; }
    double ResolutionX() const { return mResX; }
    double ResolutionY() const { return mResY; }
    double Zoom() const { return mZoom; }
    void SetZoom(double zoom) { mZoom = zoom > 0 ? zoom : 1; }

    int CurX = 0;
    int CurY = 0;

    // Device pixels of document units (rounded, as every position is).
    int DevX(int x) const;
    int DevY(int y) const;

    // Drawing state; ResetState gives the default font, black text and pen, solid white brush.
    void ResetState(const std::string& fontName, int fontSize);
    void SetFontName(const std::string& name);
    void SetFontSize(int points);
    void SetFontStyle(uint8_t style);
    void SetFontColor(int32_t color);
    void SetPenColor(int32_t color);
    void SetPenStyle(uint8_t style);
    void SetPenWidth(int width);
    void SetBrushColor(int32_t color);
    void SetBrushStyle(uint8_t style);
    int FontSize() const { return mFontSize; }

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // Outline x2,y2 -> x1,y2 -> x1,y1 -> x2,y1 -> x2,y2 with the pen.
    void Rectangle(int x1, int y1, int x2, int y2);
    // The rectangle filled with the brush, no outline.
    void FillRect(int x1, int y1, int x2, int y2);

    // Width of a Windows-1252 text in document units with the current font at zoom 1.
    double TextWidth(std::string_view text);
    // Draws the text with its top-left at CurX, CurY (transparent background); CurX advances by its width.
    void TextOut(std::string_view text);

    static QColor ToQColor(int32_t color);

private:
    struct Metrics;
    Metrics& CurrentMetrics();
    void ApplyFont();
    void UsePen();
    void UseTextPen();

    QPainter* mPainter = nullptr;
    double mResX;
    double mResY;
    double mZoom = 1;
    std::string mFontName;
    int mFontSize = 10;
    uint8_t mFontStyle = 0;
    QColor mFontColor;
    QPen mPen;
    QBrush mBrush;
    int mPenX = 0;
    int mPenY = 0;
    bool mFontDirty = true;
    int mPainterPen = 0; // which pen the painter holds: 0 unknown, 1 the line pen, 2 the text colour
    double mAscentPx = 0;
    std::map<std::string, std::unique_ptr<Metrics>> mMetrics;
    Metrics* mCurrent = nullptr;
};
