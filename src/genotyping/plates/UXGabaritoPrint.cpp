/*
 * Builds the print document with one group per plate, each printed on its own page. A group holds
 * a bold title, a Code 128 symbol of the name with the name centred under it for Manual projects,
 * the first and last NC, and a grid of wells with row letters and column numbers. Positions are in
 * hundredths of a millimetre, so the A4 width is 21000. Every group is laid out and closed before
 * the document begins printing.
 */
#include "genotyping/plates/UXGabaritoPrint.h"

#include "foundation/UPTFormat.h"
#include "genotyping/plates/UTPrintGabarito.h"
#include "genotyping/plates/UXPlateView.h"
#include "printing/UXPrintDoc.h"

#include <algorithm>

namespace gabarito {

namespace {

const int kPaperWidth = 21000;
const int kMargin = 1000;
const int kModule = 33;                // 0.33 mm: read by hand scanners and at 300 dpi
const int kBarHeight = 1500;           // 15 mm
const int kHeader = 600;               // row letters and column numbers
const int32_t kControlFill = 0x7ac8f6; // 0x00BBGGRR
const int32_t kTreatmentFill = 0xb0e4b9;

// Resets the canvas to the default font at the given size and style before measuring, so earlier
// canvas state does not change the width.
int TextWidth(TXPrintDoc& doc, const std::string& text, int points, bool bold) {
    TXPrintDocCanvas& c = doc.Canvas();
    c.ResetState(doc.DefaultFontName, points);
    c.SetFontStyle(bold ? 1 : 0);
    return static_cast<int>(c.TextWidth(text));
}

void Centred(TXPrintDoc& doc, TXPrintDocGroup& g, int x, int width, int y, const std::string& text,
             int points) {
    const int w = TextWidth(doc, text, points, false);
    g.SetFontSize(points);
    // Text wider than its box starts at x instead of being pushed to the left of it.
    g.TextAt(x + std::max(0, (width - w) / 2), y, text);
}

void Layout(TXPrintDoc& doc, TXPrintDocGroup& g, const TPrintGabarito& maps, const TPlacaMapa& placa) {
    const int usable = kPaperWidth - 2 * kMargin;
    int y = 0;
    g.SetFontStyle(1);
    g.SetFontSize(14);
    g.TextAt(0, y, "Placa: " + placa.Nome);
    g.SetFontStyle(0);
    y += TXPrintDocGroup::LineHeight(14) + 300;

    if (maps.Manual() && !placa.Nome.empty()) {
        // The symbol's width: 11 modules a character, the Stop 13; quiet zones of 10 modules.
        const int modules = static_cast<int>(placa.Nome.size() + 3) * 11 + 13;
        // With 19000 usable, a 3-character name gives 79 modules and 18340/79 = 232, so the 33 cap
        // holds. A 47-character name gives 563 modules and a module of 32.
        const int module = std::min(kModule, (usable - 20 * kModule) / std::max(modules, 1));
        const int x = 10 * module;
        const int width = g.Code128(x, y, placa.Nome, module, kBarHeight);
        y += kBarHeight + 100;
        Centred(doc, g, x, width, y, placa.Nome, 11);
        y += TXPrintDocGroup::LineHeight(11) + 300;
    }
    g.SetFontSize(10);
    g.TextAt(0, y, "Po\xe7o Inicial: " + placa.NcInicial());
    g.TextAt(usable / 2, y, "Po\xe7o Final: " + placa.NcFinal());
    y += TXPrintDocGroup::LineHeight(10) + 400;

    const int rows = std::max(placa.Linhas(), 1);
    const int columns = std::max(placa.Colunas(), 1);
    // With 12 columns, (19000 - 600) / 12 = 1533, and the height is capped at 1300, so the cells
    // are wider than they are tall.
    const int cellW = (usable - kHeader) / columns;
    const int cellH = std::min(cellW, 1300);
    const int left = kHeader;
    const int top = y + kHeader;
    for (int c = 1; c <= columns; ++c)
        Centred(doc, g, left + (c - 1) * cellW, cellW, y + 150, std::to_string(c), 9);
    for (int r = 1; r <= rows; ++r)
        Centred(doc, g, 0, kHeader, top + (r - 1) * cellH + cellH / 2 - 200,
                TXPlateView::RowName(r).toStdString(), 9);
    g.SetPenWidth(20);
    for (const TPocoMapa& p : placa.Pocos) {
        // A well with no row or column is skipped rather than drawn outside the grid.
        if (p.Linha < 1 || p.Coluna < 1)
            continue;
        const int x1 = left + (p.Coluna - 1) * cellW;
        const int y1 = top + (p.Linha - 1) * cellH;
        // Controls and wells with an NC are shaded, while a treatment well with no NC stays blank.
        const bool filled = p.Controle() || p.Nc;
        if (filled) {
            g.SetBrushColor(p.Controle() ? kControlFill : kTreatmentFill);
            g.FillRect(x1, y1, x1 + cellW, y1 + cellH);
        }
        std::string label = p.Controle() ? p.InfoControle : (p.Nc ? std::to_string(*p.Nc) : std::string());
        Centred(doc, g, x1, cellW, y1 + 150, label, 8);
        // The rep is printed one 8-point line below the label, and only for treatment wells that
        // have one.
        if (maps.PrintRep && !p.Controle() && p.Rep)
            Centred(doc, g, x1, cellW, y1 + 150 + TXPrintDocGroup::LineHeight(8),
                    FormatInteger("##,000", *p.Rep), 8);
    }
    // The lines are drawn after the fills, so no fill covers them. There are rows + 1 horizontal
    // lines and columns + 1 vertical ones.
    for (int r = 0; r <= rows; ++r) {
        g.MoveTo(left, top + r * cellH);
        g.LineTo(left + columns * cellW, top + r * cellH);
    }
    for (int c = 0; c <= columns; ++c) {
        g.MoveTo(left + c * cellW, top);
        g.LineTo(left + c * cellW, top + rows * cellH);
    }
}

} // namespace

std::unique_ptr<TXPrintDoc> GabaritoDocument(const TPrintGabarito& maps) {
    auto doc = std::make_unique<TXPrintDoc>();
    doc->SetPaper(pdpA4);
    doc->LeftMargin = kMargin;
    doc->TopMargin = kMargin;
    doc->BottomMargin = kMargin;
    doc->Code128Report = maps.Code128Report;
    std::vector<TXPrintDocGroup*> groups;
    int n = 0;
    for (const TPlacaMapa& placa : maps.Placas()) {
        TXPrintDocGroup& g = doc->NewGroup("placa." + std::to_string(++n));
        Layout(*doc, g, maps, placa);
        g.Close();
        groups.push_back(&g);
    }
    doc->BeginDoc();
    for (size_t i = 0; i < groups.size(); ++i) {
        // A page break before every plate except the first gives one page per plate with no empty
        // trailing page.
        if (i > 0)
            doc->EndPage();
        doc->PrintGroup(*groups[i]);
    }
    doc->EndDoc();
    return doc;
}

} // namespace gabarito
