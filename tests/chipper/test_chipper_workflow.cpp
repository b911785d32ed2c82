// The chipper screen against a real data server and the production-server stand-in over HTTP: the
// production order sent and written to a file, refusals and transport failures, the result read from
// the stand-in and from files into treatments, plantings, wells and statuses, the faults a result may
// carry, an SQL error between plates, and closing while a post runs.
#include "genotyping/UGenoScreenFixture.h"

#include "chipper/UXGenotipagemChipper.h"
#include "chipper/screens/UChipperScreens.h"
#include "chipper/screens/UFAPI_ServersSel.h"
#include "chipper/screens/UFGenotipagemChipper.h"
#include "chipper/screens/UFTAVRIN_LOG.h"
#include "frames/UXCallEdit.h"
#include "frames/UXComboBox.h"
#include "frames/UXSQLGrid.h"
#include "genotyping/UXProjectChain.h"
#include "shell/UXFrameClasses.h"
#include "shell/UXUserRights.h"
#include "support/UProdServerProcess.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const int64_t kBag = 202400000001; // bags kBag, kBag + 1, kBag + 2

class ChipperWorkflow : public GenoScreenTest {
protected:
    static ProdServerProcess& S() {
        static ProdServerProcess server({"--seeds-per-bag", "2"});
        return server;
    }

    void SetUp() override {
        GenoScreenTest::SetUp();
        // Nothing is seeded when the base fixture skipped or failed the test.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(S().Admin("reset").value("success", false));
        S().Admin("plates", {{"production_order_sequence", 1},
                             {"plate_names", {"PRJ001", "PRJ002"}},
                             {"rows", 2},
                             {"cols", 3}});
        RegisterChipperScreens();
        // A 2 x 3 template: five treatment wells and the control B3.
        Exec("INSERT INTO gabarito (id, nome, nlinha, ncoluna, qte_placa, id_cultura) VALUES (20, 'P6', 2, "
             "3, 1, "
             "1)");
        Exec("INSERT INTO gabarito_item (id_gabarito, placa, seq_coleta, linha, coluna, poco, amostra, "
             "info_controle) VALUES (20, 1, 1, 1, 1, 'A1', 'T', NULL), (20, 1, 2, 2, 1, 'B1', 'T', NULL), "
             "(20, 1, 3, 1, 2, 'A2', 'T', NULL), (20, 1, 4, 2, 2, 'B2', 'T', NULL), (20, 1, 5, 1, 3, 'A3', "
             "'T', "
             "NULL), (20, 1, 6, 2, 3, 'B3', 'C', 'C1')");
        // Status 2 and status_prod 0 are the state before any order is sent. The tests read them
        // back through Statuses as 2,0, then 3,1 after an order and 5,5 after a finished result.
        Exec("INSERT INTO genotipagem (id, projeto_codigo, tipo_coleta, status, status_prod, tipo_amostra, "
             "total_placa, sequencia_inicial, digito_placa, id_gabarito, id_cultura, id_safra, id_convenio) "
             "VALUES (1, 'PRJ', 'C', 2, 0, 1, 2, 1, 3, 20, 1, 1, 1)");
        Exec("INSERT INTO genotip_placa (id_genotipagem, id_placa, status, nome) VALUES (1, 1, 0, 'PRJ001'), "
             "(1, 2, 0, 'PRJ002')");
        // Builds the value list for all six wells of each of the two plates, joined with commas.
        std::string wells;
        for (int p = 1; p <= 2; ++p)
            for (const char* w : {"A1", "B1", "A2", "B2", "A3", "B3"})
                wells += std::string(wells.empty() ? "" : ", ") + "(1, " + std::to_string(p) + ", 1, '" + w +
                         "', 0)";
        Exec("INSERT INTO genotip_placa_poco (id_genotipagem, id_placa, placa, poco, status_poco) VALUES " +
             wells);
        // The bags go in out of number order, and collection order puts kBag + 2 first; the sent
        // order must list them in that collection order.
        Exec("INSERT INTO tratamento_chipper (id_genotipagem, ncc, nc, ordem_coleta, linhagem) VALUES (1, " +
             std::to_string(kBag + 2) + ", 3, 1, 'LIN C'), (1, " + std::to_string(kBag) +
             ", 1, 2, 'LIN A'), (1, " + std::to_string(kBag + 1) + ", 2, 3, 'LIN B')");
        Exec("INSERT INTO api_modelo (id, nome) VALUES (1, 'TAVRIN')");
        Exec("INSERT INTO api_servers (id, nome, endereco, id_api_modelo, status, prefix_token, sufix_token) "
             "VALUES (1, 'STAND-IN', '" +
             S().BaseURL() + "', 1, 1, '" + ProdServerProcess::Prefix + "', '" + ProdServerProcess::Suffix +
             "')");
        UserRights().AddScreenRights("LGENOTIPAGEM", "PRO;INC;ALT;CON;EXC;GPC");
        std::string tmpl = (fs::temp_directory_path() / "sv-chipper-XXXXXX").string();
        // mkdtemp writes the unique name into tmpl's own buffer, so tmpl is copied into dir only
        // after it succeeds.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        GenoScreenTest::TearDown();
        std::error_code ec;
        // dir stays empty when SetUp returned before creating it.
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }

    TFGenotipagemChipper* Open() {
        // The screen's parameters are set right after construction, and the wait lasts until it
        // has loaded and has no pending waits. EXPECT is used rather than ASSERT because ASSERT
        // macros only work in functions returning void.
        auto* f = new TFGenotipagemChipper(panel);
        f->Params().ValueOf("id").SetInteger(1);
        f->Params().ValueOf("id_cultura").SetInteger(1);
        f->Params().ValueOf("id_safra").SetInteger(1);
        f->Params().ValueOf("id_convenio").SetInteger(1);
        EXPECT_TRUE(WaitFor([f] { return f->Loaded() && f->WaitCount() == 0; }));
        return f;
    }
    // Clicks the confirm button with the answers given and waits until the screen is usable again.
    void Confirm(TFGenotipagemChipper* f, std::vector<TXMsgDlgBtn> answers = {}) {
        // Clearing first leaves in Shown only what this click shows, and the queued answers are
        // used in order by the questions the screen asks.
        dialogs.Clear();
        for (auto a : answers)
            dialogs.PushAnswer(a);
        QTest::mouseClick(f->BConfirm(), Qt::LeftButton);
        // On a timeout, Shown is printed to tell where the screen stopped.
        ASSERT_TRUE(WaitFor([&] { return !f->Work().Running() && f->WaitCount() == 0; }, 60000)) << Shown();
    }
    std::string Statuses() { return Rows("SELECT status, status_prod FROM genotipagem WHERE id = 1"); }
    // A second session tries to take the project's SMF_PRJ semaphore; an acquired: reply means the
    // screen has let it go.
    bool OtherAcquires() {
        auto c = Connect();
        auto s = OpenSession(*c);
        s->gui.SemaphoreAcquire("SMF_PRJ", "", "1", false, false);
        // rfind with position 0 is a prefix test.
        return s->WaitLine({"acquired:", "inuse:"}).rfind("acquired:", 0) == 0;
    }
    // Builds one production_plate_position entry: subject_id carries the bag number as text and
    // counter_per_package the seed's index within its bag.
    static json Position(const char* mp, const char* smt, const char* well, int64_t bag, int64_t counter) {
        return json{{"situation", 1},
                    {"micro_plate_id", mp},
                    {"plate_id", smt},
                    {"well", well},
                    {"subject_id", std::to_string(bag)},
                    {"counter_per_package", counter}};
    }
    std::string ResultFile(const std::vector<json>& positions) {
        const std::string path = (fs::path(dir) / "resultado.json").string();
        std::ofstream(path) << json{{"success", true},
                                    {"reason", ""},
                                    {"data",
                                     {{"production_order_sequence", 1},
                                      {"production_order_status", "FINISHED_OK"},
                                      {"production_plate_position", positions}}}}
                                   .dump();
        return path;
    }
    // Operation 12 in file mode on an opened screen.
    void ReadFile(TFGenotipagemChipper* f, const std::string& path, std::vector<TXMsgDlgBtn> answers = {}) {
        // Index 1 of the production operations is the result, operation 12. Checking file mode
        // changes the caption to the import one.
        f->COperacao()->setCurrentIndex(1);
        f->CKFile()->setChecked(true);
        EXPECT_EQ(f->BConfirm()->text(), QStringLiteral("Imp.Prod.RESULT"));
        dialogs.Clear();
        dialogs.PushPath(path);
        f->BFile()->click();
        // The chosen path is kept unchanged for the result, unlike the order file, whose name is
        // replaced.
        ASSERT_EQ(f->Work().Record.DBFile, path);
        Confirm(f, answers);
    }

    std::string dir;
};

TEST_F(ChipperWorkflow, OrderSentThenResultReadOnTheSameScreen) {
    // Another active server comes first by name, so the stand-in is picked through the lookup.
    Exec("INSERT INTO api_servers (id, nome, endereco, id_api_modelo, status) VALUES (2, 'ANTIGO', "
         "'http://127.0.0.1:9', 1, 0), (3, 'AUXILIAR', 'http://127.0.0.1:9', 1, 1)");
    // Server 2 is inactive, so AUXILIAR (3), the first active server by name, is filled in when
    // the screen opens.
    TFGenotipagemChipper* f = Open();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Chipper"));
    EXPECT_NE(FindFrameClass("TFGenotipagemChipper"), nullptr)
        << "the project list's \"Chipper\" button opens it";
    EXPECT_FALSE(f->FilePanel()->isVisible()) << "the file panel is for ADM users";
    EXPECT_EQ(f->EServer()->text(), QStringLiteral("3"));
    EXPECT_EQ(f->LServerName()->text(), QStringLiteral("AUXILIAR"));

    // An inactive server typed in is refused on leaving the edit.
    f->EServer()->setFocus(Qt::OtherFocusReason);
    f->EServer()->setText(QStringLiteral("2"));
    dialogs.Clear();
    QTest::keyClick(f->EServer(), Qt::Key_Tab);
    // Leaving the edit with Tab runs the check. The name label shows the typed server while focus
    // stays in the edit.
    ASSERT_TRUE(WaitFor([&] { return !Shown().empty(); }, 20000));
    EXPECT_EQ(Shown(), "Selecione um Servidor API ativo.");
    EXPECT_EQ(f->LServerName()->text(), QStringLiteral("ANTIGO"));
    EXPECT_TRUE(f->EServer()->hasFocus());

    // F9 lists only the active servers; the stand-in is picked and selected.
    QTest::keyClick(f->EServer(), Qt::Key_F9);
    TFAPI_ServersSel* servers = nullptr;
    // Waits until the selector has opened as a child of the screen and its query has fetched every
    // record.
    ASSERT_TRUE(WaitFor(
        [&] {
            for (TFXFrame* child : f->Children())
                if ((servers = dynamic_cast<TFAPI_ServersSel*>(child)))
                    return servers->SearchDenyCount() == 0 && servers->SG->SQL() &&
                           servers->SG->SQL()->Records().Complete;
            return false;
        },
        20000))
        << Shown();
    // The status filter is locked, and of the three servers only the two active ones are listed,
    // AUXILIAR first.
    EXPECT_FALSE(servers->CBStatus->isEnabled());
    ASSERT_EQ(servers->SG->SQL()->RecordCount(), 2);
    EXPECT_EQ(servers->SG->SQL()->FieldValueAt(0, "nome").AsString(), "AUXILIAR");
    QWidget* surface = servers->SG->Surface();
    surface->setFocus(Qt::OtherFocusReason);
    // Ctrl+Home then Down moves to the second row.
    QTest::keyClick(surface, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(surface, Qt::Key_Down);
    ASSERT_EQ(servers->SG->SQL()->FieldValueAt(servers->SG->ItemIndex(), "nome").AsString(), "STAND-IN");
    QTest::mouseClick(servers->BSelect, Qt::LeftButton);
    // Selecting closes the child, and the record's server status reads 1.
    ASSERT_TRUE(
        WaitFor([&] { return f->Children().empty() && f->Work().Record.StatusApiServer == 1; }, 20000));
    EXPECT_EQ(f->EServer()->text(), QStringLiteral("1"));
    EXPECT_EQ(f->LServerName()->text(), QStringLiteral("STAND-IN"));
    // The production equipment offers two operations, and confirming sends an order.
    EXPECT_EQ(f->COperacao()->count(), 2);
    EXPECT_EQ(f->BConfirm()->text(), QStringLiteral("&Transmitir"));
    // The selector's equipment offers its three operations.
    f->CInfo()->setCurrentIndex(1);
    EXPECT_EQ(f->COperacao()->count(), 3);
    EXPECT_EQ(f->Work().Operation(), 21);
    f->CInfo()->setCurrentIndex(0);

    // On the first send the order is created, the statuses move to 3,1, and one log row of
    // operation 1 holds the create URL.
    Confirm(f);
    EXPECT_EQ(Shown(), "Ordem de Produção criado com sucesso no Servidor Tavrin (Maq. A/B).");
    EXPECT_EQ(Statuses(), "3,1");
    EXPECT_EQ(Rows("SELECT operation, fullpath FROM log_api_json"),
              "1," + S().BaseURL() + "/production_order/create");
    const json sent = json::parse(S().Log().back()["request"].get<std::string>());
    EXPECT_EQ(sent["seed_bag_number_list"],
              json({std::to_string(kBag + 2), std::to_string(kBag), std::to_string(kBag + 1)}))
        << "bags in their collection order";
    // The control well B3 goes out with its info_controle C1 after controlposition.
    EXPECT_EQ(sent["control_list"],
              json::parse(R"([{"well_position":"B3","well_control":"controlpositionC1"}])"));
    EXPECT_EQ(sent["plate_type"], 6);
    EXPECT_EQ(sent["production_type"], "PACKAGE");

    // Sending again asks first; "No" sends nothing.
    const size_t posts = S().Log().size();
    // Answering No to the resend question leaves the request count unchanged.
    Confirm(f, {mbNo});
    EXPECT_EQ(
        Shown(),
        "A Ordem de Produção já foi TRANSMITIDO para o servidor API/REST TAVRIN.\r\nReenviar novamente?");
    EXPECT_EQ(S().Log().size(), posts);

    // The result while the machines have not started: only its log row.
    f->COperacao()->setCurrentIndex(1);
    Confirm(f);
    EXPECT_EQ(Shown(),
              "O Projeto ainda não iniciou a Amostragem das Sementes (Máquina A/B) (Status [CREATED]).");
    EXPECT_EQ(Statuses(), "3,1") << "the record follows the screen's own commits";
    EXPECT_EQ(Rows("SELECT count(*) FROM log_api_json WHERE operation = 2"), "1");

    S().Admin("status", {{"production_order_sequence", 1}, {"status", "FINISHED_OK"}});
    Confirm(f);
    EXPECT_EQ(
        Shown(),
        "Resumo de Placas Coletadas (Maq. A/B):\r\nMicroPlacas Importadas: 2\r\nMicroPlacas NÃO "
        "ENCONTADAS: 0\r\nMicroPlacas Importadas Anteriormente: 0\r\nTotal de MicroPlacas Recebidas: 2");
    EXPECT_EQ(Statuses(), "5,5");
    // Here each treatment's ncc is the bag's nc from tratamento_chipper times 100000 plus the seed
    // counter. kBag has nc 1, so its two seeds become 100001 and 100002, while tratamento.nc keeps
    // the bag number.
    EXPECT_EQ(Rows("SELECT ncc, nc, rep, ordem_coleta, linhagem FROM tratamento ORDER BY ncc"),
              "100001,202400000001,1,1,LIN A;100002,202400000001,2,1,LIN A;"
              "200001,202400000002,1,1,LIN B;200002,202400000002,2,1,LIN B;"
              "300001,202400000003,1,1,LIN C;300002,202400000003,2,1,LIN C");
    EXPECT_EQ(Rows("SELECT count(*) FROM plantio WHERE origem_plantio = 'PLANTIO_CHIPPER_TAVRIN' AND "
                   "nc_plantio = ncc "
                   "AND user_plantio = 7 AND id_lote = 1 AND id_slote = 1"),
              "6");
    // Seeds follow the bags' collection order (kBag + 2, kBag, kBag + 1) into wells in the
    // template's collection order A1, B1, A2, B2, A3, skipping control B3, then into A1 of plate
    // 2. The rows here are sorted by well name.
    EXPECT_EQ(
        Rows(
            "SELECT id_placa, poco, ncc, origem_coleta, user_coleta FROM genotip_placa_poco WHERE ncc IS NOT "
            "NULL ORDER BY id_placa, poco"),
        "1,A1,300001,COLETA_CHIPPER_TAVRIN,7;1,A2,100001,COLETA_CHIPPER_TAVRIN,7;"
        "1,A3,200001,COLETA_CHIPPER_TAVRIN,7;1,B1,300002,COLETA_CHIPPER_TAVRIN,7;"
        "1,B2,100002,COLETA_CHIPPER_TAVRIN,7;2,A1,200002,COLETA_CHIPPER_TAVRIN,7");
    EXPECT_EQ(Rows("SELECT id_placa, placa_smt FROM genotip_placa_chipper ORDER BY id_placa"),
              "1,SMT000001001;2,SMT000001002");
    // Both plates are marked 2, and the only lot is one named LOTE_CHIPPER.
    EXPECT_EQ(Rows("SELECT status FROM genotip_placa ORDER BY id_placa"), "2;2");
    EXPECT_EQ(Rows("SELECT nome FROM lote_plantio"), "LOTE_CHIPPER");
    // The notes of every plate lie over the screen.
    EXPECT_TRUE(f->MLog()->isVisible());
    EXPECT_NE(f->MLog()->toPlainText().indexOf(
                  QStringLiteral("INSERT;MICROPLACA[PRJ002]; [1] Tratatamentos Coletados.")),
              -1)
        << f->MLog()->toPlainText().toStdString();
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_FALSE(f->MLog()->isVisible());

    // Read again: asked first, then every plate was processed before; nothing written twice.
    Confirm(f, {mbYes});
    // Shown joins successive messages with a bar: first the question, answered Yes, then a summary
    // counting both plates as imported before.
    EXPECT_EQ(
        Shown(),
        "O Projeto já está com status de FINALIZADO.\r\nRequisitar os dados novamente?|"
        "Resumo de Placas Coletadas (Maq. A/B):\r\nMicroPlacas Importadas: 0\r\nMicroPlacas NÃO "
        "ENCONTADAS: 0\r\nMicroPlacas Importadas Anteriormente: 2\r\nTotal de MicroPlacas Recebidas: 2");
    EXPECT_EQ(Rows("SELECT count(*) FROM tratamento"), "6");
    EXPECT_NE(f->MLog()->toPlainText().indexOf(
                  QString::fromUtf8("ALERTA; MICROPLACA [PRJ001] JÁ PROCESSADO NO SISTEMA.")),
              -1);
    // The semaphore is released after a full import.
    EXPECT_TRUE(OtherAcquires()) << "the semaphore is free";
}

TEST_F(ChipperWorkflow, OrderWrittenToAFileAndARefusedOrder) {
    // ADM rights show the file panel, where file mode writes the order instead of posting it.
    UserRights().AddScreenRights("LGENOTIPAGEM", "ADM");
    TFGenotipagemChipper* f = Open();
    ASSERT_TRUE(f->FilePanel()->isVisible());
    f->CKFile()->setChecked(true);
    EXPECT_EQ(f->BConfirm()->text(), QStringLiteral("Exp.Prod.CREATE"));
    // No file yet: refused before anything is locked.
    Confirm(f);
    EXPECT_EQ(Shown(), "Informe o nome do arquivo.");
    // The folder name has lower case and an accented letter, which must survive while only the
    // file name is upper-cased.
    fs::create_directories(fs::path(dir) / "minúsculas");
    dialogs.Clear();
    dialogs.PushPath((fs::path(dir) / "minúsculas" / "ordem.txt").string());
    f->BFile()->click();
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Kind, TXScriptedDialogs::dkSave);
    // ordem.txt becomes ORDEM.JSON in the same folder.
    const std::string path = (fs::path(dir) / "minúsculas" / "ORDEM.JSON").string();
    EXPECT_EQ(f->Work().Record.DBFile, path) << "only the file's own name is upper-cased";
    Confirm(f);
    EXPECT_EQ(Shown(), "Arquivo Gerado com Sucesso.");
    const json order = json::parse(std::ifstream(path));
    EXPECT_EQ(order["production_order_sequence"], 1);
    EXPECT_EQ(order["seed_bag_number_list"].size(), 3u);
    EXPECT_EQ(Statuses(), "3,1");
    // The log row's fullpath is the file, and json_retorno stays NULL because no server replied.
    EXPECT_EQ(Rows("SELECT fullpath, json_retorno IS NULL FROM log_api_json"), path + ",1");
    EXPECT_TRUE(S().Log().empty()) << "nothing was posted";

    // A refused order keeps only its log row; the statuses stay.
    Exec("UPDATE genotipagem SET status = 2, status_prod = 0 WHERE id = 1");
    // A fresh screen starts from the statuses the direct update set.
    delete f;
    f = Open();
    S().Script("/production_order/create", {{"kind", "refuse"}, {"reason", "Projeto recusado"}});
    Confirm(f);
    EXPECT_NE(Shown().find("Erro ao CRIAR Production_Order no Servidor (A/B - Tavrin):\r\nErro: "),
              std::string::npos)
        << Shown();
    EXPECT_NE(Shown().find("Projeto recusado"), std::string::npos) << Shown();
    EXPECT_EQ(Statuses(), "2,0");
    // The refusal still adds a log row, making two in all.
    EXPECT_EQ(Rows("SELECT count(*) FROM log_api_json"), "2");
    EXPECT_TRUE(f->BConfirm()->isEnabled());

    // A token the server does not accept is a refusal too.
    Exec("UPDATE api_servers SET prefix_token = 'outro' WHERE id = 1");
    Confirm(f);
    EXPECT_NE(Shown().find("Erro ao CRIAR Production_Order"), std::string::npos) << Shown();
    EXPECT_EQ(Statuses(), "2,0");
    EXPECT_EQ(Rows("SELECT count(*) FROM log_api_json"), "3");

    // A project another session holds: nothing is sent.
    Exec("UPDATE api_servers SET prefix_token = '" + std::string(ProdServerProcess::Prefix) +
         "' WHERE id = 1");
    auto c = Connect();
    auto other = OpenSession(*c);
    // The other session keeps the semaphore for the rest of the test.
    other->gui.SemaphoreAcquire("SMF_PRJ", "", "1", false, false);
    ASSERT_EQ(other->WaitLine({"acquired:", "inuse:"}).rfind("acquired:", 0), 0u);
    const size_t posts = S().Log().size();
    Confirm(f);
    EXPECT_EQ(Shown(),
              "Outra sessão acessando este Projeto da Genotipagem.\r\nAguarde alguns segundos e execute a "
              "operação novamente.");
    EXPECT_EQ(S().Log().size(), posts);
    EXPECT_EQ(Statuses(), "2,0");
}

// Asking for a result the stand-in never received an order for: "No" ends before anything is locked or
// asked of the server, "Yes" asks anyway and the server's refusal is logged and shown.
TEST_F(ChipperWorkflow, ResultWithoutAnOrderAsksFirst) {
    TFGenotipagemChipper* f = Open();
    f->COperacao()->setCurrentIndex(1);
    EXPECT_EQ(f->Work().Operation(), 12);
    const std::string question =
        "O Projeto não tem Ordem de Produção criado no Servidor API/REST TAVRIN.\r\nRequisitar resultado "
        "mesmo assim?";
    struct {
        TXMsgDlgBtn answer;
        size_t posts;
        const char* logRows;
        const char* shownAfter;
    } const cases[] = {
        {mbNo, 0, "0", ""},
        {mbYes, 1, "1",
         "|Retorno do Servidor Tavrin (PRODUCTION_RESULT): \r\nOrdem de Produção [1] não encontrada."}};
    // The same screen runs both cases in turn, so each case also shows that the previous one left
    // the screen usable and the semaphore free.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer == mbYes ? "Yes" : "No");
        Confirm(f, {c.answer});
        EXPECT_EQ(Shown(), question + c.shownAfter);
        EXPECT_EQ(S().Log().size(), c.posts);
        if (c.posts > 0) {
            EXPECT_EQ(S().Log().back()["path"], "/production_order/results") << S().Log().back().dump();
        }
        EXPECT_EQ(Rows("SELECT count(*) FROM log_api_json WHERE operation = 2"), c.logRows);
        EXPECT_EQ(Statuses(), "2,0");
        EXPECT_EQ(Rows("SELECT count(*) FROM tratamento"), "0");
        EXPECT_TRUE(f->BConfirm()->isEnabled());
        EXPECT_TRUE(OtherAcquires()) << "the semaphore is free";
    }
}

// An order file that cannot be written: the failure is shown, nothing is logged or marked as sent, no
// partial file is left, and the next write to a good folder goes through.
TEST_F(ChipperWorkflow, OrderFileThatCannotBeWritten) {
    UserRights().AddScreenRights("LGENOTIPAGEM", "ADM");
    TFGenotipagemChipper* f = Open();
    f->CKFile()->setChecked(true);
    ASSERT_EQ(f->BConfirm()->text(), QStringLiteral("Exp.Prod.CREATE"));
    const fs::path taken = fs::path(dir) / "ocupado";
    fs::create_directories(taken / "ORDEM.JSON"); // the file's name is held by a folder
    const fs::path missing = fs::path(dir) / "inexistente";
    struct {
        const char* name;
        fs::path folder;
    } const cases[] = {{"a folder that does not exist", missing}, {"a name held by a folder", taken}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        dialogs.PushPath((c.folder / "ordem.json").string());
        f->BFile()->click();
        const std::string path = (c.folder / "ORDEM.JSON").string();
        ASSERT_EQ(f->Work().Record.DBFile, path);
        Confirm(f);
        // The failure message names the path and the phase. Nothing is logged, posted or marked as
        // sent.
        EXPECT_EQ(Shown(),
                  "Falha ao salvar/gravar arquivo [" + path + "].\r\n(PRODC_Fase_5_Production_Create)");
        EXPECT_EQ(Statuses(), "2,0");
        EXPECT_EQ(Rows("SELECT count(*) FROM log_api_json"), "0");
        EXPECT_TRUE(S().Log().empty()) << "nothing was posted";
        EXPECT_TRUE(f->BConfirm()->isEnabled());
        EXPECT_TRUE(OtherAcquires()) << "the semaphore is free";
    }
    // Writing did not create the missing folder.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(std::distance(fs::directory_iterator(taken), fs::directory_iterator()), 1)
        << "no temporary file left beside it";

    // After both failures, a write into the temporary folder itself succeeds, moving the statuses
    // to 3,1 with one log row.
    dialogs.Clear();
    dialogs.PushPath((fs::path(dir) / "ordem.json").string());
    f->BFile()->click();
    Confirm(f);
    EXPECT_EQ(Shown(), "Arquivo Gerado com Sucesso.");
    EXPECT_EQ(Statuses(), "3,1");
    EXPECT_EQ(Rows("SELECT count(*) FROM log_api_json"), "1");
}

TEST_F(ChipperWorkflow, TransportFailuresLeaveTheScreenUsable) {
    TFGenotipagemChipper* f = Open();
    // A 500 ms total timeout makes the 3000 ms delay case end as a transport failure, shown with
    // the phase name.
    f->Work().Order.Comm.TotalTimeoutMs = 500;
    struct {
        json script;
        const char* shown;
    } const cases[] = {{{{"kind", "http_status"}, {"status", 500}}, "HTTP 500"},
                       {{{"kind", "not_json"}}, "não é JSON"},
                       {{{"kind", "delay"}, {"delay_ms", 3000}}, "(PRODC_Fase_5_Production_Create)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.dump());
        // Each case scripts the next create reply. Unlike a refusal, none of these leaves a log
        // row.
        S().Script("/production_order/create", c.script);
        Confirm(f);
        EXPECT_NE(Shown().find(c.shown), std::string::npos) << Shown();
        EXPECT_EQ(Statuses(), "2,0");
        EXPECT_EQ(Rows("SELECT count(*) FROM log_api_json"), "0");
        EXPECT_TRUE(f->BConfirm()->isEnabled());
        EXPECT_TRUE(OtherAcquires());
    }
}

TEST_F(ChipperWorkflow, ResultFileFaults) {
    UserRights().AddScreenRights("LGENOTIPAGEM", "ADM");
    // Starts as if the order had been sent, so the result can be read from files.
    Exec("UPDATE genotipagem SET status = 3, status_prod = 1 WHERE id = 1");
    // An existing lot whose sub-lot 1 is missing; the import creates it.
    Exec("INSERT INTO lote_plantio (id_genotipagem, id_lote, nome, rela_inicial, rela_final) VALUES (1, 1, "
         "'LOTE CHIPPER', 1, 999999999999)");
    TFGenotipagemChipper* f = Open();

    // A counter too big for its column: the notes, nothing written but the log row.
    ReadFile(f, ResultFile({Position("PRJ001", "SMT1", "A1", kBag, 100000)}));
    EXPECT_EQ(Shown(), "Encontrado Inconsistência nos dados recebidos do Servidor Tavrin.");
    EXPECT_TRUE(f->MLog()->isVisible());
    EXPECT_TRUE(f->MLog()->toPlainText().startsWith(QStringLiteral("Log de Erro nos dados recebidos:")));
    // While the notes are open the confirm button is disabled, and Escape gives it back.
    EXPECT_FALSE(f->BConfirm()->isEnabled());
    EXPECT_EQ(Rows("SELECT count(*) FROM tratamento"), "0");
    // Reading from a file logs operation 2 with no request body.
    EXPECT_EQ(Rows("SELECT operation, json_envio IS NULL FROM log_api_json"), "2,1");
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_TRUE(f->BConfirm()->isEnabled());

    // A well the plate does not hold as a treatment well (B3 is the control): that plate is not written.
    ReadFile(f,
             ResultFile({Position("PRJ001", "SMT1", "A1", kBag, 1), Position("PRJ001", "SMT1", "B3", kBag, 2),
                         Position("PRJ002", "SMT2", "A1", kBag + 1, 1),
                         Position("PRJ009", "SMT9", "A1", kBag + 2, 1)}));
    // PRJ001 reports seeds in A1 and in control B3, PRJ002 one seed in A1, and PRJ009 is not a
    // plate of the project. Of 3 plates received only PRJ002 is imported, and the other two count
    // as not found.
    EXPECT_EQ(
        Shown(),
        "Resumo de Placas Coletadas (Maq. A/B):\r\nMicroPlacas Importadas: 1\r\nMicroPlacas NÃO "
        "ENCONTADAS: 2\r\nMicroPlacas Importadas Anteriormente: 0\r\nTotal de MicroPlacas Recebidas: 3");
    // Plate 2's A1 gets 200001, because bag kBag + 1 has nc 2 and this is its seed 1.
    EXPECT_EQ(Rows("SELECT id_placa, poco, ncc FROM genotip_placa_poco WHERE ncc IS NOT NULL"),
              "2,A1,200001");
    EXPECT_EQ(Rows("SELECT status FROM genotip_placa ORDER BY id_placa"), "0;2");
    EXPECT_EQ(Rows("SELECT count(*) FROM slote_plantio WHERE id_lote = 1 AND id_slote = 1"), "1")
        << "the missing sub-lot is created beside the transfer's lot";
    EXPECT_NE(
        f->MLog()->toPlainText().indexOf(QString::fromUtf8("POÇO [B3] NÃO É POÇO DE TRATAMENTO DA PLACA")),
        -1);
    EXPECT_NE(f->MLog()->toPlainText().indexOf(QString::fromUtf8("MICROPLACA RETORNADO [PRJ009] NÃO CONSTA")),
              -1);
    // The project still moves to 5,5 although one plate was rejected.
    EXPECT_EQ(Statuses(), "5,5");
}

TEST_F(ChipperWorkflow, AnSQLErrorBetweenPlatesKeepsTheCommittedPlates) {
    UserRights().AddScreenRights("LGENOTIPAGEM", "ADM");
    Exec("UPDATE genotipagem SET status = 3, status_prod = 1 WHERE id = 1");
    // Each engine gets its own trigger refusing inserts into genotip_placa_chipper for plate 2
    // only. PostgreSQL needs a function plus a trigger; SQLite uses WHEN and RAISE(ABORT).
    if (UsePostgres()) {
        Exec("CREATE OR REPLACE FUNCTION chipper_refuse() RETURNS trigger AS $$ BEGIN IF new.id_placa = 2 "
             "THEN "
             "RAISE EXCEPTION 'placa recusada'; END IF; RETURN new; END $$ LANGUAGE plpgsql");
        Exec("CREATE TRIGGER chipper_refuse BEFORE INSERT ON genotip_placa_chipper FOR EACH ROW EXECUTE "
             "FUNCTION "
             "chipper_refuse()");
    } else {
        Exec("CREATE TRIGGER chipper_refuse BEFORE INSERT ON genotip_placa_chipper WHEN new.id_placa = 2 "
             "BEGIN "
             "SELECT RAISE(ABORT, 'placa recusada'); END");
    }
    TFGenotipagemChipper* f = Open();
    const std::string file = ResultFile(
        {Position("PRJ001", "SMT1", "A1", kBag, 1), Position("PRJ002", "SMT2", "A1", kBag + 1, 1)});
    // Plate 1 is committed before plate 2 fails. The message reports the SQL error and one plate
    // written, plate 2's treatment is rolled back, the statuses stay 3,1, and the semaphore is
    // released.
    ReadFile(f, file);
    EXPECT_NE(Shown().find("sql error ins.placa.chipper:"), std::string::npos) << Shown();
    EXPECT_NE(Shown().find("Micro-Placas gravadas antes da interrupção: 1."), std::string::npos) << Shown();
    EXPECT_EQ(Rows("SELECT id_placa FROM genotip_placa_chipper"), "1");
    EXPECT_EQ(Rows("SELECT count(*) FROM tratamento"), "1") << "plate 2 rolled back";
    EXPECT_EQ(Rows("SELECT status FROM genotip_placa ORDER BY id_placa"), "2;0");
    EXPECT_EQ(Statuses(), "3,1");
    EXPECT_TRUE(OtherAcquires());
    EXPECT_TRUE(f->BConfirm()->isEnabled());

    // The rest is read again once the fault is gone.
    Exec("DROP TRIGGER chipper_refuse" + std::string(UsePostgres() ? " ON genotip_placa_chipper" : ""));
    // Reading the same file again imports plate 2 and counts plate 1 as imported before, after
    // which the project reaches 5,5.
    ReadFile(f, file);
    EXPECT_NE(Shown().find("MicroPlacas Importadas: 1\r\n"), std::string::npos) << Shown();
    EXPECT_NE(Shown().find("Importadas Anteriormente: 1\r\n"), std::string::npos) << Shown();
    EXPECT_EQ(Rows("SELECT id_placa FROM genotip_placa_chipper ORDER BY id_placa"), "1;2");
    EXPECT_EQ(Statuses(), "5,5");
}

// A seed already in TRATAMENTO (and planted) is neither inserted nor planted again; its well is recorded.
TEST_F(ChipperWorkflow, ASeedAlreadyPlantedIsNotPlantedAgain) {
    UserRights().AddScreenRights("LGENOTIPAGEM", "ADM");
    Exec("UPDATE genotipagem SET status = 3, status_prod = 1 WHERE id = 1");
    Exec("INSERT INTO lote_plantio (id_genotipagem, id_lote, nome, rela_inicial, rela_final) VALUES (1, 1, "
         "'L', 1, 9)");
    Exec("INSERT INTO slote_plantio (id_genotipagem, id_lote, id_slote, nome, qte_tratamento) VALUES (1, 1, "
         "1, 'S', 9)");
    // Seed 1 of kBag already has treatment 100001 and its planting, while the result's seed 2,
    // into B1, is new.
    Exec("INSERT INTO tratamento (id_genotipagem, ncc, nc, rep, ordem_coleta) VALUES (1, 100001, " +
         std::to_string(kBag) + ", 1, 1)");
    Exec("INSERT INTO plantio (id_genotipagem, id_lote, id_slote, ncc, origem_plantio, nc_plantio) VALUES "
         "(1, 1, 1, "
         "100001, 'PLANTIO_CHIPPER_TAVRIN', 100001)");
    TFGenotipagemChipper* f = Open();
    ReadFile(f, ResultFile(
                    {Position("PRJ001", "SMT1", "A1", kBag, 1), Position("PRJ001", "SMT1", "B1", kBag, 2)}));
    EXPECT_NE(Shown().find("MicroPlacas Importadas: 1\r\n"), std::string::npos) << Shown();
    // Both wells get their ncc, but only 100002 adds a treatment and a planting.
    EXPECT_EQ(Rows("SELECT ncc FROM tratamento ORDER BY ncc"), "100001;100002");
    EXPECT_EQ(Rows("SELECT ncc FROM plantio ORDER BY ncc"), "100001;100002");
    EXPECT_EQ(Rows("SELECT poco, ncc FROM genotip_placa_poco WHERE ncc IS NOT NULL ORDER BY poco"),
              "A1,100001;B1,100002");
}

// The screen refuses to close while its post runs; the program exiting ends the post at once.
TEST_F(ChipperWorkflow, ClosingDuringAPost) {
    TFGenotipagemChipper* f = Open();
    // The create reply is held back 8 s, longer than the test allows the post to last.
    S().Script("/production_order/create", {{"kind", "delay"}, {"delay_ms", 8000}});
    dialogs.Clear();
    QElapsedTimer clock;
    clock.start();
    bool refused = false;
    // QPointer turns null if the screen is deleted, so a close that destroyed it counts as not
    // refused.
    QPointer<TFGenotipagemChipper> alive(f);
    // polled from inside the post's own wait: the user closes the screen, then the program exits
    QTimer poll;
    poll.setInterval(20);
    // The post waits in a nested event loop where this timer keeps firing; it acts only once a
    // post is under way.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!f->Work().Order.Comm.Posting())
            return;
        poll.stop();
        f->BClose()->click();
        // The screen must survive the close click and report that it cannot close.
        refused = alive && !f->CanClose();
        // Asking the application to exit ends the post's wait without a reply.
        QCoreApplication::exit(0);
    });
    poll.start();
    QTest::mouseClick(f->BConfirm(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !f->Work().Running() && f->WaitCount() == 0; }, 20000)) << Shown();
    EXPECT_TRUE(refused);
    // Under 7 s shows that the post ended well before the 8 s delay.
    EXPECT_LT(clock.elapsed(), 7000) << "the post ended without its reply";
    EXPECT_NE(Shown().find("(PRODC_Fase_5_Production_Create)"), std::string::npos) << Shown();
    EXPECT_EQ(Statuses(), "2,0");
    // The exit request ends here: a loop of our own clears it.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_TRUE(OtherAcquires());
    // Once the post has ended the screen may close, and the semaphore was released.
    EXPECT_TRUE(f->CanClose());
}

// The selector's operations on the same screen: a selection with errors opens "Chipper - Log", a good one
// records envelopes, the merge orders go to the stand-in and their results set the merge status, and the
// production order still runs afterwards with the record and the chain's texts of its own.
TEST_F(ChipperWorkflow, SelectionImportedThenMergeOrdersSentAndRead) {
    // Gives wells A1 and A2 ncc 100001 on plate 1 and 100002 on plate 2.
    Exec("UPDATE genotip_placa_poco SET ncc = 100000 + id_placa WHERE poco IN ('A1', 'A2')");
    TFGenotipagemChipper* f = Open();
    // Index 1 of CInfo is the selector equipment, whose first operation, 21, imports a selection
    // file.
    f->CInfo()->setCurrentIndex(1);
    EXPECT_TRUE(f->FilePanel()->isVisible()) << "the selection file is for every user";
    EXPECT_FALSE(f->CKFile()->isVisible());
    EXPECT_EQ(f->BConfirm()->text(), QStringLiteral("&Importar"));
    const auto csv = [this](const std::vector<std::string>& lines) {
        const std::string path = (fs::path(dir) / "SELECAO.CSV").string();
        std::ofstream out(path, std::ios::binary);
        out << "SELECIONADO;AGRUPAMENTO;ID_ENVELOPE;LINHAGEM_ENVELOPE;PLACA_DNA;POCO_DNA;PROJETO\r\n";
        for (const auto& l : lines)
            out << l << "\r\n";
        return path;
    };
    const auto pick = [&](const std::string& path) {
        dialogs.Clear();
        dialogs.PushPath(path);
        QTest::mouseClick(f->BFile(), Qt::LeftButton);
        ASSERT_EQ(f->Work().Record.DBFile, path);
    };
    // Looks for the log window among the top-level widgets and their children, giving null when
    // none is open.
    const auto errorWindow = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* log = qobject_cast<TFTAVRIN_LOG*>(w) ? qobject_cast<TFTAVRIN_LOG*>(w)
                                                           : w->findChild<TFTAVRIN_LOG*>())
                return log;
        return static_cast<TFTAVRIN_LOG*>(nullptr);
    };

    pick(csv({"S;1;101;LIN A;PRJ001;A1;PRJ", "S;1;101;LIN A;PRJ001;A1;PRJ", "S;1;102;LIN B;PRJ002;B1;PRJ"}));
    Confirm(f);
    TFTAVRIN_LOG* log = errorWindow();
    ASSERT_NE(log, nullptr) << Shown();
    EXPECT_EQ(log->windowTitle(), QStringLiteral("Chipper - Log"));
    EXPECT_EQ(log->LLinhas->text(), QString::fromUtf8("Seleção com Erro: 1"));
    EXPECT_NE(log->MLog->toPlainText().indexOf(
                  QString::fromUtf8("3;Placa x Poço duplicado nas linhas [2] e [3].;")),
              -1)
        << log->MLog->toPlainText().toStdString();
    EXPECT_EQ(Rows("SELECT count(*) FROM genotip_pcte_chipper"), "0");
    // Waiting until the window is gone keeps the next lookup from finding it.
    log->Close(0, false);
    ASSERT_TRUE(WaitFor([&] { return errorWindow() == nullptr; }));

    // Envelope 101 spans two wells of group 1, and prj002/a1 matches plate PRJ002 well A1 without
    // case. Each envelope is recorded once, and every listed well points to its envelope.
    pick(csv({"S;1;101;LIN A;PRJ001;A1;PRJ", "S;1;101;LIN A;PRJ001;A2;PRJ", "S;2;102;LIN B;prj002;a1;PRJ"}));
    Confirm(f);
    EXPECT_EQ(Shown(), "Todos os envelopes foram importados com sucesso.");
    EXPECT_EQ(
        Rows("SELECT barcode_env, grupo, nome_pcte, status FROM genotip_pcte_chipper ORDER BY barcode_env"),
        "101,1,LIN A,0;102,2,LIN B,0");
    EXPECT_EQ(
        Rows("SELECT p.id_placa, p.poco, c.barcode_env FROM genotip_placa_poco p INNER JOIN "
             "genotip_pcte_chipper c ON (c.id_genotipagem = p.id_genotipagem AND c.id = p.id_pcte_chipper) "
             "ORDER BY p.id_placa, p.poco"),
        "1,A1,101;1,A2,101;2,A1,102");

    // Index 1 now sends merge orders, and Yes answers the screen's question. Each envelope gets
    // status 1, an output number and a log row of operation 3.
    f->COperacao()->setCurrentIndex(1);
    EXPECT_EQ(f->BConfirm()->text(), QStringLiteral("&Transmitir"));
    Confirm(f, {mbYes});
    EXPECT_EQ(Rows("SELECT barcode_env, status, saida_pcte FROM genotip_pcte_chipper ORDER BY barcode_env"),
              "101,1,1;102,1,2");
    EXPECT_EQ(Rows("SELECT count(*) FROM log_api_json WHERE operation = 3"), "2");
    EXPECT_TRUE(WaitFor([f] { return f->Work().Record.StatusMerge == 1; }))
        << "the record follows the commit";

    for (const char* barcode : {"101", "102"})
        S().Admin("status",
                  {{"merge_order_sequence",
                    std::stoll(Rows(std::string("SELECT id FROM genotip_pcte_chipper WHERE barcode_env = ") +
                                    barcode))},
                   {"status", "FINISHED_OK"},
                   {"pin", true}});
    // Index 2 reads the merge results: both envelopes go to 4 and the project's status_merge to 5.
    f->COperacao()->setCurrentIndex(2);
    Confirm(f, {mbYes});
    EXPECT_EQ(Rows("SELECT barcode_env, status FROM genotip_pcte_chipper ORDER BY barcode_env"),
              "101,4;102,4");
    EXPECT_EQ(Rows("SELECT status_merge FROM genotipagem WHERE id = 1"), "5");
    EXPECT_TRUE(WaitFor([f] { return f->Work().Record.StatusMerge == 5; }));

    // The production order after them: no stale merge status, the chain's own texts again.
    f->CInfo()->setCurrentIndex(0);
    // Back on the production equipment, the order is sent as in the first test.
    Confirm(f);
    EXPECT_EQ(Shown(), "Ordem de Produção criado com sucesso no Servidor Tavrin (Maq. A/B).");
    EXPECT_EQ(f->Work().Chain().AcquireWaitText, "Solicitando acesso exclusivo");
    EXPECT_TRUE(OtherAcquires());
}

// These static helpers take an operation and the file mode: 11 is the order, 12 the result and 21
// the selection import.
TEST(ChipperChoices, CaptionsFileNamesAndPaths) {
    EXPECT_EQ(TXGenotipagemChipper::ConfirmCaption(11, true), "Exp.Prod.CREATE");
    EXPECT_EQ(TXGenotipagemChipper::ConfirmCaption(12, true), "Imp.Prod.RESULT");
    EXPECT_EQ(TXGenotipagemChipper::ConfirmCaption(21, false), "&Importar");
    EXPECT_EQ(TXGenotipagemChipper::ConfirmCaption(12, false), "&Transmitir");
    EXPECT_TRUE(TXGenotipagemChipper::FilePanelVisible(21, false));
    EXPECT_FALSE(TXGenotipagemChipper::FileCheckVisible(21, true));
    // For operation 11 the path is trimmed and its file name replaced by ORDEM.JSON; for 12 it is
    // kept.
    EXPECT_EQ(TXGenotipagemChipper::ChosenFileName(11, " /tmp/a b/ordem.txt "), "/tmp/a b/ORDEM.JSON");
    EXPECT_EQ(TXGenotipagemChipper::ChosenFileName(12, "/tmp/x/res.json"), "/tmp/x/res.json");
    EXPECT_EQ(TXGenotipagemChipper::FileFilter(21), "Arquivo CSV (*.csv)|*.csv");
    // Worked size: the path is 1 + 300 + 11 = 312 characters and LogPath keeps 255 of them. The
    // last 10, from index 245, are ORDEM.JSON, so the path's end survives.
    const std::string longPath = "/" + std::string(300, 'd') + "/ORDEM.JSON";
    EXPECT_EQ(TXGenotipagemChipper::LogPath(longPath).size(), 255u);
    EXPECT_EQ(TXGenotipagemChipper::LogPath(longPath).substr(245), "ORDEM.JSON");
}

} // namespace
