/*
 * Records a document page by page and replays it onto any QPainter. A closed group has a token
 * stream; printing it moves its collected data onto the current page at the running Y. With
 * AutoFits, a group that would reach the footer's room starts a new page first. NewPage and
 * EndPage place the header and footer groups. Calls run BeginDoc, PrintGroup as often as needed,
 * EndDoc, and only EndPage stores a page. RenderPage replays each stored entry's tokens, offset by
 * the left margin and the entry's Y, and replaces the page markers \x01, \x02 and \x03 in texts.
 */
#include "printing/UXPrintDoc.h"

#include "foundation/UPTFormat.h"
#include "foundation/UXQtText.h"
#include "foundation/UXVarKind.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

// Sizes are portrait, in hundredths of a millimetre. pdpCustom returns false and leaves width and
// height untouched, so a custom size keeps what SetPaperWidth and SetPaperHeight stored.
bool PaperSize(TXPrintDocPaper paper, int& width, int& height) {
    switch (paper) {
    case pdpA3:
        width = 29700, height = 42000;
        return true;
    case pdpA4:
        width = 21000, height = 29700;
        return true;
    case pdpA5:
        width = 14800, height = 21000;
        return true;
    case pdpCarta:
        width = 21590, height = 27940;
        return true;
    case pdpExecutivo:
        width = 18410, height = 26670;
        return true;
    case pdpOficio:
        width = 21590, height = 35560;
        return true;
    case pdpCustom:
        break;
    }
    return false;
}

// With no marker the text is copied as is. Otherwise, on page 2 of 5, "\x03" becomes "2/5" and
// "\x01 de \x02" becomes "2 de 5".
std::string PrintDocPageMarkers(std::string_view text, int page, int pages) {
    if (text.find_first_of(std::string_view("\x01\x02\x03", 3)) == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\x01')
            out += std::to_string(page);
        else if (c == '\x02')
            out += std::to_string(pages);
        else if (c == '\x03')
            out += std::to_string(page) + "/" + std::to_string(pages);
        else
            out.push_back(c);
    }
    return out;
}

// Integers are written in decimal, floats and currency through FloatToStr, and dates through
// DateTimeToStr. Strings get their page markers replaced. Any other kind writes nothing.
std::string PrintDocValueText(const TXVariant& value, int page, int pages) {
    switch (VarKind(value.Type())) {
    case TXVarKind::Int:
        return std::to_string(value.AsInt64());
    case TXVarKind::Float:
    case TXVarKind::Currency:
        return FloatToStr(value.AsDouble());
    case TXVarKind::Date:
        return DateTimeToStr(value.AsDouble());
    default:
        if (value.IsString())
            return PrintDocPageMarkers(value.StringRef(), page, pages);
        return {};
    }
}

TXPrintDoc::TXPrintDoc() = default;
TXPrintDoc::~TXPrintDoc() = default;

void TXPrintDoc::SetPaper(TXPrintDocPaper paper) {
    mPaper = paper;
    int w, h;
    if (PaperSize(paper, w, h)) {
        // Landscape swaps the preset's sides: A4 becomes 29700 x 21000.
        mPaperWidth = mLandscape ? h : w;
        mPaperHeight = mLandscape ? w : h;
    }
}

void TXPrintDoc::SetLandscape(bool landscape) {
    // An unchanged orientation returns early, so a custom size is never swapped twice.
    if (landscape == mLandscape)
        return;
    mLandscape = landscape;
    // A custom size has no preset to recompute, so its sides are swapped in place.
    if (mPaper == pdpCustom)
        std::swap(mPaperWidth, mPaperHeight);
    else
        SetPaper(mPaper);
}

// Presets ignore explicit sizes; only pdpCustom takes them.
void TXPrintDoc::SetPaperWidth(int width) {
    if (mPaper == pdpCustom)
        mPaperWidth = width;
}

void TXPrintDoc::SetPaperHeight(int height) {
    if (mPaper == pdpCustom)
        mPaperHeight = height;
}

// Each name is stored once. The token stream refers to fonts by their index in this list.
int TXPrintDoc::FontIndex(const std::string& name) {
    auto it = std::find(mFontNames.begin(), mFontNames.end(), name);
    if (it != mFontNames.end())
        return static_cast<int>(it - mFontNames.begin());
    mFontNames.push_back(name);
    return static_cast<int>(mFontNames.size()) - 1;
}

TXPrintDocGroup* TXPrintDoc::Group(std::string_view name) const {
    for (const auto& g : mGroups)
        if (g->Name() == name)
            return g.get();
    return nullptr;
}

TXPrintDocGroup& TXPrintDoc::NewGroup(const std::string& name) {
    // An unnamed group gets "$printdoc.autogroup:" plus a counter, so unnamed groups never
    // collide. An explicit name already in use throws.
    std::string gname = name.empty() ? "$printdoc.autogroup:" + std::to_string(mAutoName++) : name;
    if (Group(gname))
        throw EXPrintDocError("TXPrintDoc: grupo j\xE1 existente " + gname);
    mGroups.push_back(std::make_unique<TXPrintDocGroup>(*this, gname));
    TXPrintDocGroup& g = *mGroups.back();
    // The handler runs after the group is stored, so Group(name) already finds it.
    if (OnNewGroup)
        OnNewGroup(*this, gname, g);
    return g;
}

void TXPrintDoc::BeginDoc() {
    if (OnBeginDoc)
        OnBeginDoc(*this);
    // BeginDoc opens the first page; PrintGroup throws until a page is open.
    NewPage();
}

void TXPrintDoc::NewPage() {
    // Only one page is open at a time; the previous one must have been moved out by EndPage.
    if (mCurrentPage)
        throw EXPrintDocError("Page<>nil on NewPage");
    mCurrentPage = std::make_unique<TXPrintDocPage>();
    // mPages grows only in EndPage, so the open page's number is the stored count plus one.
    mCurrentPage->Number = PageCount() + 1;
    mCurrentPage->Document = this;
    if (OnNewPage)
        OnNewPage(*this);
    if (OnHeader)
        OnHeader(*this);
    // The header goes at TopMargin. Empty is then set back to true, so a page holding only the
    // header counts as untouched in EndDoc.
    mCurrentPage->Y = TopMargin;
    if (HeaderGroup) {
        Place(*HeaderGroup);
        mCurrentPage->Empty = true;
    }
}

void TXPrintDoc::Place(TXPrintDocGroup& group) {
    if (!group.Closed())
        throw EXPrintDocError("n\xE3o \xE9 poss\xEDvel imprimir um grupo n\xE3o terminado");
    TXPrintDocPage& page = *mCurrentPage;
    // TakeData moves the group's collected values into the entry, so the group can gather values
    // for its next print. The entry keeps a pointer to the group, which mGroups owns for the
    // document's life.
    page.Empty = false;
    std::unique_ptr<TXPrintDocGroupData> entry = group.TakeData();
    entry->Group = &group;
    entry->Y = page.Y;
    page.Entries.push_back(std::move(entry));
    page.Y += group.Height();
}

void TXPrintDoc::PrintGroup(TXPrintDocGroup& group) {
    if (!group.Closed())
        throw EXPrintDocError("n\xE3o \xE9 poss\xEDvel imprimir um grupo n\xE3o terminado");
    if (!mCurrentPage)
        throw EXPrintDocError("TXPrintDoc: PrintGroup outside BeginDoc/EndDoc");
    if (AutoFits) {
        // The room is the space above the footer. With height 29700, BottomMargin 1000 and a 500
        // footer, room is 28200. A 300-high group at Y 27900 reaches 28200, which is not less, so
        // the page ends first.
        const int room = mPaperHeight - BottomMargin - (FooterGroup ? FooterGroup->Height() : 0);
        if (!(group.Height() + mCurrentPage->Y < room))
            EndPage();
    }
    // After EndPage, NewPage has already placed the header, so the group lands below it. A group
    // taller than a page is still placed.
    Place(group);
}

void TXPrintDoc::EndPage() {
    if (!mCurrentPage)
        throw EXPrintDocError("TXPrintDoc: EndPage outside BeginDoc/EndDoc");
    // OnFooter runs before the footer is placed, so it can fill the footer group's values.
    if (OnFooter)
        OnFooter(*this);
    if (FooterGroup) {
        // The footer is pinned to the bottom margin wherever the content ended.
        mCurrentPage->Y = mPaperHeight - BottomMargin - FooterGroup->Height();
        Place(*FooterGroup);
    }
    mPages.push_back(std::move(mCurrentPage));
    // The next page opens at once, so a current page exists from BeginDoc to EndDoc.
    NewPage();
}

void TXPrintDoc::EndDoc() {
    if (OnEndDoc)
        OnEndDoc(*this);
    // The last page is stored only if something besides the header was placed on it.
    if (mCurrentPage && !mCurrentPage->Empty)
        EndPage();
    // The page EndPage opened (or an untouched one) holds at most the header: never drawn or counted.
    mCurrentPage.reset();
}

namespace {

// Reads a group's token stream; a stream cut short ends the replay of that entry.
struct TXTokenReader {
    const unsigned char* P;
    const unsigned char* End;
    // Every case checks Has before reading its argument, so a cut stream ends the replay instead
    // of reading past End.
    bool Has(size_t n) const { return static_cast<size_t>(End - P) >= n; }
    uint8_t B() { return *P++; }
    int U16() {
        // Two bytes, little-endian, 0..65535. Sizes and widths are cast back to int16_t by their
        // callers.
        const int v = P[0] | (P[1] << 8);
        P += 2;
        return v;
    }
    int32_t I32() {
        uint32_t v = 0;
        // memcpy reads the four bytes without any alignment requirement, in host byte order.
        std::memcpy(&v, P, 4);
        P += 4;
        return static_cast<int32_t>(v);
    }
    bool S0(std::string_view& s) {
        // Without a zero byte before End it returns false and leaves P unmoved.
        const void* z = std::memchr(P, 0, static_cast<size_t>(End - P));
        if (!z)
            return false;
        const auto* e = static_cast<const unsigned char*>(z);
        s = std::string_view(reinterpret_cast<const char*>(P), static_cast<size_t>(e - P));
        P = e + 1;
        return true;
    }
};

} // namespace

void TXPrintDoc::DrawColumn(const TXPrintDocGroupColumn& column, const TXPrintDocGroupData& entry, int page) {
    // A missing, empty or null value draws nothing, not even an empty string.
    const TXDataListValue* value = entry.Values.Find(column.Name);
    if (!value || value->AsVariant().IsEmptyOrNull())
        return;
    std::string text = PrintDocValueText(value->AsVariant(), page, PageCount());
    // Cut to the column first, then align: an over-wide value never reaches into the column on its left.
    double width = mCanvas.TextWidth(text);
    // Each cut subtracts the width of the removed byte instead of measuring the text again.
    // Alignment then uses the final width: with Width 1000 and text 600 wide, right alignment adds
    // 400 to X and centring adds 200.
    while (!text.empty() && width > column.Width) {
        width -= mCanvas.TextWidth(std::string_view(&text.back(), 1));
        text.pop_back();
    }
    int x = column.X;
    const int w = static_cast<int>(std::lround(width));
    if (column.Align == paRight)
        x += column.Width - w;
    else if (column.Align == paCenter)
        x += (column.Width - w) / 2;
    // Column X is relative to the left margin, and column Y to the entry's Y.
    mCanvas.CurX = LeftMargin + x;
    mCanvas.CurY = entry.Y + column.Y;
    mCanvas.TextOut(text);
}

void TXPrintDoc::ReplayEntry(const TXPrintDocGroupData& entry, int page) {
    const TXPrintDocGroup& group = *entry.Group;
    const TXData& tokens = group.Tokens();
    const auto* begin = reinterpret_cast<const unsigned char*>(tokens.Data.data());
    // The readable end is the smaller of Size and the buffer's length, and a negative Size counts
    // as 0.
    TXTokenReader r{
        begin, begin + std::min<size_t>(static_cast<size_t>(std::max(0, tokens.Size)), tokens.Data.size())};
    TXPrintDocCanvas& c = mCanvas;
    // Font, pen and brush are reset for each entry, so one group's settings never carry into the
    // next.
    c.ResetState(DefaultFontName, DefaultFontSize);
    const int ox = LeftMargin, oy = entry.Y;
    std::string_view s;
    while (r.Has(1)) {
        const uint8_t code = r.B();
        switch (code) {
        // An index outside the font list keeps the current font.
        case ptFontName: {
            if (!r.Has(1))
                return;
            const uint8_t index = r.B();
            if (index < mFontNames.size())
                c.SetFontName(mFontNames[index]);
            break;
        }
        case ptFontSize:
            if (!r.Has(2))
                return;
            c.SetFontSize(static_cast<int16_t>(r.U16()));
            break;
        case ptFontStyle:
            if (!r.Has(1))
                return;
            c.SetFontStyle(r.B());
            break;
        case ptFontColor:
        case ptPenColor:
        case ptBrushColor: {
            if (!r.Has(4))
                return;
            const int32_t color = r.I32();
            if (code == ptFontColor)
                c.SetFontColor(color);
            else if (code == ptPenColor)
                c.SetPenColor(color);
            else
                c.SetBrushColor(color);
            break;
        }
        case ptPenStyle:
        case ptBrushStyle:
            if (!r.Has(1))
                return;
            if (code == ptPenStyle)
                c.SetPenStyle(r.B());
            else
                c.SetBrushStyle(r.B());
            break;
        case ptPenWidth:
            if (!r.Has(2))
                return;
            c.SetPenWidth(static_cast<int16_t>(r.U16()));
            break;
        case ptTextPos:
        case ptMoveTo:
        case ptLineTo: {
            if (!r.Has(4))
                return;
            // Coordinates are unsigned 16-bit offsets from the left margin and the entry's Y.
            const int x = ox + r.U16();
            const int y = oy + r.U16();
            if (code == ptTextPos) {
                c.CurX = x;
                c.CurY = y;
            } else if (code == ptMoveTo) {
                c.MoveTo(x, y);
            } else {
                c.LineTo(x, y);
            }
            break;
        }
        case ptRectangle:
        case ptFillRect: {
            if (!r.Has(8))
                return;
            // The stream stores the rectangle as x1, y1, y2, x2.
            const int x1 = ox + r.U16();
            const int y1 = oy + r.U16();
            const int y2 = oy + r.U16();
            const int x2 = ox + r.U16();
            if (code == ptRectangle)
                c.Rectangle(x1, y1, x2, y2);
            else
                c.FillRect(x1, y1, x2, y2);
            break;
        }
        case ptText:
            if (!r.S0(s))
                return;
            // The markers use this page's number and the count of stored pages.
            c.TextOut(PrintDocPageMarkers(s, page, PageCount()));
            break;
        case ptChar: {
            if (!r.Has(1))
                return;
            const char ch = static_cast<char>(r.B());
            c.TextOut(PrintDocPageMarkers(std::string_view(&ch, 1), page, PageCount()));
            break;
        }
        case ptColumn:
            if (!r.S0(s))
                return;
            if (const TXPrintDocGroupColumn* column = group.FindColumn(s))
                DrawColumn(*column, entry, page);
            break;
        default:
            // Unknown codes are treated as having no argument, so reading continues with the next
            // byte.
            break; // no argument, nothing drawn
        }
    }
}

void TXPrintDoc::RenderPage(int index, QPainter& painter, double resolutionX, double resolutionY) {
    // An index outside the stored pages draws nothing.
    if (index < 0 || index >= PageCount())
        return;
    // Restore detaches the canvas when this function leaves, even by an exception. The canvas then
    // never keeps a pointer to a painter the caller has finished with.
    struct Restore {
        TXPrintDocCanvas& Canvas;
        ~Restore() { Canvas.Detach(); }
    } restore{mCanvas};
    mCanvas.Attach(&painter, resolutionX, resolutionY);
    const TXPrintDocPage& page = *mPages[static_cast<size_t>(index)];
    for (const auto& entry : page.Entries)
        ReplayEntry(*entry, page.Number);
}

QPageLayout TXPrintDoc::PageLayout() const {
    QPageSize size;
    switch (mPaper) {
    case pdpA3:
        size = QPageSize(QPageSize::A3);
        break;
    case pdpA4:
        size = QPageSize(QPageSize::A4);
        break;
    case pdpA5:
        size = QPageSize(QPageSize::A5);
        break;
    case pdpCarta:
        size = QPageSize(QPageSize::Letter);
        break;
    case pdpExecutivo:
        size = QPageSize(QPageSize::Executive);
        break;
    case pdpOficio:
        size = QPageSize(QPageSize::Legal);
        break;
    case pdpCustom:
        // The custom size is given in millimetres, short side first. The orientation below, taken
        // from width against height, turns it.
        size = QPageSize(
            QSizeF(std::min(mPaperWidth, mPaperHeight) / 100.0, std::max(mPaperWidth, mPaperHeight) / 100.0),
            QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        break;
    }
    return QPageLayout(size, mPaperWidth > mPaperHeight ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

bool TXPrintDoc::PrintTo(QPagedPaintDevice& device) {
    // With no pages this succeeds without opening the device.
    if (mPages.empty())
        return true;
    device.setPageLayout(PageLayout());
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const double zoom = Zoom();
    // Devices get zoom 1, and the caller's zoom is set back afterwards. Scaling comes from the
    // device's logical dpi passed to RenderPage.
    SetZoom(1);
    for (int i = 0; i < PageCount(); ++i) {
        // Each page after the first starts with newPage; the first uses the page the painter
        // opened.
        if (i > 0)
            device.newPage();
        RenderPage(i, painter, device.logicalDpiX(), device.logicalDpiY());
    }
    SetZoom(zoom);
    // The result of ending the painter is the overall success.
    return painter.end();
}
