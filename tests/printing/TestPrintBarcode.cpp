// Code 128 symbols drawn by the engine as bars, rendered as a PDF page and as the preview's image, and
// read back by zbarimg.

#include "UPrintTestTools.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Plate-like names, the three check characters the font maps above 127, and every printable character.
QStringList Names() {
    QStringList names{"P0001", "PLACA-0001", "GT24-SOJA-017/A", "P110", "P003", "P038", "lote_12.b"};
    QString all;
    for (int c = 33; c <= 126; ++c)
        all += QChar(c);
    for (int i = 0; i < all.size(); i += 24)
        names << all.mid(i, 24);
    return names;
}

// One label page per name: 10 modules of quiet zone, the bars, the name below.
std::unique_ptr<TXPrintDoc> Labels(const QStringList& names, int module, int* errors) {
    auto doc = std::make_unique<TXPrintDoc>();
    doc->SetPaper(pdpCustom);
    doc->SetPaperWidth(1200 + 40 * 11 * module + 20 * module);
    doc->SetPaperHeight(3000);
    doc->LeftMargin = 0;
    doc->TopMargin = 0;
    doc->BottomMargin = 0;
    doc->Code128Report = [errors](const std::string&) { ++*errors; };
    std::vector<TXPrintDocGroup*> groups;
    for (const QString& name : names) {
        TXPrintDocGroup& g = doc->NewGroup(name.toStdString());
        g.Code128(600 + 10 * module, 300, name.toStdString(), module, 1500);
        g.TextAt(600, 2000, name.toStdString());
        g.Close();
        groups.push_back(&g);
    }
    doc->BeginDoc();
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i > 0)
            doc->EndPage();
        doc->PrintGroup(*groups[i]);
    }
    doc->EndDoc();
    return doc;
}

TEST(PrintBarcode, PdfBarsScanAtASmallModule) {
    const QStringList names = Names();
    int errors = 0;
    auto doc = Labels(names, 19, &errors); // 0.19 mm modules
    EXPECT_EQ(errors, 0);
    ASSERT_EQ(doc->PageCount(), names.size());
    QTemporaryDir dir;
    const QString pdf = dir.filePath("labels.pdf");
    ASSERT_TRUE(WritePdf(*doc, pdf));
    const QStringList pngs = PdfToPng(pdf, dir.filePath("label"), 300);
    ASSERT_EQ(pngs.size(), names.size());
    EXPECT_EQ(ReadBarcodes(pngs), names);
}

TEST(PrintBarcode, PreviewImageScansAt100Percent) {
    const QStringList names = Names();
    int errors = 0;
    auto doc = Labels(names, 53, &errors); // about 2 screen pixels a module at 96 dpi
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < doc->PageCount(); ++i) {
        QImage image(qRound(doc->PaperWidth() / 2540.0 * 96), qRound(doc->PaperHeight() / 2540.0 * 96),
                     QImage::Format_RGB888);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            doc->SetZoom(1);
            doc->RenderPage(i, painter, 96, 96);
        }
        files << dir.filePath(QString("p%1.png").arg(i));
        ASSERT_TRUE(image.save(files.back()));
    }
    EXPECT_EQ(ReadBarcodes(files), names);
}

TEST(PrintBarcode, IllegalCharactersAreReportedAndDrawnAsSpaceSymbols) {
    int errors = 0;
    auto doc = Labels({"AB C"}, 19, &errors);
    EXPECT_EQ(errors, 1);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("space.pdf");
    ASSERT_TRUE(WritePdf(*doc, pdf));
    EXPECT_EQ(ReadBarcodes(PdfToPng(pdf, dir.filePath("space"), 300)), QStringList{"AB C"});
}

} // namespace
