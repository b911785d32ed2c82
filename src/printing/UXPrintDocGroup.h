#pragma once
// One named block of a print document (a title, a detail line, a footer): its drawing recorded once as
// a token stream with named value slots, and the values of the instance being filled.

#include "foundation/UXData.h"
#include "foundation/UXDataList.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TXPrintDoc;
class TXPrintDocGroup;

// The engine's errors (fixed texts, Windows-1252).
class EXPrintDocError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Codes of the token stream; 17-255 carry no argument and draw nothing.
enum TXPrintDocToken : uint8_t {
    ptFontName = 0,  // byte: index in FontNames
    ptFontSize = 1,  // int16: points
    ptFontStyle = 2, // byte: bit 0 bold, 1 italic, 2 underline, 3 strike-out
    ptFontColor = 3, // int32 colour 0x00BBGGRR
    ptTextPos = 4,   // int16 x, int16 y
    ptText = 5,      // zero-terminated string
    ptPenColor = 6,  // int32
    ptPenStyle = 7,  // byte: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none
    ptPenWidth = 8,  // int16 (0.01 mm)
    ptBrushColor = 9,
    ptBrushStyle = 10, // byte: 0 solid, 1 none, 2-7 hatches
    ptMoveTo = 11,
    ptLineTo = 12,
    ptRectangle = 13, // int16 x1, y1, y2, x2: outline
    ptFillRect = 14,  // int16 x1, y1, y2, x2: filled with the brush
    ptChar = 15,      // byte: one-character text
    ptColumn = 16,    // zero-terminated column name
};

// Alignment of a column value.
enum TXPrintDocAlign : uint8_t { paLeft = 0, paRight = 1, paCenter = 2 };

// A value slot of a group.
struct TXPrintDocGroupColumn {
    std::string Name;
    int X = 0;
    int Y = 0;
    int Width = 0;
    uint8_t Align = paLeft;
    uint8_t Reserved = 0; // kept, not used in drawing
};

// One printed instance of a group: its values and where it was placed.
struct TXPrintDocGroupData {
    TXDataList Values;
    TXPrintDocGroup* Group = nullptr;
    int Y = 0;
};

class TXPrintDocGroup {
public:
    TXPrintDocGroup(TXPrintDoc& document, std::string name);
    TXPrintDocGroup(const TXPrintDocGroup&) = delete;
    TXPrintDocGroup& operator=(const TXPrintDocGroup&) = delete;

    const std::string& Name() const { return mName; }
    TXPrintDoc& Document() const { return mDocument; }
    bool Closed() const { return mClosed; }
    // The lowest point any recorded item reaches (0.01 mm).
    int Height() const { return mHeight; }
    int TextY() const { return mTextY; }
    // The point size in effect at the end of the recording so far.
    int FontSize() const { return mFontSize; }
    const TXData& Tokens() const { return mTokens; }
    const std::vector<TXPrintDocGroupColumn>& Columns() const { return mColumns; }
    const TXPrintDocGroupColumn* FindColumn(std::string_view name) const;
    TXPrintDocGroupData& Data() { return *mData; }
    // Hands the current values over (to a page) and starts an empty set.
    std::unique_ptr<TXPrintDocGroupData> TakeData();

    // Recording; each raises "não é possível imprimir em grupo encerrado" once the group is closed.
    void AddColumn(const std::string& name, int x, uint8_t reserved, uint8_t align, int width, int y);
    void SetFontName(std::string_view name);
    void SetFontSize(int points);
    void SetFontStyle(uint8_t style);
    void SetFontColor(int32_t color);
    void SetPenColor(int32_t color);
    void SetPenStyle(uint8_t style);
    void SetPenWidth(int width);
    void SetBrushColor(int32_t color);
    void SetBrushStyle(uint8_t style);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int x1, int y1, int x2, int y2);
    void FillRect(int x1, int y1, int x2, int y2);
    void TextPos(int x, int y);
    void Text(std::string_view text);
    void TextAt(int x, int y, std::string_view text);
    // A Code 128 (set B) symbol as black bars from (x, y): moduleWidth per module, height tall. Leave 10
    // modules clear on both sides. Illegal characters are reported and drawn as the space symbol.
    // Returns the symbol's width.
    int Code128(int x, int y, std::string_view text, int moduleWidth, int height);
    void Close();

    // Allowed after closing: the values of the next printed instance.
    void SetValue(std::string_view column, const TXVariant& value);
    void SetValue(std::string_view column, std::string value) {
        SetValue(column, TXVariant::FromString(std::move(value)));
    }

    // Height of a text line of the given point size in 0.01 mm.
    static int LineHeight(int points);

private:
    void CheckOpen() const;
    void Raise(int y) {
        if (y > mHeight)
            mHeight = y;
    }
    void PutXY(TXPrintDocToken code, int x, int y);
    void PutRect(TXPrintDocToken code, int x1, int y1, int x2, int y2);

    TXPrintDoc& mDocument;
    std::string mName;
    std::vector<TXPrintDocGroupColumn> mColumns;
    TXData mTokens;
    bool mClosed = false;
    int mHeight = 0;
    int mTextY = 0;
    int mFontSize;
    std::unique_ptr<TXPrintDocGroupData> mData;
};
