// The printed list of a selection screen: 1,000 rows as PDF.

#include "UPrintTestTools.h"

#include "printing/UFXPrintDocPreview.h"
#include "printing/UXPrintList.h"
#include "support/UWaitFor.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Rows 1 to 1000 get zero-padded codes, so the names sort and can be searched by fixed width.
TEST(PrintList, ThousandRowsAsPdf) {
    TXPrintListTable table;
    table.Columns = {{"C\xF3"
                      "digo",
                      80, paRight},
                     {"Nome", 300, paLeft},
                     {"Situa\xE7\xE3o", 120, paCenter}};
    for (int i = 1; i <= 1000; ++i) {
        char code[12];
        std::snprintf(code, sizeof code, "%04d", i);
        table.Rows.push_back({code, std::string("LINHAGEM R") + code, i % 2 ? "ATIVO" : "INATIVO"});
    }
    // The last argument is printed as given on the first page.
    std::unique_ptr<TXPrintDoc> doc = PrintListDocument("Linhagens", table, "2026-12-12 10:00:00");

    // Rows per page from the page geometry and the strict fit test.
    const int line = doc->Group("linha")->Height();
    // Rows start below the top margin plus the header and must end strictly above the footer. The
    // loop counts rows the same way the document's strict fit test does.
    const int top = doc->TopMargin + doc->Group("cabecalho")->Height();
    const int room = doc->PaperHeight() - doc->BottomMargin - doc->Group("rodape")->Height();
    int perPage = 0;
    while (top + (perPage + 1) * line < room)
        ++perPage;
    // Ceiling division: for example, 45 rows a page gives (1000 + 44) / 45 = 23 pages.
    const int pages = (1000 + perPage - 1) / perPage;
    EXPECT_EQ(line, TXPrintDocGroup::LineHeight(9));
    ASSERT_EQ(doc->PageCount(), pages);
    EXPECT_FALSE(doc->Landscape());

    QTemporaryDir dir;
    const QString pdf = dir.filePath("lista.pdf");
    ASSERT_TRUE(WritePdf(*doc, pdf));
    EXPECT_EQ(PdfPageCount(pdf), pages);
    const QString first = PdfText(pdf, 1);
    EXPECT_TRUE(first.contains("Linhagens")) << first.toStdString();
    EXPECT_TRUE(first.contains("2026-12-12 10:00:00"));
    EXPECT_TRUE(first.contains(QStringLiteral("Código")));
    EXPECT_TRUE(first.contains(QStringLiteral("Situação")));
    EXPECT_TRUE(first.contains("LINHAGEM R0001"));
    EXPECT_TRUE(first.contains(QStringLiteral("página 1/%1").arg(pages)));
    const QString last = PdfText(pdf, pages);
    EXPECT_TRUE(last.contains("LINHAGEM R1000")) << last.toStdString();
    EXPECT_TRUE(last.contains("Linhagens")); // the title on every page
    EXPECT_TRUE(last.contains(QStringLiteral("página %1/%1").arg(pages)));
    const QString all = PdfText(pdf);
    // Rows on both sides of the first page break and at the end must each appear exactly once:
    // none dropped or repeated across pages.
    for (int i : {1, 2, perPage, perPage + 1, 999, 1000})
        EXPECT_EQ(all.count(QStringLiteral("LINHAGEM R%1").arg(i, 4, 10, QChar('0'))), 1) << i;
}

TEST(PrintList, WideListsTurnThePageAndFit) {
    TXPrintListTable table;
    for (int i = 0; i < 12; ++i)
        table.Columns.push_back({"Coluna " + std::to_string(i), 150, paLeft});
    // Twelve columns of 150 do not fit a portrait page, so the list turns to landscape.
    table.Rows.push_back(std::vector<std::string>(12, "VALOR"));
    std::unique_ptr<TXPrintDoc> doc = PrintListDocument("Larga", table);
    EXPECT_TRUE(doc->Landscape());
    const auto& columns = doc->Group("linha")->Columns();
    ASSERT_EQ(columns.size(), 12u);
    // After the turn, the columns must end within the paper width less a margin on each side.
    EXPECT_LE(columns.back().X + columns.back().Width, doc->PaperWidth() - 2 * doc->LeftMargin);
    EXPECT_EQ(doc->PageCount(), 1);
}

// Without a main window the list opens in a window of its own, which "Fechar" closes and frees.
TEST(PrintList, OpensInThePreviewAndCloses) {
    TXPrintListTable table;
    table.Columns = {{"Sigla", 60, paLeft}, {"Cultura", 200, paLeft}};
    table.Rows = {{"SOJ", "SOJA"}, {"MIL", "MILHO"}};
    // PrintList returns the preview frame. Its total-pages label shows "/1" for two rows.
    TFXPrintDocPreview* preview = PrintList("Culturas", table);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->FrameCaption(), QStringLiteral("Relatório"));
    EXPECT_EQ(preview->LTotalPages->text(), "/1");
    ASSERT_NE(preview->Document(), nullptr);
    EXPECT_EQ(preview->Document()->Group("linha")->Columns().size(), 2u);
    // QPointer becomes null once the window is deleted. WaitFor polls for that, proving "Fechar"
    // frees the window and does not just hide it.
    QPointer<QWidget> window = preview->window();
    EXPECT_TRUE(window->isVisible());
    preview->BFechar->click();
    EXPECT_TRUE(WaitFor([&] { return window.isNull(); }));
}

} // namespace
