// The document's layout: page breaks, header and footer groups, papers, errors, value texts, the factory.

#include "foundation/UPTFormat.h"
#include "printing/UXPrintDoc.h"
#include "printing/UXPrintDocFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A closed group exactly height tall.
TXPrintDocGroup& Block(TXPrintDoc& doc, const std::string& name, int height) {
    TXPrintDocGroup& g = doc.NewGroup(name);
    // Moving the pen draws nothing, but the layout cases below count on it making the group
    // exactly height tall.
    g.MoveTo(0, height);
    g.Close();
    return g;
}

// Collects the group name of each entry on the page in print order, so the header comes first and
// the footer last.
std::vector<std::string> GroupNames(const TXPrintDocPage& page) {
    std::vector<std::string> names;
    for (const auto& e : page.Entries)
        names.push_back(e->Group->Name());
    return names;
}

// Pages holds, for each expected page, the group names in the order they were placed.
struct TXLayoutCase {
    const char* Name;
    std::vector<int> Bodies; // heights of the groups printed in order
    bool EndPageFirst;       // EndPage just before EndDoc
    std::vector<std::vector<std::string>> Pages;
};

// A4, margins 1000, header 1000 tall, footer 500: a page body runs from 2000 to 28200.
TEST(PrintDocLayout, PlacesGroupsOnPages) {
    // Body room is 28200 - 2000 = 26200. 25200 + 1000 reaches it exactly, and the fit test is
    // strict, so b1 moves on. 25200 + 999 fits. A 30000 group never fits: page 1 keeps only H and
    // F, and b0 still goes on page 2. Two 20000 groups exceed 26200, so each gets its own page.
    const std::vector<TXLayoutCase> cases = {
        {"nothing printed", {}, false, {}},
        {"room filled exactly: strict test", {25200, 1000}, false, {{"H", "b0", "F"}, {"H", "b1", "F"}}},
        {"one unit less fits", {25200, 999}, false, {{"H", "b0", "b1", "F"}}},
        {"taller than a page", {30000}, false, {{"H", "F"}, {"H", "b0", "F"}}},
        {"page ended before EndDoc", {1000}, true, {{"H", "b0", "F"}}},
        {"three pages", {20000, 20000, 20000}, false, {{"H", "b0", "F"}, {"H", "b1", "F"}, {"H", "b2", "F"}}},
    };
    for (const TXLayoutCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TXPrintDoc doc;
        TXPrintDocGroup& header = doc.NewGroup("H");
        // The column n receives the page number in OnHeader. The MoveTo then makes the header 1000
        // tall, which puts the first body at 1000 + 1000 = 2000.
        header.AddColumn("n", 0, 0, paLeft, 2000, 0);
        header.MoveTo(0, 1000);
        header.Close();
        TXPrintDocGroup& footer = Block(doc, "F", 500);
        std::vector<TXPrintDocGroup*> bodies;
        for (size_t i = 0; i < c.Bodies.size(); ++i)
            bodies.push_back(&Block(doc, "b" + std::to_string(i), c.Bodies[i]));
        int headers = 0;
        // The header and footer are assigned inside OnBeginDoc, so they are in place before the
        // first page opens.
        doc.OnBeginDoc = [&](TXPrintDoc& pd) {
            pd.HeaderGroup = &header;
            pd.FooterGroup = &footer;
        };
        // Values set in OnHeader reach the header of that page.
        doc.OnHeader = [&](TXPrintDoc& pd) {
            ++headers;
            // The value is set again for each page. The check on Values below expects every header
            // entry to keep the number of its own page, not the last one set.
            header.SetValue("n", TXVariant::FromInt(pd.CurrentPage()->Number));
        };
        doc.BeginDoc();
        for (TXPrintDocGroup* g : bodies)
            doc.PrintGroup(*g);
        // Ending the page just before EndDoc must not add an empty trailing page: that case still
        // expects one page.
        if (c.EndPageFirst)
            doc.EndPage();
        doc.EndDoc();

        ASSERT_EQ(doc.PageCount(), static_cast<int>(c.Pages.size()));
        EXPECT_EQ(doc.CurrentPage(), nullptr);
        EXPECT_EQ(headers, doc.PageCount() + 1); // the page EndDoc drops fired its events too
        for (int p = 0; p < doc.PageCount(); ++p) {
            const TXPrintDocPage& page = *doc.Pages()[static_cast<size_t>(p)];
            EXPECT_EQ(page.Number, p + 1);
            EXPECT_EQ(GroupNames(page), c.Pages[static_cast<size_t>(p)]) << "page " << p + 1;
            // The header sits at the top margin (1000) on every page.
            EXPECT_EQ(page.Entries.front()->Y, 1000);
            EXPECT_EQ(page.Entries.front()->Values.Find("n")->AsInteger(), p + 1);
            // The footer is placed at paper height minus bottom margin minus footer height: 29700
            // - 1000 - 500 = 28200.
            EXPECT_EQ(page.Entries.back()->Y, 29700 - 1000 - 500) << "footer of page " << p + 1;
            if (page.Entries.size() > 2) {
                // The first body starts right under the header: 1000 + 1000 = 2000.
                EXPECT_EQ(page.Entries[1]->Y, 2000);
            }
        }
    }
}

// With AutoFits off, two 20000 groups overflow the 29700 page yet stay on page 1. The second
// starts at 1000 + 20000 = 21000 (no header here).
TEST(PrintDocLayout, WithoutAutoFitsTheBodyRunsOn) {
    TXPrintDoc doc;
    doc.AutoFits = false;
    TXPrintDocGroup& g = Block(doc, "b", 20000);
    doc.BeginDoc();
    doc.PrintGroup(g);
    doc.PrintGroup(g);
    doc.EndDoc();
    ASSERT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(doc.Pages()[0]->Entries[1]->Y, 21000);
}

// A group's height is the lowest point any drawing or column reaches. Line height is size / 72 *
// 2540 rounded, so 12 points gives 423.
TEST(PrintDocLayout, HeightsFollowTheRecording) {
    TXPrintDoc doc;
    TXPrintDocGroup& g = doc.NewGroup("g");
    EXPECT_EQ(TXPrintDocGroup::LineHeight(10), 353); // 10 / 72 * 2540
    g.SetFontSize(12);
    g.AddColumn("a", 0, 0, paLeft, 1000, 100); // 100 + 423
    EXPECT_EQ(g.Height(), 523);
    g.TextAt(0, 400, "x"); // 400 + 423
    EXPECT_EQ(g.Height(), 823);
    g.LineTo(0, 900);
    EXPECT_EQ(g.Height(), 900);
    g.TextPos(0, 2000);
    EXPECT_EQ(g.Height(), 900); // a position alone draws nothing
    g.Text("");
    EXPECT_EQ(g.Height(), 900);
}

// Sizes are in hundredths of a millimetre (A4 is 21000 x 29700). Landscape swaps width and height.
TEST(PrintDocLayout, PapersAndOrientation) {
    struct TXPaperCase {
        TXPrintDocPaper Paper;
        int Width, Height;
    };
    const TXPaperCase papers[] = {{pdpA3, 29700, 42000},        {pdpA4, 21000, 29700},
                                  {pdpA5, 14800, 21000},        {pdpCarta, 21590, 27940},
                                  {pdpExecutivo, 18410, 26670}, {pdpOficio, 21590, 35560}};
    for (const TXPaperCase& p : papers) {
        TXPrintDoc doc;
        doc.SetPaper(p.Paper);
        EXPECT_EQ(doc.PaperWidth(), p.Width);
        EXPECT_EQ(doc.PaperHeight(), p.Height);
        doc.SetPaperWidth(1); // only a custom paper takes a size
        doc.SetLandscape(true);
        EXPECT_EQ(doc.PaperWidth(), p.Height);
        EXPECT_EQ(doc.PaperHeight(), p.Width);
        doc.SetPaper(pdpA4); // a named paper keeps the orientation
        EXPECT_EQ(doc.PaperWidth(), 29700);
        EXPECT_EQ(doc.PaperHeight(), 21000);
    }
    // A custom paper swaps its own width and height in landscape and returns to them in portrait.
    TXPrintDoc custom;
    custom.SetPaper(pdpCustom);
    custom.SetPaperWidth(1000);
    custom.SetPaperHeight(2000);
    custom.SetLandscape(true);
    EXPECT_EQ(custom.PaperWidth(), 2000);
    EXPECT_EQ(custom.PaperHeight(), 1000);
    custom.SetLandscape(false);
    EXPECT_EQ(custom.PaperWidth(), 1000);
}

// Nameless groups get a counter-numbered automatic name. Reusing a name, printing an unclosed
// group, and calling NewPage while BeginDoc's page is current each throw EXPrintDocError with its
// message. Drawing, columns and font changes on a closed group also throw.
TEST(PrintDocLayout, RaisesTheFourErrors) {
    TXPrintDoc doc;
    TXPrintDocGroup& open = doc.NewGroup("aberto");
    EXPECT_EQ(doc.NewGroup("").Name(), "$printdoc.autogroup:0");
    EXPECT_EQ(doc.NewGroup("").Name(), "$printdoc.autogroup:1");
    auto message = [](auto&& f) {
        try {
            f();
        } catch (const EXPrintDocError& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    };
    EXPECT_EQ(message([&] { doc.NewGroup("aberto"); }), "TXPrintDoc: grupo j\xE1 existente aberto");
    doc.BeginDoc();
    EXPECT_EQ(message([&] { doc.PrintGroup(open); }),
              "n\xE3o \xE9 poss\xEDvel imprimir um grupo n\xE3o terminado");
    EXPECT_EQ(message([&] { doc.NewPage(); }), "Page<>nil on NewPage");
    open.Close();
    // Values can still be set on a closed group, since columns are filled between prints.
    open.SetValue("x", "allowed after closing");
    EXPECT_EQ(message([&] { open.TextAt(0, 0, "x"); }),
              "n\xE3o \xE9 poss\xEDvel imprimir em grupo encerrado");
    EXPECT_EQ(message([&] { open.AddColumn("c", 0, 0, 0, 10, 0); }),
              "n\xE3o \xE9 poss\xEDvel imprimir em grupo encerrado");
    EXPECT_EQ(message([&] { open.SetFontSize(8); }), "n\xE3o \xE9 poss\xEDvel imprimir em grupo encerrado");
    doc.PrintGroup(open);
    doc.EndDoc();
    EXPECT_EQ(doc.PageCount(), 1);
    // Printing outside BeginDoc/EndDoc is refused instead of writing through a missing page.
    EXPECT_NE(message([&] { doc.PrintGroup(open); }), "(no error)");
}

// OnNewGroup runs inside NewGroup, so the handler can record and close the group before NewGroup
// returns it.
TEST(PrintDocLayout, OnNewGroupRecordsTheLayout) {
    TXPrintDoc doc;
    std::vector<std::string> names;
    doc.OnNewGroup = [&](TXPrintDoc&, const std::string& name, TXPrintDocGroup& g) {
        names.push_back(name);
        g.TextAt(0, 0, name);
        g.Close();
    };
    EXPECT_TRUE(doc.NewGroup("titulo").Closed());
    EXPECT_EQ(names, std::vector<std::string>{"titulo"});
}

// Formatting is shown for page 2 of 5: comma decimals, day/month/year dates with the time only
// when it is nonzero. In strings, \x01 becomes the page, \x02 the total and \x03 "page/total".
// Null, empty and boolean values give an empty text.
TEST(PrintDocLayout, ValueTexts) {
    const double day = EncodeDateTime(2026, 12, 12, 10, 30, 5);
    struct TXValueCase {
        TXVariant Value;
        std::string Text;
    };
    const std::vector<TXValueCase> cases = {
        {TXVariant::FromInt(-42), "-42"},
        {TXVariant::FromInt64(12345678901234), "12345678901234"},
        {TXVariant::FromByte(7), "7"},
        {TXVariant::FromDouble(1234.5), "1234,5"},
        {TXVariant::FromCurrency(2.25), "2,25"},
        {TXVariant::FromDate(day), "12/12/2026 10:30:05"},
        {TXVariant::FromDate(EncodeDateTime(2026, 1, 2)), "02/01/2026"},
        {TXVariant::FromString("p\xE1gina \x03"), "p\xE1gina 2/5"},
        {TXVariant::FromString("\x01 de \x02"), "2 de 5"},
        {TXVariant::Null(), ""},
        {TXVariant(), ""},
        {TXVariant::FromBool(true), ""},
    };
    for (const TXValueCase& c : cases)
        EXPECT_EQ(PrintDocValueText(c.Value, 2, 5), c.Text) << c.Text;
}

// NewDocument hands over the finished document with its pages. The new one keeps paper, margins,
// AutoFits and the OnBeginDoc handler, but resets zoom, header, footer and groups. begins reaching
// 2 shows the handler was carried over.
TEST(PrintDocFactory, NewDocumentKeepsSettingsAndHandsTheOldOneOver) {
    TXPrintDocFactory factory;
    factory.SetPaper(pdpCustom);
    factory.SetPaperWidth(12000);
    factory.SetPaperHeight(8000);
    factory.SetLeftMargin(500);
    factory.SetTopMargin(600);
    factory.SetBottomMargin(700);
    factory.SetAutoFits(false);
    int begins = 0;
    factory.SetOnBeginDoc([&](TXPrintDoc&) { ++begins; });
    TXPrintDoc* first = &factory.Document();
    TXPrintDocGroup& g = factory.NewGroup("g");
    g.Close();
    first->FooterGroup = &g;
    first->HeaderGroup = &g;
    first->SetZoom(1.5);
    factory.BeginDoc();
    factory.PrintGroup(g);
    factory.EndDoc();

    std::unique_ptr<TXPrintDoc> old = factory.NewDocument();
    EXPECT_EQ(old.get(), first);
    EXPECT_EQ(old->PageCount(), 1);
    TXPrintDoc& next = factory.Document();
    EXPECT_NE(&next, first);
    EXPECT_EQ(next.Paper(), pdpCustom);
    EXPECT_EQ(next.PaperWidth(), 12000);
    EXPECT_EQ(next.PaperHeight(), 8000);
    EXPECT_EQ(next.LeftMargin, 500);
    EXPECT_EQ(next.TopMargin, 600);
    EXPECT_EQ(next.BottomMargin, 700);
    EXPECT_FALSE(next.AutoFits);
    EXPECT_EQ(next.Zoom(), 1);
    EXPECT_EQ(next.HeaderGroup, nullptr);
    EXPECT_EQ(next.FooterGroup, nullptr);
    EXPECT_EQ(next.Group("g"), nullptr);
    next.BeginDoc();
    EXPECT_EQ(begins, 2);
}

} // namespace
