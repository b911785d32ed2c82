// Pages replayed onto PDF and images, read back with poppler: texts, page markers, column alignment and
// cutting, text anchored by its top, positions beyond 32767.

#include "UPrintTestTools.h"

#include "foundation/UCp1252.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const char* const kFont = "DejaVu Sans";

TEST(PrintDocRender, PinnedFontIsInstalled) {
    // The layout figures below assume the font from fonts-dejavu-core, not a substitute.
    EXPECT_EQ(QFontInfo(QFont(kFont)).family(), QString(kFont));
}

TEST(PrintDocRender, FooterNumbersEveryPage) {
    QTemporaryDir dir;
    TXPrintDoc doc;
    TXPrintDocGroup& footer = doc.NewGroup("rodape");
    footer.AddColumn("pagina", 0, 0, paLeft, 10000, 0);
    footer.Close();
    TXPrintDocGroup& body = doc.NewGroup("corpo");
    body.TextAt(0, 0, "Corpo da p\xE1gina \x01 de \x02");
    body.MoveTo(0, 20000);
    body.Close();
    doc.FooterGroup = &footer;
    doc.OnFooter = [&](TXPrintDoc&) { footer.SetValue("pagina", std::string("p\xE1gina \x03")); };
    doc.BeginDoc();
    for (int i = 0; i < 5; ++i)
        doc.PrintGroup(body);
    doc.EndDoc();
    ASSERT_EQ(doc.PageCount(), 5);
    const QString pdf = dir.filePath("doc.pdf");
    ASSERT_TRUE(WritePdf(doc, pdf));
    EXPECT_EQ(PdfPageCount(pdf), 5);
    const QString second = PdfText(pdf, 2);
    EXPECT_TRUE(second.contains(QStringLiteral("página 2/5"))) << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("Corpo da página 2 de 5"))) << second.toStdString();
    EXPECT_TRUE(PdfText(pdf, 5).contains(QStringLiteral("página 5/5")));
}

// One line of three columns: a left one, a right-aligned one and a centred one.
struct TXColumnsDoc {
    TXPrintDoc Doc;
    TXPrintDocGroup* Line;
    TXColumnsDoc() {
        Line = &Doc.NewGroup("linha");
        Line->SetFontName(kFont);
        Line->SetFontSize(10);
        Line->AddColumn("esq", 0, 0, paLeft, 1900, 0);
        Line->AddColumn("dir", 2000, 0, paRight, 1400, 0);
        Line->AddColumn("meio", 4000, 0, paCenter, 3000, 0);
        Line->AddColumn("nulo", 8000, 0, paLeft, 3000, 0);
        Line->Close();
    }
};

const TXPdfWord* FindWord(const std::vector<TXPdfWord>& words, const QString& prefix) {
    for (const TXPdfWord& w : words)
        if (w.Text.startsWith(prefix))
            return &w;
    return nullptr;
}

TEST(PrintDocRender, ColumnsAlignAndCutInsideTheirWidth) {
    QTemporaryDir dir;
    TXColumnsDoc d;
    TXPrintDoc& doc = d.Doc;
    doc.BeginDoc();
    d.Line->SetValue("esq", "ESQ");
    d.Line->SetValue("dir", "DIR");
    d.Line->SetValue("meio", "MEIO");
    d.Line->SetValue("nulo", TXVariant::Null());
    doc.PrintGroup(*d.Line);
    // Over-wide values: the right-aligned one must stay in [2000, 3400], never over the left column.
    d.Line->SetValue("esq", "LEFT");
    d.Line->SetValue("dir", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    d.Line->SetValue("meio", "0123456789012345678901234567890123456789");
    doc.PrintGroup(*d.Line);
    doc.EndDoc();
    const QString pdf = dir.filePath("cols.pdf");
    ASSERT_TRUE(WritePdf(doc, pdf));
    const std::vector<TXPdfWord> words = PdfWords(pdf);

    const double tol = 0.5; // points
    doc.Canvas().SetFontName(kFont);
    doc.Canvas().SetFontSize(10);
    const double left = doc.LeftMargin;
    const TXPdfWord* dir1 = FindWord(words, "DIR");
    ASSERT_NE(dir1, nullptr);
    // Right alignment: starts (Width - text width) right of X and ends at X + Width.
    EXPECT_NEAR(dir1->XMax, UnitsToPoints(left + 2000 + 1400), tol);
    EXPECT_NEAR(dir1->XMin, UnitsToPoints(left + 2000 + 1400 - doc.Canvas().TextWidth("DIR")), tol);
    const TXPdfWord* meio = FindWord(words, "MEIO");
    ASSERT_NE(meio, nullptr);
    EXPECT_NEAR((meio->XMin + meio->XMax) / 2, UnitsToPoints(left + 4000 + 1500), tol);
    const TXPdfWord* esq = FindWord(words, "ESQ");
    ASSERT_NE(esq, nullptr);
    EXPECT_NEAR(esq->XMin, UnitsToPoints(left), tol);

    const TXPdfWord* cut = FindWord(words, "ABC");
    ASSERT_NE(cut, nullptr);
    EXPECT_LT(cut->Text.size(), 26);
    EXPECT_GE(cut->XMin, UnitsToPoints(left + 2000) - tol);
    EXPECT_LE(cut->XMax, UnitsToPoints(left + 3400) + tol);
    // Cut to the longest prefix that fits: one more character would not.
    const std::string kept = cut->Text.toStdString();
    EXPECT_LE(doc.Canvas().TextWidth(kept), 1400);
    EXPECT_GT(doc.Canvas().TextWidth(kept + static_cast<char>('A' + kept.size())), 1400);
    const TXPdfWord* digits = FindWord(words, "0123");
    ASSERT_NE(digits, nullptr);
    EXPECT_GE(digits->XMin, UnitsToPoints(left + 4000) - tol);
    EXPECT_LE(digits->XMax, UnitsToPoints(left + 7000) + tol);
    const TXPdfWord* leftWord = FindWord(words, "LEFT");
    ASSERT_NE(leftWord, nullptr);
    EXPECT_LT(leftWord->XMax, cut->XMin);
    EXPECT_EQ(words.size(), 6u); // the null value drew nothing
}

// The Part's example: a text 500 wide in a right-aligned column 1400 wide starts 900 right of X.
TEST(PrintDocRender, RightAlignedExampleStartsAtXPlus900) {
    TXPrintDoc doc;
    doc.Canvas().SetFontName(kFont);
    // A size at which "W" is close to 500 wide, found from the metrics; the column then places it at
    // X + 1400 - width, which is X + 900 for the rounded width 500.
    int size = 1;
    while (doc.Canvas().SetFontSize(size + 1), doc.Canvas().TextWidth("WW") <= 500)
        ++size;
    TXPrintDocGroup& g = doc.NewGroup("g");
    g.SetFontName(kFont);
    g.SetFontSize(size);
    g.AddColumn("v", 3000, 0, paRight, 1400, 0);
    g.Close();
    doc.Canvas().SetFontSize(size);
    const double w = doc.Canvas().TextWidth("WW");
    doc.BeginDoc();
    g.SetValue("v", "WW");
    doc.PrintGroup(g);
    doc.EndDoc();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("x900.pdf");
    ASSERT_TRUE(WritePdf(doc, pdf));
    const auto words = PdfWords(pdf);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_NEAR(words[0].XMin, UnitsToPoints(doc.LeftMargin + 3000 + 1400 - std::lround(w)), 0.3);
    EXPECT_NEAR(1400 - std::lround(w), 900, 60); // the text is about 500 wide
}

// The top of the text cell sits on the recorded Y (not the baseline): the ink of "H" starts at
// Y + ascent - cap height.
TEST(PrintDocRender, TextIsAnchoredByItsTop) {
    TXPrintDoc doc;
    TXPrintDocGroup& g = doc.NewGroup("g");
    g.SetFontName(kFont);
    g.SetFontSize(20);
    g.TextAt(2000, 3000, "HHHH");
    g.Close();
    doc.BeginDoc();
    doc.PrintGroup(g);
    doc.EndDoc();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("top.pdf");
    ASSERT_TRUE(WritePdf(doc, pdf));
    // 254 dpi: one pixel is 10 document units.
    const QStringList pngs = PdfToPng(pdf, dir.filePath("top"), 254);
    ASSERT_EQ(pngs.size(), 1);
    const QImage image(pngs[0]);
    ASSERT_FALSE(image.isNull());
    int inkTop = -1;
    for (int y = 0; y < image.height() && inkTop < 0; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                inkTop = y;
                break;
            }
    QFont f(kFont);
    f.setPixelSize(1000);
    f.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF fm(f);
    const double px = 20 * 254 / 72.0; // font size in pixels at 254 dpi
    const double expected = (doc.TopMargin + 3000) / 10.0 + (fm.ascent() - fm.capHeight()) / 1000 * px;
    EXPECT_NEAR(inkTop, expected, 1.0);
}

TEST(PrintDocRender, PositionsBeyond32767ReadBackUnsigned) {
    TXPrintDoc doc;
    doc.SetPaper(pdpCustom);
    doc.SetPaperWidth(45000);
    doc.SetPaperHeight(10000);
    TXPrintDocGroup& g = doc.NewGroup("g");
    g.TextAt(39000, 0, "LONGE");
    g.Close();
    doc.BeginDoc();
    doc.PrintGroup(g);
    doc.EndDoc();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("far.pdf");
    ASSERT_TRUE(WritePdf(doc, pdf));
    const auto words = PdfWords(pdf);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_NEAR(words[0].XMin, UnitsToPoints(40000), 0.5);
    EXPECT_TRUE(PageSizeIs(PdfPageSize(pdf), 450, 100)) << PdfPageSize(pdf).width();
}

// Lines, outlines and filled rectangles land where recorded, on an image at 254 dpi (10 units a pixel).
TEST(PrintDocRender, ShapesOnAnImage) {
    TXPrintDoc doc;
    doc.LeftMargin = 0;
    doc.TopMargin = 0;
    TXPrintDocGroup& g = doc.NewGroup("g");
    g.SetPenWidth(30);
    g.Rectangle(1000, 1000, 3000, 2000);
    g.SetBrushColor(0x0000FF); // red in 0x00BBGGRR
    g.FillRect(4000, 1000, 5000, 2000);
    g.MoveTo(0, 3000);
    g.SetPenColor(0xFF0000); // blue
    g.LineTo(6000, 3000);
    g.Close();
    doc.BeginDoc();
    doc.PrintGroup(g);
    doc.EndDoc();
    QImage image(700, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        doc.RenderPage(0, painter, 254, 254);
    }
    EXPECT_EQ(image.pixelColor(200, 100), QColor(Qt::black)); // top side of the outline
    EXPECT_EQ(image.pixelColor(100, 150), QColor(Qt::black)); // left side
    EXPECT_EQ(image.pixelColor(300, 150), QColor(Qt::black)); // right side
    EXPECT_EQ(image.pixelColor(200, 200), QColor(Qt::black)); // bottom side
    EXPECT_EQ(image.pixelColor(200, 150), QColor(Qt::white)); // not filled
    EXPECT_EQ(image.pixelColor(450, 150), QColor(Qt::red));   // filled, no outline
    EXPECT_EQ(image.pixelColor(300, 300), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(300, 310), QColor(Qt::white));
    // Rendering leaves the canvas measuring again.
    EXPECT_TRUE(doc.Canvas().MeasureMode());
}

// Widths are the same whatever the canvas draws on and at any zoom, so a column is cut and aligned alike in
// measure mode, in the preview and on paper.
TEST(PrintDocRender, TextWidthsDoNotDependOnTheDevice) {
    TXPrintDocCanvas canvas;
    canvas.SetFontName(kFont);
    canvas.SetFontSize(9);
    canvas.SetFontStyle(1);
    const double measured = canvas.TextWidth("Relat\xF3rio de Linhagens 0123");
    EXPECT_GT(measured, 1000);
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    for (double zoom : {0.25, 1.0, 2.0}) {
        canvas.SetZoom(zoom);
        canvas.Attach(&painter, 96, 96);
        EXPECT_DOUBLE_EQ(canvas.TextWidth("Relat\xF3rio de Linhagens 0123"), measured) << zoom;
        canvas.CurX = 0;
        canvas.TextOut("Relat\xF3rio de Linhagens 0123");
        EXPECT_EQ(canvas.CurX, std::lround(measured)) << zoom;
        canvas.Detach();
    }
}

TEST(PrintDocRender, DocumentWithoutPagesWritesNothing) {
    TXPrintDoc doc;
    doc.BeginDoc();
    doc.EndDoc();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("none.pdf");
    EXPECT_TRUE(WritePdf(doc, pdf));
    EXPECT_FALSE(QFileInfo(pdf).size() > 0);
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    doc.RenderPage(0, painter, 96, 96); // out of range: nothing, no crash
}

} // namespace
