// The preview screen: page and size fields, keys, drawing, printing and saving as PDF.

#include "UPrintTestTools.h"

#include "foundation/UXDialogs.h"
#include "printing/UFXPrintDocPreview.h"
#include "printing/UXPaintBox.h"

#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Replaces the printer choice so no dialog opens. Each call is counted, and the printer is either
// refused, which acts as a cancelled dialog, or pointed at a PDF file named by Output.
class TFTestPreview : public TFXPrintDocPreview {
public:
    using TFXPrintDocPreview::TFXPrintDocPreview;
    // Tests read this count to tell whether printing got as far as asking for a printer; zero
    // means Print returned before that step.
    int Chosen = 0;
    QString Output; // the printer writes a PDF here when set
protected:
    bool ChoosePrinter(QPrinter& printer) override {
        ++Chosen;
        if (Output.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Output);
        return true;
    }
};

// Builds a document with count pages from one single-column group. EndPage runs only between
// pages, so 3 gives three pages and 0 gives a begun and ended document with no group printed. The
// third page reads back as "Folha 3/3", so the control bytes in the value are filled in with the
// page numbers as each page is printed.
std::unique_ptr<TXPrintDoc> Pages(int count, bool landscape = false) {
    auto doc = std::make_unique<TXPrintDoc>();
    doc->SetLandscape(landscape);
    TXPrintDocGroup& g = doc->NewGroup("g");
    g.SetFontSize(40);
    g.AddColumn("t", 0, 0, paLeft, 15000, 0);
    g.MoveTo(0, 15000);
    g.Close();
    doc->BeginDoc();
    for (int i = 0; i < count; ++i) {
        g.SetValue("t", "Folha \x01/\x02");
        doc->PrintGroup(g);
        if (i + 1 < count)
            doc->EndPage();
    }
    doc->EndDoc();
    return doc;
}

// Whether the preview's buffer holds anything but white.
bool HasInk(TFXPrintDocPreview& preview) {
    // Checks every second pixel of every second row, so a mark one pixel wide on a skipped row or
    // column goes unseen.
    const QImage& image = preview.PB->Buffer();
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

// The preview is created as a child of Window, so Window deletes it and Preview is a non-owning
// pointer. The layout built on &Window is installed on it.
struct TXWindow {
    QWidget Window;
    TFTestPreview* Preview;
    TXWindow() {
        new QVBoxLayout(&Window);
        Preview = new TFTestPreview(&Window);
        Window.resize(900, 700);
    }
};

// With zero pages, the count label stays "/0", nothing is drawn, Print returns before
// ChoosePrinter and both buttons are disabled.
TEST(PrintPreview, WithoutPagesShowsZeroAndDoesNothing) {
    TXWindow w;
    TFTestPreview& p = *w.Preview;
    EXPECT_EQ(p.FrameCaption(), QStringLiteral("Relatório"));
    EXPECT_EQ(p.LTotalPages->text(), "/0");
    p.SetDocument(Pages(0));
    EXPECT_EQ(p.LTotalPages->text(), "/0");
    p.DrawPage();
    EXPECT_FALSE(HasInk(p));
    p.Print();
    EXPECT_EQ(p.Chosen, 0); // no dialog, no blank sheet
    EXPECT_FALSE(p.BImprimir->isEnabled());
    EXPECT_FALSE(p.BSalvarPdf->isEnabled());
}

TEST(PrintPreview, SizesAndClamps) {
    TXWindow w;
    TFTestPreview& p = *w.Preview;
    p.SetDocument(Pages(1));
    EXPECT_EQ(p.ESize->value(), 100);
    // 210 x 297 mm at 96 per inch is 793.7 x 1122.5, rounded to 794 x 1123.
    EXPECT_EQ(p.PB->size(), QSize(794, 1123)); // A4 at 96 per inch
    EXPECT_EQ(p.Document()->Zoom(), 1.0);
    // 10 is raised to the 25 minimum: 793.7 * 0.25 = 198.4 gives 198, and 1122.5 * 0.25 = 280.6
    // gives 281.
    p.SetSize(10);
    EXPECT_EQ(p.ESize->value(), 25);
    EXPECT_EQ(p.PB->size(), QSize(198, 281));
    // 500 is lowered to the 200 maximum, and the zoom follows it to 2.0.
    p.SetSize(500);
    EXPECT_EQ(p.ESize->value(), 200);
    EXPECT_EQ(p.PB->size(), QSize(1587, 2245));
    EXPECT_EQ(p.Document()->Zoom(), 2.0);
    EXPECT_TRUE(HasInk(p));
    // The landscape document swaps width and height and keeps the 200% size.
    p.SetDocument(Pages(1, true)); // a new document at the current size
    EXPECT_EQ(p.PB->size(), QSize(2245, 1587));
}

TEST(PrintPreview, PagesAndKeys) {
    TXWindow w;
    TFTestPreview& p = *w.Preview;
    p.SetDocument(Pages(3));
    w.Window.show();
    w.Window.activateWindow();
    // Key clicks go to the active window, so the test waits until the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.Window));
    EXPECT_EQ(p.LTotalPages->text(), "/3");
    EXPECT_EQ(p.EPage->value(), 1);
    p.SetPage(7);
    EXPECT_EQ(p.EPage->value(), 3);
    // The frame shows itself in its container after the current event; keys reach it once it is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.isVisible(); }));
    p.SB->setFocus();
    struct TXKey {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        int Page;
        int Size;
    };
    // Each row gives the page and size expected after its key. A second PageDown on page 3 stays
    // on 3, and each Ctrl+Plus or Ctrl+Minus moves the size by 25.
    const TXKey keys[] = {
        {Qt::Key_Home, Qt::NoModifier, 1, 100},      {Qt::Key_PageDown, Qt::NoModifier, 2, 100},
        {Qt::Key_PageDown, Qt::NoModifier, 3, 100},  {Qt::Key_PageDown, Qt::NoModifier, 3, 100},
        {Qt::Key_PageUp, Qt::NoModifier, 2, 100},    {Qt::Key_End, Qt::NoModifier, 3, 100},
        {Qt::Key_Plus, Qt::ControlModifier, 3, 125}, {Qt::Key_Minus, Qt::ControlModifier, 3, 100},
        {Qt::Key_Minus, Qt::ControlModifier, 3, 75},
    };
    for (const TXKey& k : keys) {
        QTest::keyClick(p.SB, static_cast<Qt::Key>(k.Key), k.Modifiers);
        EXPECT_EQ(p.EPage->value(), k.Page) << "key " << k.Key;
        EXPECT_EQ(p.ESize->value(), k.Size) << "key " << k.Key;
    }
    // Ctrl+P reaches ChoosePrinter. Output is empty, so the choice is refused and nothing prints.
    QTest::keyClick(p.SB, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(p.Chosen, 1); // the print dialog was asked for, and cancelled
}

TEST(PrintPreview, PrintsEveryPageOnTheDocumentsPaper) {
    QTemporaryDir dir;
    TXWindow w;
    TFTestPreview& p = *w.Preview;
    p.SetDocument(Pages(3, true));
    p.SetSize(50);
    p.Output = dir.filePath("impresso.pdf");
    p.BImprimir->click();
    EXPECT_EQ(p.Chosen, 1);
    EXPECT_EQ(PdfPageCount(p.Output), 3);
    EXPECT_TRUE(PageSizeIs(PdfPageSize(p.Output), 297, 210)) << PdfPageSize(p.Output).width(); // A4 landscape
    const QString text = PdfText(p.Output, 3);
    EXPECT_TRUE(text.contains("Folha 3/3")) << text.toStdString();
    // Full page: the text starts at the left margin of the paper itself.
    const auto words = PdfWords(p.Output, 1);
    ASSERT_FALSE(words.empty());
    // 1000 units is 10 mm, or 28.35 points. The first word starting there shows that the page is
    // placed on the sheet without an extra printer margin.
    EXPECT_NEAR(words[0].XMin, UnitsToPoints(1000), 0.5);
    // Printing at its own scale leaves the preview's 50% zoom as it was.
    EXPECT_EQ(p.Document()->Zoom(), 0.5); // the preview keeps its size
}

TEST(PrintPreview, SavesAsPdf) {
    QTemporaryDir dir;
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope(dialogs);
    TXWindow w;
    TFTestPreview& p = *w.Preview;
    p.SetDocument(Pages(2));
    // The path has no extension, and the file is read back as lista.pdf, so ".pdf" is added.
    dialogs.PushPath(dir.filePath("lista").toStdString());
    p.BSalvarPdf->click();
    const QString pdf = dir.filePath("lista.pdf");
    EXPECT_EQ(PdfPageCount(pdf), 2);
    EXPECT_TRUE(PdfText(pdf, 2).contains("Folha 2/2"));
    EXPECT_TRUE(PageSizeIs(PdfPageSize(pdf), 210, 297)) << PdfPageSize(pdf).width();
    // A folder that cannot be written: the error, not silence.
    dialogs.PushPath("/proc/sarvolentis/nao/existe.pdf");
    // The path under /proc cannot be created, and exactly one error message is shown.
    p.BSalvarPdf->click();
    EXPECT_EQ(dialogs.Texts(mtError).size(), 1u);
    // An empty path acts as a cancelled dialog: no new error is added.
    dialogs.PushPath(""); // cancelled
    p.BSalvarPdf->click();
    EXPECT_EQ(dialogs.Texts(mtError).size(), 1u);
}

TEST(PrintPreviewHiDpi, BufferHasTheScreensPixelDensity) {
    TXWindow w;
    TFTestPreview& p = *w.Preview;
    p.SetDocument(Pages(1));
    w.Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.Window));
    const qreal ratio = p.PB->devicePixelRatioF();
    p.DrawPage();
    EXPECT_EQ(p.PB->size(), QSize(794, 1123));
    EXPECT_EQ(p.PB->Buffer().devicePixelRatio(), ratio);
    // The buffer holds widget size times the pixel ratio, so text stays sharp on dense screens.
    EXPECT_EQ(p.PB->Buffer().size(), (QSizeF(794, 1123) * ratio).toSize());
    // A ratio of 2 is required only when QT_SCALE_FACTOR is set. Otherwise any ratio passes, as
    // long as the buffer matches it.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        EXPECT_EQ(ratio, 2.0);
    }
    EXPECT_TRUE(HasInk(p));
}

} // namespace
