#pragma once
// A print document: pages made of printed instances of named groups, with header and footer groups and
// automatic page breaks; pages are replayed onto the preview, a printer or a PDF file.
// Coordinates, margins and sizes are in 0.01 mm.

#include "printing/UCode128.h"
#include "printing/UXPrintDocCanvas.h"
#include "printing/UXPrintDocGroup.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPageLayout;

enum TXPrintDocPaper { pdpCustom, pdpA3, pdpA4, pdpA5, pdpCarta, pdpExecutivo, pdpOficio };

// Portrait width and height of a named paper (0.01 mm); false for pdpCustom.
bool PaperSize(TXPrintDocPaper paper, int& width, int& height);

class TXPrintDoc;
using TXPrintDocEvent = std::function<void(TXPrintDoc& pd)>;
using TXPrintDocOnNewGroupEvent =
    std::function<void(TXPrintDoc& pd, const std::string& gname, TXPrintDocGroup& g)>;

struct TXPrintDocPage {
    int Number = 0; // 1-based
    int Y = 0;      // next free height
    bool Empty = true;
    std::vector<std::unique_ptr<TXPrintDocGroupData>> Entries;
    TXPrintDoc* Document = nullptr;
};

// The text of a value as printed: integers in decimal, floating and currency values and date-times in
// the Brazilian formats; in strings character 1 is the page number, 2 the number of pages and 3 both as
// "n/N"; anything else (null, empty, Boolean) prints as an empty text.
std::string PrintDocValueText(const TXVariant& value, int page, int pages);
// The markers of a text replaced.
std::string PrintDocPageMarkers(std::string_view text, int page, int pages);

class TXPrintDoc {
public:
    TXPrintDoc();
    ~TXPrintDoc();
    TXPrintDoc(const TXPrintDoc&) = delete;
    TXPrintDoc& operator=(const TXPrintDoc&) = delete;

    bool AutoFits = true;
    int TopMargin = 1000;
    int BottomMargin = 1000;
    int LeftMargin = 1000; // no right margin: layouts place right-hand items from PaperWidth - LeftMargin
    // The font a group starts with; every printed instance starts from it.
    std::string DefaultFontName = "DejaVu Sans";
    int DefaultFontSize = 10;

    TXPrintDocEvent OnBeginDoc, OnEndDoc, OnFooter, OnHeader, OnNewPage;
    TXPrintDocOnNewGroupEvent OnNewGroup;
    // Receives the message of each illegal character of a bar code (the screens show it as an error).
    TXCode128Report Code128Report;

    TXPrintDocGroup* HeaderGroup = nullptr;
    TXPrintDocGroup* FooterGroup = nullptr;

    bool Landscape() const { return mLandscape; }
    TXPrintDocPaper Paper() const { return mPaper; }
    int PaperWidth() const { return mPaperWidth; }
    int PaperHeight() const { return mPaperHeight; }
    void SetPaper(TXPrintDocPaper paper);
    void SetLandscape(bool landscape);
    // Only with pdpCustom; ignored otherwise.
    void SetPaperWidth(int width);
    void SetPaperHeight(int height);

    TXPrintDocCanvas& Canvas() { return mCanvas; }
    const std::vector<std::string>& FontNames() const { return mFontNames; }
    // Index of a font name, appended when absent.
    int FontIndex(const std::string& name);
    // nullptr when absent.
    TXPrintDocGroup* Group(std::string_view name) const;
    const std::vector<std::unique_ptr<TXPrintDocPage>>& Pages() const { return mPages; }
    TXPrintDocPage* CurrentPage() const { return mCurrentPage.get(); }

    // An empty name becomes "$printdoc.autogroup:" + n; a name in use raises
    // "TXPrintDoc: grupo já existente " + name. OnNewGroup records the layout.
    TXPrintDocGroup& NewGroup(const std::string& name);
    void BeginDoc();
    void NewPage();
    void PrintGroup(TXPrintDocGroup& group);
    void EndPage();
    void EndDoc();
    int PageCount() const { return static_cast<int>(mPages.size()); }

    double Zoom() const { return mCanvas.Zoom(); }
    void SetZoom(double zoom) { mCanvas.SetZoom(zoom); }

    // Replays page index onto painter, whose coordinate system has the given resolutions (pixels per
    // inch) and its origin at the paper's corner; the canvas returns to measure mode.
    void RenderPage(int index, QPainter& painter, double resolutionX, double resolutionY);
    // The document's paper and orientation, without margins.
    QPageLayout PageLayout() const;
    // Every page at zoom 1 on a paged device (printer, PDF writer) whose origin is the paper's corner
    // (a QPrinter needs full-page mode); nothing for a document without pages. False when the device
    // could not be opened.
    bool PrintTo(QPagedPaintDevice& device);

private:
    void Place(TXPrintDocGroup& group);
    void ReplayEntry(const TXPrintDocGroupData& entry, int page);
    void DrawColumn(const TXPrintDocGroupColumn& column, const TXPrintDocGroupData& entry, int page);

    bool mLandscape = false;
    TXPrintDocPaper mPaper = pdpA4;
    int mPaperWidth = 21000;
    int mPaperHeight = 29700;
    TXPrintDocCanvas mCanvas;
    std::vector<std::string> mFontNames;
    std::vector<std::unique_ptr<TXPrintDocGroup>> mGroups;
    std::vector<std::unique_ptr<TXPrintDocPage>> mPages;
    std::unique_ptr<TXPrintDocPage> mCurrentPage;
    int mAutoName = 0;
};
