// The plate maps: the HTML page as the lab prints it (structure read back with xmllint, escaping, the
// single bytes of the bar-code font), the PDF maps whose bars zbarimg reads back, and the plate view's
// colours on a rendered image.
#include "UPlatesFixture.h"

#include "genotyping/plates/UTPrintGabarito.h"
#include "genotyping/plates/UXGabaritoPrint.h"
#include "genotyping/plates/UXPlateView.h"
#include "printing/UCode128.h"
#include "printing/UXPrintDoc.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

using gabarito::TPlacaMapa;
using gabarito::TPocoMapa;
using gabarito::TPrintGabarito;

namespace {

// Runs an external program and waits up to two minutes. If it does not finish, it records a test
// failure and returns an empty string; otherwise it returns standard output, decoded as UTF-8 and
// trimmed.
QString Tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not run";
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// An XPath number of an HTML file, as the browser's parser sees the page.
int XPathCount(const QString& file, const QString& path) {
    // Wraps the path in count() so xmllint prints a number. toInt gives 0 when the tool printed
    // nothing.
    return Tool("xmllint", {"--html", "--xpath", "count(" + path + ")", file}).toInt();
}

// Counts matches that do not overlap, because the search resumes after each match: "aa" is found
// once in "aaa".
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// An empty result means the file could not be opened.
std::string ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// A 3 x 4 plate of a Manual project: treatments in the first three columns, controls in the last.
TPlacaMapa Placa(const std::string& nome, int firstNc) {
    TPlacaMapa p;
    p.Nome = nome;
    // Every plate built here has Placa 1.
    p.Placa = 1;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) {
            TPocoMapa w;
            w.Linha = r;
            w.Coluna = c;
            w.Poco = std::string(1, char('A' + r - 1)) + std::to_string(c);
            w.SeqColeta = (c - 1) * 3 + r;
            // Column 4 holds the controls, labelled C1..C3 by row. The other wells get Nc =
            // firstNc + SeqColeta, so with firstNc 0, A1 has Nc 1 and C3 has Nc 9.
            w.Amostra = c == 4 ? "C" : "T";
            if (c == 4)
                w.InfoControle = "C" + std::to_string(r);
            else
                w.Nc = firstNc + w.SeqColeta;
            p.Pocos.push_back(w);
        }
    return p;
}

} // namespace

// Twenty treatments on the template with 8 treatment wells fill plates of 8, 8 and 4, which gives
// three maps.
TEST_F(PlatesTest, HtmlMapsOfAManualProject) {
    Project(90, "MAN", "M", 1, std::nullopt, 2, 1, 2);
    Treatments(90, 20);
    Exec("UPDATE tratamento SET rep = 1234 WHERE ncc = 1020");
    Exec("UPDATE tratamento SET rep = 5 WHERE ncc = 1019");
    ASSERT_TRUE(Gerar());
    ASSERT_EQ(ended->End, ceSuccess) << ended->Message;

    // Reads the rows the export query returns for this project, with its parameters, and Load
    // turns them into plates.
    TXSQL* rows = sess->Query(work.ExportSQL(), [&](TXSQL& s) { work.ExportParams(s); });
    ASSERT_NE(rows, nullptr) << sess->error;
    TPrintGabarito maps;
    maps.TipoColeta = "M";
    // PrintRep adds the REP value under each treatment's NC.
    maps.PrintRep = true;
    maps.Load(*rows);
    ASSERT_EQ(maps.Placas().size(), 3u);
    QTemporaryDir dir;
    maps.Arquivo = dir.filePath("MAPA.HTM").toStdString();
    ASSERT_TRUE(maps.Write());
    EXPECT_EQ(maps.PlacasEscritas(), 3);
    const QString file = QString::fromStdString(maps.Arquivo);
    const std::string page = ReadFile(file);

    // One table per plate; the second breaks the page; a rule after the first and the third.
    EXPECT_EQ(XPathCount(file, "/html/body/table"), 3);
    EXPECT_EQ(XPathCount(file, "/html/body/table[@class='break']"), 1);
    EXPECT_EQ(XPathCount(file, "/html/body/table[2][@class='break']"), 1);
    EXPECT_EQ(XPathCount(file, "/html/body/hr"), 2);
    EXPECT_EQ(XPathCount(file, "/html/body/table[1]/following-sibling::*[1][self::hr]"), 1);
    // Three plates of 12 wells each give 36 well cells.
    EXPECT_EQ(XPathCount(file, "//td[@class='well' or @class='rightwell']"), 36);
    EXPECT_EQ(XPathCount(file, "/html/body/table[1]/tr[@class='well']"), 3);
    // One control cell CB2 per plate, with an empty italic line.
    EXPECT_EQ(Occurrences(page, "<TD class=rightwell>CB2<BR><SPAN class=italic>&nbsp;</SPAN></TD>"), 3u);
    // Manual maps use the bar-code font at 20pt and 5pt wells; the Relacional blank map below uses
    // Arial and 8pt.
    EXPECT_NE(page.find("SPAN.barcode { FONT-SIZE: 20pt; FONT-FAMILY: 'Code128bWin' }"), std::string::npos);
    EXPECT_NE(page.find("TD.well { FONT-SIZE: 5pt;"), std::string::npos);
    EXPECT_NE(page.find("<TITLE>Sampling template</TITLE>"), std::string::npos);
    // The page declares iso-8859-1 while its bytes are Windows-1252, as the single-byte ç below
    // shows.
    EXPECT_NE(page.find("charset=iso-8859-1"), std::string::npos);

    // Each plate's bar code in its top and bottom rows, as the font's single bytes.
    for (const char* name : {"MAN01", "MAN02", "MAN03"}) {
        // Code128B's output is escaped before it is written. Each plate name then appears twice,
        // in the top row and in the bottom row.
        const std::string span = "<SPAN class=barcode>" + gabarito::HtmlEscape(Code128B(name)) + "</SPAN>";
        EXPECT_EQ(Occurrences(page, span), 2u) << name;
    }
    // The symbols start with byte 0x9a and end with 0x9c, as the escaping test below spells out.
    // These bytes must be written as single bytes.
    EXPECT_NE(page.find('\x9a'), std::string::npos);
    EXPECT_NE(page.find('\x9c'), std::string::npos);
    EXPECT_NE(page.find("Po\xe7o Inicial:"), std::string::npos) << "Windows-1252, one byte";

    // First and last NC: plate 1 holds NC 20..13 (A1 first in rows, C3 last collected); the last plate's
    // last collected treatment well is empty.
    EXPECT_NE(page.find("MAN01</TD><TD class=texto>Po\xe7o Inicial:</TD><TD class=texto>20</TD><TD "
                        "class=texto>Po\xe7o Final:</TD><TD class=texto>13</TD>"),
              std::string::npos);
    EXPECT_NE(page.find("MAN03</TD><TD class=texto>Po\xe7o Inicial:</TD><TD class=texto>4</TD><TD "
                        "class=texto>Po\xe7o Final:</TD><TD class=texto></TD>"),
              std::string::npos);
    // REP as "##,000".
    EXPECT_NE(page.find("<TD class=well>20<BR>1.234<BR>"), std::string::npos);
    EXPECT_NE(page.find("<TD class=well>19<BR>005<BR>"), std::string::npos);
    // A treatment well without a treatment leaves both the NC and REP lines empty.
    EXPECT_NE(page.find("<TD class=well><BR><BR><SPAN"), std::string::npos) << "an empty treatment well";
}

// With no plates generated, Load still yields one plate to write as a blank map, and Write puts it
// on the page twice.
TEST_F(PlatesTest, HtmlBlankMapOfARelacionalProjectIsWrittenTwice) {
    Project(91, "REL", "R", 2, 1, 1);
    TXSQL* rows = sess->Query(work.ExportSQL(), [&](TXSQL& s) { work.ExportParams(s); });
    ASSERT_NE(rows, nullptr) << sess->error;
    TPrintGabarito maps;
    maps.TipoColeta = "R";
    maps.Load(*rows);
    ASSERT_EQ(maps.Placas().size(), 1u);
    QTemporaryDir dir;
    maps.Arquivo = dir.filePath("BRANCO.HTM").toStdString();
    ASSERT_TRUE(maps.Write());
    const QString file = QString::fromStdString(maps.Arquivo);
    const std::string page = ReadFile(file);
    EXPECT_EQ(maps.PlacasEscritas(), 2);
    EXPECT_EQ(XPathCount(file, "/html/body/table"), 2);
    // Two copies of a 96-well plate give 192 well cells.
    EXPECT_EQ(XPathCount(file, "//td[@class='well' or @class='rightwell']"), 192);
    // Blank spans in place of bar codes, two per copy.
    EXPECT_EQ(Occurrences(page, "<SPAN class=barcode>&nbsp;</SPAN>"), 4u);
    EXPECT_NE(page.find("SPAN.barcode { FONT-SIZE: 20pt; FONT-FAMILY: Arial }"), std::string::npos);
    EXPECT_NE(page.find("TD.well { FONT-SIZE: 8pt;"), std::string::npos);
    // Numbered by collection order: A1 is 1, the last treatment well F12 is 94; A12 closes the first row.
    EXPECT_NE(page.find("RELACIONAL</TD><TD class=texto>Po\xe7o Inicial:</TD><TD class=texto>1</TD><TD "
                        "class=texto>Po\xe7o Final:</TD><TD class=texto>94</TD>"),
              std::string::npos);
    EXPECT_NE(page.find("<TD class=rightwell>89<BR><SPAN"), std::string::npos);
    EXPECT_NE(page.find("<TD class=well>81<BR><SPAN"), std::string::npos);
    EXPECT_EQ(page.find('\x9a'), std::string::npos) << "no bar code";
}

// A check character of "<" (plate P038) or a control text "<5" must not break the page.
TEST(GabaritoHtml, EveryTextIsEscaped) {
    // Pocos[3] is A4, a control well, since the helper pushes the four wells of row A first.
    TPrintGabarito maps;
    maps.TipoColeta = "M";
    TPlacaMapa p = Placa("P038", 0);
    p.Pocos[3].InfoControle = "<5";
    maps.SetPlacas({p, Placa("P014", 20)});
    QTemporaryDir dir;
    maps.Arquivo = dir.filePath("ESC.HTM").toStdString();
    ASSERT_TRUE(maps.Write());
    const QString file = QString::fromStdString(maps.Arquivo);
    const std::string page = ReadFile(file);
    // Index 5 is the check character, right after the start byte and the four name characters. The
    // next two assertions depend on it.
    ASSERT_EQ(Code128B("P038").at(5), '<');
    ASSERT_EQ(Code128B("P014").at(5), '&');
    EXPECT_EQ(Occurrences(page, "<SPAN class=barcode>\x9aP038&lt;\x9c</SPAN>"), 2u);
    EXPECT_EQ(Occurrences(page, "<SPAN class=barcode>\x9aP014&amp;\x9c</SPAN>"), 2u);
    EXPECT_NE(page.find("<TD class=rightwell>&lt;5<BR>"), std::string::npos);
    // Two plates of 12 wells, and two bar-code spans per plate.
    EXPECT_EQ(XPathCount(file, "//td[@class='well' or @class='rightwell']"), 24);
    EXPECT_EQ(XPathCount(file, "//span[@class='barcode']"), 4);
}

TEST(GabaritoHtml, AFailedWriteKeepsWhatWasThere) {
    QTemporaryDir dir;
    TPrintGabarito maps;
    maps.TipoColeta = "M";
    maps.SetPlacas({Placa("P1", 0)});
    // A folder where the page should go: nothing replaces it.
    ASSERT_TRUE(QDir(dir.path()).mkpath("PASTA.HTM/dentro"));
    maps.Arquivo = dir.filePath("PASTA.HTM").toStdString();
    EXPECT_FALSE(maps.Write());
    EXPECT_TRUE(QDir(dir.filePath("PASTA.HTM/dentro")).exists());
    // A file in a folder that does not exist, and then an empty path, must fail too.
    maps.Arquivo = dir.filePath("NAO/EXISTE.HTM").toStdString();
    EXPECT_FALSE(maps.Write());
    maps.Arquivo.clear();
    EXPECT_FALSE(maps.Write());
    // No file may be left behind in the folder by any of the three failed writes.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0) << "no temporary file left";
}

// One page per plate; every plate's bars read back as its name, those whose check character is &, <
// or > included.
TEST(GabaritoPdf, EveryPlateSymbolDecodesToItsName) {
    // Per the comment above, these names include ones whose check character is &, < or >.
    const std::vector<std::string> names = {"P014", "P038", "P057", "SOJA21-002", "GT24SOJA0017"};
    TPrintGabarito maps;
    maps.TipoColeta = "M";
    maps.PrintRep = true;
    std::vector<TPlacaMapa> placas;
    int nc = 100;
    for (const std::string& n : names) {
        placas.push_back(Placa(n, nc));
        // Each plate's NC range starts 20 above the previous one, so P038's A1 is 120 + 1 = 121.
        nc += 20;
    }
    maps.SetPlacas(placas);
    int errors = 0;
    // Code128Report is called for each name the encoder reports on; none is expected.
    maps.Code128Report = [&](const std::string&) { ++errors; };
    std::unique_ptr<TXPrintDoc> doc = gabarito::GabaritoDocument(maps);
    ASSERT_EQ(doc->PageCount(), static_cast<int>(names.size()));
    EXPECT_EQ(errors, 0);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("mapas.pdf");
    {
        // The writer's scope closes before pdftoppm runs, so the PDF is complete by then.
        QPdfWriter writer(pdf);
        ASSERT_TRUE(doc->PrintTo(writer));
    }
    // Renders each page at 300 dpi in grey, so zbarimg can read the bars from the images.
    Tool("pdftoppm", {"-r", "300", "-gray", "-png", pdf, dir.filePath("pag")});
    QStringList pngs = QDir(dir.path()).entryList({"pag-*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(pngs.size(), static_cast<int>(names.size()));
    for (int i = 0; i < pngs.size(); ++i)
        EXPECT_EQ(Tool("zbarimg", {"--raw", "-q", dir.filePath(pngs[i])}).toStdString(),
                  names[static_cast<size_t>(i)]);
    // Extracts only page 2 (P038) as UTF-8 text.
    const std::string text =
        Tool("pdftotext", {"-layout", "-enc", "UTF-8", "-f", "2", "-l", "2", pdf, "-"}).toStdString();
    EXPECT_NE(text.find("Placa: P038"), std::string::npos) << text;
    EXPECT_NE(text.find("Poço Inicial: 121"), std::string::npos) << text;
    EXPECT_NE(text.find("C2"), std::string::npos) << "a control's text";
}

// Each cell's fill is read from the rendered image at 3 pixels inside the cell's top-left corner,
// away from the border and the label.
TEST(PlateView, WellsAreFilledByKindAndLabelled) {
    TXPlateView view;
    view.resize(520, 380);
    std::vector<TXPlateWell> wells = {{1, 1, TXPlateView::wkTreatment, "1017"},
                                      {1, 2, TXPlateView::wkControl, "CB2"},
                                      {2, 1, TXPlateView::wkEmpty, ""},
                                      {8, 12, TXPlateView::wkTreatment, "9"}};
    view.SetPlate(8, 12, wells, "MAN01");
    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image);
    auto colour = [&](int r, int c) {
        return QColor(image.pixel(view.CellRect(r, c).topLeft() + QPoint(3, 3)));
    };
    EXPECT_EQ(colour(1, 1), view.Kinds()[TXPlateView::wkTreatment].Color);
    EXPECT_EQ(colour(1, 2), view.Kinds()[TXPlateView::wkControl].Color);
    EXPECT_EQ(colour(2, 1), view.Kinds()[TXPlateView::wkEmpty].Color);
    // A well missing from the list is drawn as empty.
    EXPECT_EQ(colour(5, 5), view.Kinds()[TXPlateView::wkEmpty].Color) << "a well not listed";
    EXPECT_EQ(colour(8, 12), view.Kinds()[TXPlateView::wkTreatment].Color);
    EXPECT_LE(view.CellRect(8, 12).right(), view.width()) << "the whole plate fits";
    // Labels are drawn: the cell holds darker pixels than its fill.
    const QRect a1 = view.CellRect(1, 1);
    // Pixels darker than lightness 100, inside a 2-pixel margin of A1, are taken as the label's
    // text.
    int dark = 0;
    for (int x = a1.left() + 2; x < a1.right() - 2; ++x)
        for (int y = a1.top() + 2; y < a1.bottom() - 2; ++y)
            dark += QColor(image.pixel(x, y)).lightness() < 100;
    EXPECT_GT(dark, 5);

    // Kinds of a later screen and other sizes.
    view.SetKinds(
        {{Qt::white, "Vazio"}, {QColor(10, 200, 10), "Coletado"}, {QColor(200, 10, 10), "Duplicado"}});
    view.SetPlate(16, 24, {{16, 24, 2, "X"}});
    view.render(&image);
    EXPECT_EQ(colour(16, 24), QColor(200, 10, 10));
    // Row names continue past Z with two letters, so 27 is AA.
    EXPECT_EQ(TXPlateView::RowName(1), "A");
    EXPECT_EQ(TXPlateView::RowName(26), "Z");
    EXPECT_EQ(TXPlateView::RowName(27), "AA");
}
