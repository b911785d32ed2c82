/*
 * Records a group's drawing as a byte token stream. Each setter or drawing call first checks that
 * the group is still open, then writes its token code and arguments into mTokens, and then raises
 * the running height to the lowest point that call reaches. Column slots are kept in mColumns and
 * are also written as ptColumn tokens, so each slot keeps its place in the stream next to the font
 * state in effect there. Close finishes the stream once. After that only SetValue and TakeData do
 * useful work: they fill the values of each printed instance and hand them over.
 */
#include "printing/UXPrintDocGroup.h"

#include "foundation/UXText.h"
#include "printing/UCode128.h"
#include "printing/UXPrintDoc.h"

#include <cmath>

TXPrintDocGroup::TXPrintDocGroup(TXPrintDoc& document, std::string name)
    : mDocument(document), mName(std::move(name)), mFontSize(document.DefaultFontSize),
      mData(std::make_unique<TXPrintDocGroupData>()) {
    // The stream is initialised before any token is written, and Close finishes it later.
    Init(mTokens);
}

int TXPrintDocGroup::LineHeight(int points) {
    // Converts points to 0.01 mm at 72 points per inch, rounded: 9 points gives 317.5, rounded to
    // 318; 12 points gives about 423.33, rounded to 423.
    return static_cast<int>(std::lround(points / 72.0 * 2540.0));
}

const TXPrintDocGroupColumn* TXPrintDocGroup::FindColumn(std::string_view name) const {
    // Names are compared with SameText and the first match is returned, so when names are
    // duplicated only the earliest slot is ever found.
    for (const TXPrintDocGroupColumn& c : mColumns)
        if (SameText(c.Name, name))
            return &c;
    return nullptr;
}

std::unique_ptr<TXPrintDocGroupData> TXPrintDocGroup::TakeData() {
    // The caller owns the taken set, and a new empty set replaces it, so Data and SetValue always
    // have a set to write into.
    auto taken = std::move(mData);
    mData = std::make_unique<TXPrintDocGroupData>();
    return taken;
}

void TXPrintDocGroup::CheckOpen() const {
    if (mClosed)
        throw EXPrintDocError("n\xE3o \xE9 poss\xEDvel imprimir em grupo encerrado");
}

void TXPrintDocGroup::PutXY(TXPrintDocToken code, int x, int y) {
    PutB(mTokens, code);
    PutW(mTokens, static_cast<int16_t>(x));
    PutW(mTokens, static_cast<int16_t>(y));
}

void TXPrintDocGroup::PutRect(TXPrintDocToken code, int x1, int y1, int x2, int y2) {
    CheckOpen();
    PutB(mTokens, code);
    PutW(mTokens, static_cast<int16_t>(x1));
    PutW(mTokens, static_cast<int16_t>(y1));
    // The arguments are written in the token layout x1, y1, y2, x2, not in the parameter order.
    PutW(mTokens, static_cast<int16_t>(y2));
    PutW(mTokens, static_cast<int16_t>(x2));
    // The larger y counts, so either corner may be the lower one.
    Raise(std::max(y1, y2));
}

void TXPrintDocGroup::AddColumn(const std::string& name, int x, uint8_t reserved, uint8_t align, int width,
                                int y) {
    CheckOpen();
    mColumns.push_back({name, x, y, width, align, reserved});
    PutB(mTokens, ptColumn);
    PutS0(mTokens, name);
    // The slot's height uses the point size in effect at this moment, so SetFontSize must come
    // before the AddColumn it should govern. At 9 points and y 650, the group reaches at least
    // 968.
    Raise(y + LineHeight(mFontSize));
}

void TXPrintDocGroup::SetFontName(std::string_view name) {
    CheckOpen();
    PutB(mTokens, ptFontName);
    // The document maps the trimmed name to a font index, which is stored in a single byte.
    PutB(mTokens, static_cast<uint8_t>(mDocument.FontIndex(Trim(name))));
}

void TXPrintDocGroup::SetFontSize(int points) {
    CheckOpen();
    PutB(mTokens, ptFontSize);
    PutW(mTokens, static_cast<int16_t>(points));
    // This size is kept so that later columns and texts measure their line height with it.
    mFontSize = points;
}

void TXPrintDocGroup::SetFontStyle(uint8_t style) {
    CheckOpen();
    PutB(mTokens, ptFontStyle);
    // Only the four low bits are kept: bold, italic, underline and strike-out.
    PutB(mTokens, style & 0x0F);
}

void TXPrintDocGroup::SetFontColor(int32_t color) {
    CheckOpen();
    PutB(mTokens, ptFontColor);
    PutI(mTokens, color);
}

void TXPrintDocGroup::SetPenColor(int32_t color) {
    CheckOpen();
    PutB(mTokens, ptPenColor);
    PutI(mTokens, color);
}

void TXPrintDocGroup::SetPenStyle(uint8_t style) {
    CheckOpen();
    PutB(mTokens, ptPenStyle);
    PutB(mTokens, style);
}

void TXPrintDocGroup::SetPenWidth(int width) {
    CheckOpen();
    PutB(mTokens, ptPenWidth);
    PutW(mTokens, static_cast<int16_t>(width));
}

void TXPrintDocGroup::SetBrushColor(int32_t color) {
    CheckOpen();
    PutB(mTokens, ptBrushColor);
    PutI(mTokens, color);
}

void TXPrintDocGroup::SetBrushStyle(uint8_t style) {
    CheckOpen();
    PutB(mTokens, ptBrushStyle);
    PutB(mTokens, style);
}

void TXPrintDocGroup::MoveTo(int x, int y) {
    CheckOpen();
    PutXY(ptMoveTo, x, y);
    Raise(y);
}

void TXPrintDocGroup::LineTo(int x, int y) {
    CheckOpen();
    PutXY(ptLineTo, x, y);
    Raise(y);
}

void TXPrintDocGroup::Rectangle(int x1, int y1, int x2, int y2) {
    PutRect(ptRectangle, x1, y1, x2, y2);
}

void TXPrintDocGroup::FillRect(int x1, int y1, int x2, int y2) {
    PutRect(ptFillRect, x1, y1, x2, y2);
}

void TXPrintDocGroup::TextPos(int x, int y) {
    CheckOpen();
    PutXY(ptTextPos, x, y);
    // Text measures its height from this y.
    mTextY = y;
}

void TXPrintDocGroup::Text(std::string_view text) {
    CheckOpen();
    // Empty text writes nothing and leaves the height unchanged.
    if (text.empty())
        return;
    // A single character uses the shorter ptChar form, which has no terminator.
    if (text.size() == 1) {
        PutB(mTokens, ptChar);
        PutB(mTokens, static_cast<uint8_t>(text[0]));
    } else {
        PutB(mTokens, ptText);
        // A zero byte would end the text early; the formats never carry one.
        PutS0(mTokens, text.substr(0, text.find('\0')));
    }
    // The height is counted from the last TextPos y, not from the point where the last line was
    // drawn.
    Raise(mTextY + LineHeight(mFontSize));
}

void TXPrintDocGroup::TextAt(int x, int y, std::string_view text) {
    TextPos(x, y);
    Text(text);
}

int TXPrintDocGroup::Code128(int x, int y, std::string_view text, int moduleWidth, int height) {
    CheckOpen();
    const std::vector<int> modules = Code128Modules(Code128BValues(text, mDocument.Code128Report));
    // Colour 0 and style 0 give a solid black brush for the bars.
    SetBrushColor(0);
    SetBrushStyle(0);
    int at = x;
    for (size_t i = 0; i < modules.size(); ++i) {
        // Even-indexed modules are filled as bars and odd ones are left as gaps. With modules 2,
        // 1, 1 and moduleWidth 3, bars cover 0–6 and 9–12 from x, and the call returns 12.
        const int w = modules[i] * moduleWidth;
        if (i % 2 == 0)
            FillRect(at, y, at + w, y + height);
        at += w;
    }
    Raise(y + height);
    return at - x;
}

void TXPrintDocGroup::Close() {
    // Finish runs only once, even when Close is called again.
    if (!mClosed)
        Finish(mTokens);
    mClosed = true;
}

void TXPrintDocGroup::SetValue(std::string_view column, const TXVariant& value) {
    // There is no open check here, because values are filled for each instance after the recording
    // is closed.
    mData->Values.ValueOf(column).SetVariant(value);
}
