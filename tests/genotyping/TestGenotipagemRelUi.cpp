// The reports screen driven through its own controls against a real data server holding the whole
// schema: the project's panel and lists as they open, group 5 refused for a Relacional project, the
// file chosen and "Gerar" writing the report of the chosen lot, and a Chipper project's lists.
#include "UGenoScreenFixture.h"

#include "URelFixture.h"
#include "genotyping/UGenotypingScreens.h"
#include "genotyping/UXGenotipagemButtons.h"
#include "genotyping/reports/UFGenotipagemRel.h"
#include "shell/UXFrameClasses.h"

#include <QComboBox>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Opens the file in binary so the "\r\n" line ends reach the checks unchanged. The whole content
// is read into one string; if the file cannot be opened, the stream reads nothing and the result
// is empty.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Fixture for the reports screen. Each test gets the genotyping screens registered, the report
// views applied for the engine in use, the relational fixture rows inserted, and a private output
// directory that TearDown removes.
class RelScreen : public GenoScreenTest {
protected:
    void SetUp() override {
        GenoScreenTest::SetUp();
        // When the base setup skipped the test or failed, there is no session to work with, so the
        // remaining setup is not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterGenotypingScreens();
        // ApplyReportViews reports failure as a non-empty text. The assertion stops setup there,
        // so the tests never run against missing views.
        ASSERT_EQ(ApplyReportViews(*sess, UsePostgres()), "");
        // The fixture hands each SQL statement back through the callback, so every row goes
        // through Exec and its error check.
        InsertRelFixture([this](const std::string& sql) { Exec(sql); }, UsePostgres());
        // The process id in the directory name keeps runs in separate processes from writing into
        // the same folder.
        dir = fs::temp_directory_path() / ("relscreen." + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        GenoScreenTest::TearDown();
        fs::remove_all(dir);
    }

    // Builds the screen on the panel for the given project, with crop, season and agreement all
    // set to 1. It then waits until the screen has loaded and has no pending waits. The wait is an
    // EXPECT, so a timeout is recorded but the frame is still returned.
    TFGenotipagemRel* Open(int project) {
        auto* f = new TFGenotipagemRel(panel);
        f->Params().ValueOf("id").SetInteger(project);
        f->Params().ValueOf("id_cultura").SetInteger(1);
        f->Params().ValueOf("id_safra").SetInteger(1);
        f->Params().ValueOf("id_convenio").SetInteger(1);
        EXPECT_TRUE(WaitFor([f] { return f->Loaded() && f->WaitCount() == 0; }));
        return f;
    }
    static std::string Items(QComboBox* c) {
        std::string all;
        for (int i = 0; i < c->count(); ++i)
            all += (i ? "|" : "") + c->itemText(i).toStdString();
        return all;
    }
    // Gives the widget focus before the keys, so the keys act on it as a keyboard user's would.
    // The key is then pressed the given number of times.
    static void Key(QWidget* w, Qt::Key key, int times = 1) {
        w->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < times; ++i)
            QTest::keyClick(w, key);
    }
    // After the click, waits until no report is being generated and the screen has no pending
    // waits. Only then do the dialog texts and the written file reflect the press.
    static void Click(TFGenotipagemRel* f, QPushButton* b) {
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([f] { return !f->Reports().Running() && f->WaitCount() == 0; }));
    }

    fs::path dir;
};

} // namespace

// Walks one Relacional project through the group, report and lot choices, the file choice, and two
// generations into the same file.
TEST_F(RelScreen, AUserChoosesGroupReportLotAndFile) {
    // The project list's "Relatórios" button is there once the screen is registered.
    TXGenotipagemButtons buttons;
    buttons.ClassExists = [](const std::string& c) { return FindFrameClass(c) != nullptr; };
    // Entry 4 of the project list's buttons is the reports one. It is visible only because
    // ClassExists finds the registered frame class.
    EXPECT_TRUE(buttons.Buttons(nullptr)[4].Visible);

    TFGenotipagemRel* f = Open(10);
    EXPECT_EQ(f->FrameCaption(), QStringLiteral("Relatórios"));
    // Code, collection type, sequence and plate total are joined with commas, so all four header
    // fields are checked in one comparison.
    EXPECT_EQ(f->ECodigo->text().toStdString() + "," + f->ETipoColeta->text().toStdString() + "," +
                  f->ESequencia->text().toStdString() + "," + f->ETotalPlaca->text().toStdString(),
              "PRJ,Relacional,1,3");
    EXPECT_EQ(f->CBGrupo->currentIndex(), 0);
    EXPECT_EQ(Items(f->CBRelatorio),
              "1 - Relação de Placas Geradas|2 - Placas Utilizadas|3 - Placas Disponíveis|"
              "4 - Gabarito|5 - Genes a Analisar");
    EXPECT_EQ(Items(f->CBLote), "Todos|LOTE A|LOTE B");
    EXPECT_TRUE(f->CBLote->isEnabled());

    // Group 5 is only for Chipper projects: the message, and the group shown before comes back.
    Key(f->CBGrupo, Qt::Key_Down, 2);
    // Two Down presses from group index 0 land on index 2, whose first report is the one checked
    // here.
    EXPECT_EQ(f->CBRelatorio->itemText(0).toStdString(), "1 - Tratamentos faltando Plantar");
    // End jumps to the last group. For a Relacional project it is refused, so the index stays at 2
    // and the report list is not replaced.
    Key(f->CBGrupo, Qt::Key_End);
    EXPECT_EQ(Shown(), "O Tipo de Coleta do Projeto não é CHIPPER.");
    EXPECT_EQ(f->CBGrupo->currentIndex(), 2);
    EXPECT_EQ(f->CBRelatorio->itemText(0).toStdString(), "1 - Tratamentos faltando Plantar");

    // Group 4 without 4/4; the collected wells of lot B.
    dialogs.Clear();
    // One Down from index 2 moves to index 3, which lists three reports.
    Key(f->CBGrupo, Qt::Key_Down);
    EXPECT_EQ(Items(f->CBRelatorio),
              "1 - Tratamentos Faltando Coletar|2 - Tratamentos Coletados|3 - Resumo Placa x Poço Coletado");
    // Down moves from the first report to "2 - Tratamentos Coletados".
    Key(f->CBRelatorio, Qt::Key_Down);
    Key(f->CBLote, Qt::Key_End);
    EXPECT_EQ(f->CBLote->currentText(), QStringLiteral("LOTE B"));

    // "Gerar" without a file says so; the file comes from the save dialog, upper case with ".CSV".
    Click(f, f->BGerar);
    EXPECT_EQ(Shown(), "Selecione o nome do arquivo a ser exportado.");
    dialogs.Clear();
    // The queued path is what the save dialog returns. The screen stores it upper case with ".CSV"
    // added, so "coletados" becomes "COLETADOS.CSV" in the same folder.
    dialogs.PushPath((dir / "coletados").string());
    // A plain click is used here because choosing the file starts no report, so there is nothing
    // to wait for.
    QTest::mouseClick(f->BArquivo, Qt::LeftButton);
    const fs::path file = dir / "COLETADOS.CSV";
    EXPECT_EQ(f->EArquivo->text().toStdString(), file.string());
    Click(f, f->BGerar);
    EXPECT_EQ(Shown(), "Relatório Gerado com sucesso.");
    // The report is written in CP1252, so it is converted to UTF-8 before it is compared with the
    // UTF-8 literals below.
    const std::string text = Cp1252ToUtf8(ReadAll(file));
    // rfind with position 0 finds the header only at the very start, so the comparison with 0
    // means the file begins with it.
    EXPECT_EQ(
        text.rfind("SELECIONADO;AGRUPAMENTO;ID_ENVELOPE;LINHAGEM_ENVELOPE;PLACA_DNA;POCO_DNA;PROJETO;", 0),
        0u);
    // Counts every line end in the file, header included, so the file has exactly five lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
    EXPECT_EQ(text.find("P003"), std::string::npos) << "only the plate holding lot B's well";
    // One row, matched exactly: semicolon separated, the date as day/month/year, and a value
    // holding a comma kept as it is.
    EXPECT_NE(text.find(";;;;P002;A1;PRJ;;;T;;05/10/2026;1001;5001;1;1;LIN1;GEN,A;COL1;LOTE A;SL A1;\r\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(f->isEnabled());

    // Again on the same name: the question, then the new file.
    dialogs.Clear();
    // The queued yes answers the overwrite question, so the same file is written again.
    dialogs.PushAnswer(mbYes);
    // Home returns to the first report of the same group, so the second file has different
    // contents from the first.
    Key(f->CBRelatorio, Qt::Key_Home);
    Click(f, f->BGerar);
    // Shown joins the dialog texts in order with "|": the question first, then the success
    // message.
    EXPECT_EQ(Shown(),
              "O arquivo [" + file.string() + "] já existe.\r\nSobrescrever?|Relatório Gerado com sucesso.");
    EXPECT_EQ(
        Cp1252ToUtf8(ReadAll(file)).rfind("Relação de Tratamentos plantados e não coletados (PRJ).;\r\n", 0),
        0u);
}

// A Chipper project gets the lot combo disabled, four reports in group index 3, and group 5
// accepted without a message.
TEST_F(RelScreen, AChipperProjectHasItsReportsAndNoLots) {
    TFGenotipagemRel* f = Open(20);
    EXPECT_EQ(f->ETipoColeta->text(), QStringLiteral("Chipper"));
    EXPECT_FALSE(f->CBLote->isEnabled());
    Key(f->CBGrupo, Qt::Key_Down, 3);
    EXPECT_EQ(f->CBRelatorio->count(), 4);
    EXPECT_EQ(f->CBRelatorio->itemText(3).toStdString(), "4 - Chipper - Seleção Semente");
    // Unlike the Relacional project, End to the last group shows no dialog.
    Key(f->CBGrupo, Qt::Key_End);
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Items(f->CBRelatorio), "1 - Seleção de Sementes - Analítico|2 - Seleção de Sementes - Pacotes");
    Key(f->CBRelatorio, Qt::Key_End);
    // The name is typed straight into the file field. "Gerar" still turns it into upper case with
    // ".CSV", as the check of the field afterwards shows.
    Type(f->EArquivo, (dir / "pacotes").string().c_str());
    Click(f, f->BGerar);
    EXPECT_EQ(Shown(), "Relatório Gerado com sucesso.");
    EXPECT_EQ(f->EArquivo->text().toStdString(), (dir / "PACOTES.CSV").string());
    EXPECT_NE(Cp1252ToUtf8(ReadAll(dir / "PACOTES.CSV"))
                  .find("CHP;1;700000000002;PCTE,UM;11;Produzido com "
                        "Erro(FINISHED_NOK);3;1;2;\r\n"),
              std::string::npos);
}
