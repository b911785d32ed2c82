// The laboratory batch screens driven through their own controls against a real data server: a
// scanner adding plate after plate (code and Enter), "Excluir" with automatic inclusion on, the
// batch list with its buttons, the batch record of a closed batch, and a file written from the
// export panel.
#include "UGenoScreenFixture.h"

#include "ULoteLabFixture.h"
#include "frames/UXCallEdit.h"
#include "frames/UXDateEdit.h"
#include "frames/UXSQLGrid.h"
#include "genotyping/UFLoteLabCad.h"
#include "genotyping/UFLoteLabSel.h"
#include "genotyping/UFRelaPlacaLoteCad.h"
#include "genotyping/UGenotypingScreens.h"
#include "shell/UXUserRights.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

class LoteLabScreen : public GenoScreenTest {
protected:
    void SetUp() override {
        GenoScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterGenotypingScreens();
        InsertLoteLabFixture([this](const std::string& sql) { Exec(sql); });
        UserRights().AddScreenRights("LLOTELAB", "PRO;INC;ALT;CON;EXC");
        dir = fs::temp_directory_path() / ("lotelabscreen." + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        GenoScreenTest::TearDown();
        fs::remove_all(dir);
    }

    TFRelaPlacaLoteCad* OpenPlates(int batch, const char* name, int status, bool exportMode) {
        auto* f = new TFRelaPlacaLoteCad(panel);
        f->Params().ValueOf("id_genotipagem").SetInteger(10);
        f->Params().ValueOf("id_lote_lab").SetInteger(batch);
        f->Params().ValueOf("nome_lote").SetString(name);
        f->Params().ValueOf("status").SetInteger(status);
        f->Params().ValueOf("exportar").SetString(exportMode ? "S" : "N");
        EXPECT_TRUE(Settled(f));
        EXPECT_TRUE(WaitFor([f] { return f->isEnabled() && f->LLote->text() != QStringLiteral("Lote: "); }));
        return f;
    }
    // Types a code as a scanner does (the code, then Enter) and waits for the operation to end.
    static void Scan(TFRelaPlacaLoteCad* f, const char* code) {
        Type(f->EPlaca, code);
        QTest::keyClick(f->EPlaca, Qt::Key_Return);
        EXPECT_TRUE(WaitFor([f] { return !f->Plates().Running() && f->WaitCount() == 0; })) << code;
    }
    static std::string Listed(TFRelaPlacaLoteCad* f) {
        std::string all;
        for (int r = 0; r < f->PlateCount(); ++r)
            all += (all.empty() ? "" : ",") + f->PlateAt(r);
        return all;
    }

    fs::path dir;
};

} // namespace

TEST_F(LoteLabScreen, AScannerAddsPlateAfterPlate) {
    TFRelaPlacaLoteCad* f = OpenPlates(1, "L1", 0, false);
    EXPECT_EQ(f->FrameCaption(), QStringLiteral(" Lote x Placa "));
    EXPECT_TRUE(f->PEdit->isVisible());
    EXPECT_FALSE(f->PExport->isVisible());
    EXPECT_TRUE(f->CBAutomatica->isChecked());
    EXPECT_EQ(f->LRegistros->text(), QStringLiteral("Registros: 0"));

    for (const char* code : {"p002", "P003", "P006"})
        Scan(f, code);
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Listed(f), "P002,P003,P006");
    EXPECT_EQ(f->Grid->item(0, 0)->text(), QStringLiteral("L1"));
    EXPECT_EQ(f->LRegistros->text(), QStringLiteral("Registros: 3"));
    EXPECT_TRUE(f->EPlaca->text().isEmpty());
    EXPECT_EQ(Rows("SELECT nome, status, id_lote_lab FROM genotip_placa WHERE id_lote_lab = 1 ORDER BY nome"),
              "P002,3,1;P003,3,1;P006,3,1");
    EXPECT_EQ(Rows("SELECT status FROM lote_lab WHERE id_lote_lab = 1"), "1");

    // A refused scan says why and keeps the code for the user to see.
    Scan(f, "P004");
    EXPECT_NE(Shown().find("DESCARTADO"), std::string::npos) << Shown();
    EXPECT_EQ(f->EPlaca->text(), QStringLiteral("P004"));
    EXPECT_EQ(f->PlateCount(), 3);
}

// With automatic inclusion on, a code typed and "Excluir" clicked is never added first.
TEST_F(LoteLabScreen, ExcluirNeverAddsThePlate) {
    TFRelaPlacaLoteCad* f = OpenPlates(1, "L1", 0, false);
    Scan(f, "P002");
    dialogs.Clear();
    Type(f->EPlaca, "P006");
    QTest::mouseClick(f->BExcluir, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([f] { return !f->Plates().Running() && f->WaitCount() == 0; }));
    EXPECT_EQ(Shown(), "A placa a ser excluído não está vinculado ao lote sendo manipulado.");
    EXPECT_FALSE(f->CBAutomatica->isChecked());
    EXPECT_EQ(Rows("SELECT status, id_lote_lab FROM genotip_placa WHERE nome = 'P006'"), "2,");

    // Removing the batch's one plate: question, success, the row gone, the batch empty again.
    dialogs.Clear();
    dialogs.PushAnswer(mbYes);
    Type(f->EPlaca, "P002");
    QTest::mouseClick(f->BExcluir, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([f] { return f->PlateCount() == 0 && !f->Plates().Running(); }));
    EXPECT_EQ(Shown(),
              "Confirma a exclusão da Placa [P002] do lote de envio?|Placa removido do lote com sucesso.");
    EXPECT_EQ(Rows("SELECT status, id_lote_lab FROM genotip_placa WHERE nome = 'P002'"), "1,");
    EXPECT_EQ(Rows("SELECT status FROM lote_lab WHERE id_lote_lab = 1"), "0");
}

TEST_F(LoteLabScreen, TheExportPanelWritesTheListing) {
    Exec("UPDATE genotip_placa SET id_lote_lab = 2, status = 3 WHERE nome = 'P003'");
    TFRelaPlacaLoteCad* f = OpenPlates(2, "L2", 1, true);
    EXPECT_EQ(f->FrameCaption(), QStringLiteral(" Exportar Lote "));
    EXPECT_TRUE(f->PExport->isVisible());
    EXPECT_FALSE(f->PEdit->isVisible());
    EXPECT_EQ(f->CBTipo->currentText(), QStringLiteral("Listagem das Placas"));
    EXPECT_EQ(Listed(f), "P003,P005");

    QTest::mouseClick(f->BExportar, Qt::LeftButton);
    EXPECT_EQ(Shown(), "Informe o nome do arquivo a ser exportado.");

    // The interface file needs a closed batch.
    dialogs.Clear();
    f->CBTipo->setCurrentIndex(0);
    Type(f->EArquivo, (dir / "kraken").string().c_str());
    QTest::mouseClick(f->BExportar, Qt::LeftButton);
    EXPECT_EQ(Shown(), "Deve-se finalizar o lote para gerar os dados de coleta para o Kraken.");

    // The listing: only the base name is upper-cased and gets its extension.
    dialogs.Clear();
    f->CBTipo->setCurrentIndex(1);
    Type(f->EArquivo, (dir / "lote2").string().c_str());
    QTest::mouseClick(f->BExportar, Qt::LeftButton);
    const fs::path file = dir / "LOTE2.CSV";
    EXPECT_EQ(Shown(), "Arquivo " + file.string() + " gerado com sucesso.");
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "LOTE;PLACA_DNA;PROJETO;\r\nL2;P003;PRJ;\r\nL2;P005;PRJ;\r\n");

    // Writing it again asks first; a folder that is not there cannot take the file.
    dialogs.Clear();
    dialogs.PushAnswer(mbNo);
    QTest::mouseClick(f->BExportar, Qt::LeftButton);
    EXPECT_EQ(Shown(), "O Arquivo [" + file.string() + "] já existe. Sobrescrever?");
    dialogs.Clear();
    f->EArquivo->setText(QString::fromStdString((dir / "nada" / "x").string()));
    QTest::mouseClick(f->BExportar, Qt::LeftButton);
    EXPECT_EQ(Shown(), "Ocorreu um erro ao criar o arquivo.");
    EXPECT_TRUE(f->isEnabled());

    // The device fills while the file is written (the kernel's file-size limit fails the writes as a
    // full disk does): the error names the file, and neither it nor a partial file is left.
    dialogs.Clear();
    f->EArquivo->setText(QString::fromStdString((dir / "cheio").string()));
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QTest::mouseClick(f->BExportar, Qt::LeftButton);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(Shown(), "Erro ao gerar o arquivo CSV: " + (dir / "CHEIO.CSV").string());
    EXPECT_FALSE(fs::exists(dir / "CHEIO.CSV"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1) << "only LOTE2.CSV";

    // The server refuses the query: its text is shown, no file is left and the panel is usable again.
    Exec("ALTER TABLE gabarito_item RENAME TO gabarito_item_x");
    dialogs.Clear();
    f->CBTipo->setCurrentIndex(2);
    f->EArquivo->setText(QString::fromStdString((dir / "pocos").string()));
    QTest::mouseClick(f->BExportar, Qt::LeftButton);
    EXPECT_FALSE(Shown().empty());
    EXPECT_EQ(Shown().find("gerado com sucesso"), std::string::npos) << Shown();
    EXPECT_FALSE(fs::exists(dir / "POCOS.CSV"));
    EXPECT_TRUE(f->isEnabled());
    EXPECT_TRUE(f->BExportar->isEnabled());
}

TEST_F(LoteLabScreen, TheBatchListShowsItsButtonsByStatus) {
    Exec("UPDATE lote_lab SET id_usuario_envio = 7 WHERE id_lote_lab = 3");
    auto* s = new TFLoteLabSel(panel);
    s->Params().ValueOf("id_genotipagem").SetInteger(10);
    s->Params().ValueOf("projeto_codigo").SetString("PRJ");
    s->Params().ValueOf("sequencia_inicial").SetInteger(1);
    s->Params().ValueOf("tipo_coleta").SetString("Relacional");
    ASSERT_TRUE(
        WaitFor([s] { return s->SG->SQL() && s->SG->SQL()->RecordCount() == 3 && s->BSearch->isEnabled(); }));
    EXPECT_EQ(s->EProjeto->text(), QStringLiteral("PRJ"));
    EXPECT_EQ(s->ETipoColeta->text(), QStringLiteral("Relacional"));
    EXPECT_EQ(s->SG->SQL()->FieldValueAt(2, "codigo_resp_envio").AsString(), "ANA SOUZA");
    const std::pair<int, std::string> rows[] = {{0, "LxP"}, {1, "LxP,Rel"}, {2, "Rel"}};
    for (const auto& [row, want] : rows) {
        s->SG->SetItemIndex(row);
        std::string shown;
        if (!s->BLotePlaca->isHidden())
            shown += "LxP";
        if (!s->BRelatorios->isHidden())
            shown += std::string(shown.empty() ? "" : ",") + "Rel";
        EXPECT_EQ(shown, want) << row;
    }
}

TEST_F(LoteLabScreen, AClosedBatchCannotBeChanged) {
    auto* f = new TFLoteLabCad(panel);
    f->Params().ValueOf("id_genotipagem").SetInteger(10);
    f->Params().ValueOf("id_lote_lab").SetInteger(3);
    f->SetCadOp(coUpdate);
    ASSERT_TRUE(Settled(f));
    ASSERT_TRUE(WaitFor([this] { return !Shown().empty(); }));
    EXPECT_EQ(Shown(), "Lote já finalizado.\r\nNão pode ser alterado.");
    EXPECT_FALSE(f->BConfirm->isEnabled());
    EXPECT_FALSE(f->CBFinalizar->isEnabled());
    EXPECT_EQ(f->ENome->text(), QStringLiteral("L3"));
}

// Closing a batch for sending: the box is offered for a batch with plates, needs a person and a date,
// and the save writes the status.
TEST_F(LoteLabScreen, FinalizarClosesTheBatch) {
    auto* f = new TFLoteLabCad(panel);
    f->Params().ValueOf("id_genotipagem").SetInteger(10);
    f->Params().ValueOf("id_lote_lab").SetInteger(2);
    f->SetCadOp(coUpdate);
    ASSERT_TRUE(Settled(f));
    ASSERT_TRUE(WaitFor([f] { return f->ENome->text() == QStringLiteral("L2"); }));
    EXPECT_TRUE(f->CBFinalizar->isEnabled());
    EXPECT_TRUE(f->BConfirm->isEnabled());
    QTest::mouseClick(f->CBFinalizar, Qt::LeftButton, {}, QPoint(6, f->CBFinalizar->height() / 2));
    ASSERT_TRUE(f->CBFinalizar->isChecked());
    QTest::mouseClick(f->BConfirm, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return !Shown().empty(); }));
    EXPECT_EQ(Shown(), "Informe o valor para o campo Data de Envio da Amostra para o Laboratório.");
    EXPECT_EQ(Rows("SELECT status FROM lote_lab WHERE id_lote_lab = 2"), "1");

    dialogs.Clear();
    Type(f->EEnvio, "10122026");
    QTest::keyClick(f->EEnvio, Qt::Key_Tab);
    QTest::mouseClick(f->BConfirm, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return !Shown().empty(); }));
    EXPECT_EQ(Shown(), "Informe o valor para o campo Responsável pela Amostra");

    dialogs.Clear();
    Type(f->EResponsavel, "7");
    QTest::keyClick(f->EResponsavel, Qt::Key_Tab);
    QTest::mouseClick(f->BConfirm, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return Rows("SELECT status FROM lote_lab WHERE id_lote_lab = 2") == "2"; }))
        << Shown();
    EXPECT_EQ(Rows("SELECT id_usuario_envio FROM lote_lab WHERE id_lote_lab = 2"), "7");
}
