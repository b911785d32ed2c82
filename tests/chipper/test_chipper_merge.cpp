// The selection import and the merge orders of a Chipper project against a real data server (SQLite,
// and PostgreSQL in the second run) and the production-server stand-in over HTTP, with scripted
// dialogs. The project's plates and wells are inserted by SQL as the production result leaves them.

#include "UChipperTest.h"
#include "chipper/merge/UXMergeOrderRun.h"
#include "chipper/merge/UXSelectionImport.h"
#include "dataserver/sessions/USessionFixture.h"
#include "foundation/UCp1252.h"
#include "foundation/UXText.h"
#include "genotyping/UXProjectChain.h"
#include "support/UAppSchema.h"
#include "support/UProdServerProcess.h"
#include "support/UWaitFor.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace {

// Header of the import file; here there is no merge-order column.
const std::string kHeader =
    "SELECIONADO;AGRUPAMENTO;ID_ENVELOPE;LINHAGEM_ENVELOPE;PLACA_DNA;POCO_DNA;PROJETO";

class MergeTest : public SessionsTest {
protected:
    // Schema is applied for the session's backend, then user 7, server 3 and project 10 with
    // plates 1 and 2 are inserted. The NULL ncc on plate 1 B1 is what the import later reports as
    // a well without a collected sample.
    void SetUp() override {
        SessionsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(ApplyAppSchema(*sess, UsePostgres()), "");
        Exec("INSERT INTO cultura (id, nome) VALUES (1, 'SOJA')");
        Exec("INSERT INTO pessoa (id, nome, usuario) VALUES (7, 'ANA SOUZA', 'S')");
        Exec("INSERT INTO usuario (id, codigo) VALUES (7, 'ANA')");
        Exec("INSERT INTO api_modelo (id, nome) VALUES (1, 'TAVRIN')");
        Exec("INSERT INTO api_servers (id, id_api_modelo, nome, endereco, status) VALUES (3, 1, 'MAQ', 'x', "
             "1)");
        Exec("INSERT INTO genotipagem (id, projeto_codigo, tipo_coleta, status, status_prod, id_cultura) "
             "VALUES "
             "(10, 'PRJ01', 'C', 5, 5, 1)");
        Exec("INSERT INTO genotip_placa (id_genotipagem, id_placa, status, nome) VALUES (10, 1, 2, "
             "'PRJ01001'), "
             "(10, 2, 2, 'PRJ01002')");
        // Plate 1: A1..A4 collected, B1 not; plate 2: A1..A4 collected.
        Exec(
            "INSERT INTO genotip_placa_poco (id_genotipagem, id_placa, placa, poco, status_poco, ncc) VALUES "
            "(10, 1, 1, 'A1', 0, 100001), (10, 1, 1, 'A2', 0, 100002), (10, 1, 1, 'A3', 0, 100003), "
            "(10, 1, 1, 'A4', 0, 100004), (10, 1, 1, 'B1', 0, NULL), (10, 2, 2, 'A1', 0, 200001), "
            "(10, 2, 2, 'A2', 0, 200002), (10, 2, 2, 'A3', 0, 200003), (10, 2, 2, 'A4', 0, 200004)");
        // The process id in the folder name keeps concurrent test processes from sharing files.
        dir = std::filesystem::temp_directory_path() / ("sv-merge-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);

        // One chain is shared by import and run. Its callbacks record each enable toggle and the
        // end result, which Go waits for.
        chain = std::make_unique<TXProjectChain>(sess->gui);
        chain->OnEnable = [this](bool on) { enables.push_back(on); };
        chain->OnEnd = [this](const TXChainResult& r) { ended = r; };
        import = std::make_unique<TXSelectionImport>(sess->gui, *chain);
        import->Wait = &wait;
        import->OnErrorWindow = [this](const std::string& text, int count) { errorWindow = Cp1252ToUtf8(text);
        errorCount = count;
    };
    // Both operations report progress to the same RecordingWait, which the progress checks read.
    run = std::make_unique<TXMergeOrderRun>(sess->gui, *chain);
    run->Wait = &wait;
    // Project 10, server 3 and user 7 are the rows inserted above. The token prefix and suffix
    // come from ProdServerProcess.
    context.ProjectId = 10;
    context.ProjectCode = "PRJ01";
    context.ServerId = 3;
    context.UserId = 7;
    context.PrefixToken = ProdServerProcess::Prefix;
    context.SufixToken = ProdServerProcess::Suffix;
} void TearDown() override {
    // The operations are destroyed before the chain they were built with, and the files are
    // removed before the base teardown.
    run.reset();
    import.reset();
    chain.reset();
    std::filesystem::remove_all(dir);
    SessionsTest::TearDown();
}

// A failing statement fails the test and prints the SQL. The ASSERT only returns from this helper,
// not from the test.
void Exec(const std::string& sql) {
    ASSERT_EQ(sess->Exec(sql), "") << sql;
}
// Row text in the form the expectations below show: fields split by commas, rows by semicolons,
// NULL as empty.
std::string Rows(const std::string& sql) {
    return Cp1252ToUtf8(sess->Rows(sql));
}

// Always writes SELECAO.CSV in the test folder, overwriting the previous file.
std::string WriteCsv(const std::vector<std::string>& lines) {
    const std::string path = (dir / "SELECAO.CSV").string();
    std::ofstream out(path, std::ios::binary);
    out << kHeader << "\r\n";
    for (const auto& l : lines)
        out << l << "\r\n";
    return path;
}
void Reset() {
    ended.reset();
    enables.clear();
    dialogs.Calls.clear(); // answers pushed for the run stay
    errorWindow.clear();
    // -1 marks that the error window never opened.
    errorCount = -1;
}
// Runs an operation; false when it ended before its chain started.
template <class F>
bool Go(F start) {
    Reset();
    if (!start())
        return false;
    // Waits up to 60 s for OnEnd; a time-out fails the test but still returns true.
    EXPECT_TRUE(WaitFor([&] { return ended.has_value(); }, 60000));
    return true;
}
bool Import(const std::vector<std::string>& lines) {
    context.DBFile = WriteCsv(lines);
    return Go([&] { return import->Run(context); });
}
bool Create() {
    return Go([&] { return run->Create(context); });
}
bool Result() {
    return Go([&] { return run->Result(context); });
}
// Dialog texts in call order joined by "|", e.g. "question|final message". Tests cut it at the
// separators.
std::string Shown() const {
    std::string all;
    for (const auto& c : dialogs.Calls)
        all += (all.empty() ? "" : "|") + Cp1252ToUtf8(c.Text);
    return all;
}
// A second session tries the project semaphore for id 10. True only when it is acquired, which
// shows the finished operation released it.
bool OtherAcquires() {
    auto c = Connect();
    auto s = OpenSession(*c);
    s->gui.SemaphoreAcquire("SMF_PRJ", "", "10", false, false);
    return s->WaitLine({"acquired:", "inuse:"}).rfind("acquired:", 0) == 0;
}
std::string Packages() {
    return Rows("SELECT barcode_env, grupo, nome_pcte, status, saida_pcte FROM genotip_pcte_chipper WHERE "
                "id_genotipagem = 10 ORDER BY barcode_env");
}
std::string Links() {
    return Rows(
        "SELECT p.id_placa, p.poco, c.barcode_env FROM genotip_placa_poco p LEFT OUTER JOIN "
        "genotip_pcte_chipper c ON (c.id_genotipagem = p.id_genotipagem AND c.id = p.id_pcte_chipper) "
        "WHERE p.id_genotipagem = 10 AND p.id_pcte_chipper IS NOT NULL ORDER BY p.id_placa, p.poco");
}
// Six envelopes of one seed each, the last with two.
const std::vector<std::string> kSix{"S;1;101;LIN A;PRJ01001;A1;PRJ01", "S;1;102;LIN B;PRJ01001;A2;PRJ01",
                                    "S;1;103;LIN C;PRJ01001;A3;PRJ01", "S;1;104;LIN D;PRJ01001;A4;PRJ01",
                                    "S;1;105;LIN E;PRJ01002;A1;PRJ01", "S;2;106;LIN F;PRJ01002;A2;PRJ01",
                                    "S;2;106;LIN F;PRJ01002;A3;PRJ01"};
// Package id recorded for an envelope barcode; server scripts match requests on it as the
// merge-order sequence.
int64_t PackageId(int barcode) {
    return sess->Count("SELECT id FROM genotip_pcte_chipper WHERE id_genotipagem = 10 AND barcode_env = " +
                       std::to_string(barcode));
}

TXScriptedDialogs dialogs;
TXDialogServiceScope scope{dialogs};
RecordingWait wait;
std::unique_ptr<TXProjectChain> chain;
std::unique_ptr<TXSelectionImport> import;
std::unique_ptr<TXMergeOrderRun> run;
TXChipperMergeContext context;
std::optional<TXChainResult> ended;
std::vector<bool> enables;
std::string errorWindow;
int errorCount = -1;
std::filesystem::path dir;
}; // namespace

// Progress lines are stored in CP1252, so the expected UTF-8 text is converted before searching.
bool HasLine(const std::vector<std::string>& lines, const std::string& utf8) {
    return std::find(lines.begin(), lines.end(), Utf8ToCp1252(utf8)) != lines.end();
}

// Lower-case "prj01001" and "a1" still match. Envelope 200 spans both plates, and the "N" row is
// skipped. A 12-digit group and barcode and a 30-letter lineage are stored whole. Three envelopes
// on two plates give the 003/003 and 002/002 counters.
TEST_F(MergeTest, ImportRecordsEachEnvelopeWithItsWellsAndASecondImportHasNothingToDo) {
    const std::vector<std::string> lines{
        "S;1;100;LIN-A;PRJ01001;A1;PRJ01",
        "S;1;100;LIN-A;prj01001;A2;PRJ01",
        "S;1;200;LIN-B;PRJ01001;A3;PRJ01",
        "S;1;200;LIN-B;PRJ01002;a1;PRJ01",
        "N;1;900;X;PRJ01002;A4;PRJ01",
        "S;123456789012;999999999999;LINHAGEM-C-COM-TRINTA-LETRAS-X;PRJ01002;A2;PRJ01",
        "S;123456789012;999999999999;LINHAGEM-C-COM-TRINTA-LETRAS-X;PRJ01002;A3;PRJ01"};
    ASSERT_TRUE(Import(lines));
    EXPECT_EQ(ended->End, ceSuccess) << ended->Message;
    EXPECT_EQ(Shown(), "Todos os envelopes foram importados com sucesso.");
    // Disabled at the start and enabled again at the end.
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    EXPECT_EQ(Packages(),
              "100,1,LIN-A,0,0;200,1,LIN-B,0,0;999999999999,123456789012,LINHAGEM-C-COM-TRINTA-LETRAS-X,0,0");
    // The file's "a1" and "prj01001" reach the stored well and plate.
    EXPECT_EQ(Links(), "1,A1,100;1,A2,100;1,A3,200;2,A1,200;2,A2,999999999999;2,A3,999999999999");
    EXPECT_TRUE(HasLine(wait.Progress, "Placas com Sementes Selecionadas (002/002)."));
    EXPECT_TRUE(HasLine(wait.Progress, "Envelopes com Sementes Selecionadas (003/003)."));
    EXPECT_TRUE(HasLine(wait.Progress, "Envelope (3/3)."));
    EXPECT_TRUE(OtherAcquires());

    // Same file again: no new rows, and the "already imported" message instead.
    ASSERT_TRUE(Import(lines));
    EXPECT_EQ(ended->End, ceSuccess);
    EXPECT_EQ(Shown(), "Todas as sementes selecionadas já foram importadas anteriormente.");
    EXPECT_EQ(Packages(),
              "100,1,LIN-A,0,0;200,1,LIN-B,0,0;999999999999,123456789012,LINHAGEM-C-COM-TRINTA-LETRAS-X,0,0");
}

TEST_F(MergeTest, ImportErrorsOpenTheErrorWindowAndWriteNothing) {
    // A file-level error never takes the project.
    EXPECT_FALSE(Import({"S;1;100;L;PRJ01001;A1;PRJ01", "S;1;100;L;PRJ01001;A1;PRJ01"}));
    EXPECT_EQ(errorWindow, "Linha_Arquivo;Erro;\r\n3;Placa x Poço duplicado nas linhas [2] e [3].;\r\n");
    EXPECT_EQ(errorCount, 1);

    // Database checks: a plate the project lacks, a well not collected, one the plate lacks.
    EXPECT_TRUE(Import({"S;1;100;L;PRJ01001;A1;PRJ01", "S;1;100;L;PRJ01009;A1;PRJ01",
                        "S;1;100;L;PRJ01001;B1;PRJ01", "S;1;100;L;PRJ01001;H9;PRJ01"}));
    EXPECT_EQ(ended->End, ceRefused);
    EXPECT_EQ(errorWindow, "Log/Erro de validação das sementes selecionadas.;\r\nLinha_Arquivo;Erro;\r\n"
                           "3;Placa x Poço não cadastrado no banco de dados.;\r\n"
                           "4;Placa x Poço não tem amostra coletada.;\r\n"
                           "5;Placa x Poço não cadastrado no banco de dados.;\r\n");
    EXPECT_EQ(errorCount, 4);
    EXPECT_EQ(Packages(), "");
    EXPECT_TRUE(OtherAcquires());

    // Envelopes already recorded: one sent, one of another group; a well linked to another envelope.
    Exec("INSERT INTO genotip_pcte_chipper (id_genotipagem, id, barcode_env, saida_pcte, nome_pcte, status, "
         "grupo) "
         "VALUES (10, 1, 500, 2, 'S', 1, 1), (10, 2, 600, 0, 'G', 0, 3), (10, 3, 700, 0, 'H', 0, 1)");
    Exec("UPDATE genotip_placa_poco SET id_pcte_chipper = 3 WHERE id_genotipagem = 10 AND id_placa = 2 AND "
         "poco = "
         "'A4'");
    EXPECT_TRUE(Import(
        {"S;1;500;S;PRJ01001;A1;PRJ01", "S;4;600;G;PRJ01001;A2;PRJ01", "S;1;800;I;PRJ01002;A4;PRJ01"}));
    EXPECT_EQ(
        errorWindow,
        "Log/Erro de validação das sementes selecionadas.;\r\nLinha_Arquivo;Erro;\r\n"
        "2;Dados do Envelope já foi transmitido para o Servidor.;\r\n"
        "3;[Agrupamento] x [ID_ENVELOPE] a importar difere dos dados gravados. Valor esperado para o "
        "[Agrupamento]: 3.;\r\n"
        "4;ID_Envelope e/ou Agrupamento não confere com os dados gravados no Banco de Dados [ID_ENVELOPE "
        "(700)/ Agrupamento(1)].;\r\n");
    // The refused import leaves 700's link as it was.
    EXPECT_EQ(Links(), "2,A4,700");
}

TEST_F(MergeTest, AnSQLErrorInsideAnEnvelopeKeepsTheEarlierOnesAndFreesTheProject) {
    // The trigger fails any update of plate 1 A3, which the second envelope (200) includes. Each
    // backend needs its own trigger syntax.
    if (UsePostgres()) {
        Exec("CREATE FUNCTION recusa() RETURNS trigger AS $$ BEGIN IF NEW.poco = 'A3' AND NEW.id_placa = 1 "
             "THEN "
             "RAISE EXCEPTION 'recusado'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
        Exec("CREATE TRIGGER recusa BEFORE UPDATE ON genotip_placa_poco FOR EACH ROW EXECUTE FUNCTION "
             "recusa()");
    } else {
        Exec("CREATE TRIGGER recusa BEFORE UPDATE ON genotip_placa_poco WHEN NEW.poco = 'A3' AND "
             "NEW.id_placa = 1 "
             "BEGIN SELECT RAISE(ABORT, 'recusado'); END");
    }
    const std::vector<std::string> lines{"S;1;100;L1;PRJ01001;A1;PRJ01", "S;1;200;L2;PRJ01002;A1;PRJ01",
                                         "S;1;200;L2;PRJ01001;A3;PRJ01", "S;1;300;L3;PRJ01002;A2;PRJ01"};
    // The chain starts and ends with ceSQLError. Envelope 300, after the failing one, is never
    // written, so the work stops at the failure.
    ASSERT_TRUE(Import(lines));
    EXPECT_EQ(ended->End, ceSQLError);
    EXPECT_EQ(Shown().rfind("sql error upd.poco.200.2:", 0), 0u) << Shown();
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    EXPECT_EQ(Packages(), "100,1,L1,0,0") << "envelope 200 was rolled back whole";
    EXPECT_EQ(Links(), "1,A1,100");
    EXPECT_TRUE(OtherAcquires());

    Exec(UsePostgres() ? "DROP TRIGGER recusa ON genotip_placa_poco" : "DROP TRIGGER recusa");
    // With the trigger gone, the same file records 200 and 300, while 100 stays a single row.
    ASSERT_TRUE(Import(lines));
    EXPECT_EQ(ended->End, ceSuccess) << ended->Message;
    EXPECT_EQ(Packages(), "100,1,L1,0,0;200,1,L2,0,0;300,1,L3,0,0");
    EXPECT_EQ(Links(), "1,A1,100;1,A3,200;2,A1,200;2,A2,300");
}

// Starts the HTTP server process and imports kSix, so each test begins with six packages at status
// 0.
class MergeServerTest : public MergeTest {
protected:
    void SetUp() override {
        MergeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        prod = std::make_unique<ProdServerProcess>();
        context.BaseURL = prod->BaseURL();
        ASSERT_TRUE(Import(kSix));
        ASSERT_EQ(ended->End, ceSuccess);
    }
    void TearDown() override {
        prod.reset();
        MergeTest::TearDown();
    }
    // The destinations and sequences the stand-in received for an endpoint, in order.
    std::vector<std::string> Received(const std::string& path) {
        std::vector<std::string> out;
        for (const auto& e : prod->Log()) {
            if (e.value("path", "") != path)
                continue;
            const auto body = nlohmann::json::parse(e.value("request", ""), nullptr, false);
            if (path == "/merge_order/create")
                out.push_back(std::to_string(body["merge_order"][0]["package_id"].get<int64_t>()) + ":" +
                              body["merge_order"][0]["package_position_destination"].get<std::string>());
            else
                out.push_back(std::to_string(body["merge_order_sequence"].get<int64_t>()));
        }
        return out;
    }
    std::unique_ptr<ProdServerProcess> prod;
};

// Package 102 gets one HTTP 500, 103 a refusal, 104 a duplicate error and 105 an unknown error.
// The two answers are the confirmation and the retry.
TEST_F(MergeServerTest, CreateSendsEachPackageAndRecordsWhatTheServerAccepted) {
    prod->Script("/merge_order/create",
                 {{"kind", "http_status"}, {"status", 500}, {"sequence", PackageId(102)}});
    prod->Script("/merge_order/create",
                 {{"kind", "error"}, {"errors", {"Pacote recusado"}}, {"sequence", PackageId(103)}});
    prod->Script(
        "/merge_order/create",
        {{"kind", "error"}, {"errors", {"Ordem de Merge duplicada."}}, {"sequence", PackageId(104)}});
    prod->Script("/merge_order/create", {{"kind", "unknown_error"}, {"sequence", PackageId(105)}});
    dialogs.PushAnswer(mbYes); // confirm
    dialogs.PushAnswer(mbYes); // retry after the HTTP 500
    ASSERT_TRUE(Create());
    EXPECT_EQ(ended->End, ceSuccess) << ended->Message;
    // 102 appears twice because of the retry, and destinations cycle 1..5 then back to 1 for 106.
    EXPECT_EQ(Received("/merge_order/create"),
              (std::vector<std::string>{"101:PACKAGE-1", "102:PACKAGE-2", "102:PACKAGE-2", "103:PACKAGE-3",
                                        "104:PACKAGE-4", "105:PACKAGE-5", "106:PACKAGE-1"}));
    // Calls[1] is the retry question after the 500, with "No" as default.
    EXPECT_EQ(dialogs.Calls[1].Text,
              Utf8ToCp1252("Erro de comunicação com o Servidor Tavrin.\r\nContinuar a comunicação?"));
    EXPECT_EQ(dialogs.Calls[1].Default, mbNo);
    // Skips the first two texts (confirmation and retry) and compares the rest. 104's duplicate
    // error is not listed as unprocessed.
    EXPECT_EQ(Shown().substr(Shown().find('|', Shown().find('|') + 1) + 1),
              "Pacotes não processados pelo Servidor Tavrin:\r\n103: Erro: Pacote recusado\r\n105: Erro "
              "Desconhecido, entre em contato com a EQUIPE TI/WDX.|Finalizado Transmissão/Atualização para o "
              "Sevidor. "
              "(Merge_Create).");
    // 103 refused: untouched; 105 "Unknown Error": answered with its status unchanged.
    EXPECT_EQ(Packages(), "101,1,LIN A,1,1;102,1,LIN B,1,2;103,1,LIN C,0,0;104,1,LIN D,1,4;105,1,LIN E,0,5;"
                          "106,2,LIN F,1,1");
    // Six log rows, all operation 3, user 7, and the create endpoint's full URL.
    EXPECT_EQ(Rows("SELECT COUNT(*) AS n, MIN(operation) AS lo, MAX(operation) AS hi, MIN(id_pessoa) AS p, "
                   "MIN(fullpath) AS f FROM "
                   "log_api_json"),
              "6,3,3,7," + prod->BaseURL() + "/merge_order/create");
    // Stays 0 while any package is still at status 0.
    EXPECT_EQ(Rows("SELECT status_merge FROM genotipagem WHERE id = 10"), "0");
    // The seventh request is package 106, whose wells are on plate PRJ01002.
    const std::string seeds = prod->Log()[6]["request"].get<std::string>();
    EXPECT_NE(seeds.find("\"micro_plate_id\": \"PRJ01002\""), std::string::npos) << seeds;
    EXPECT_TRUE(OtherAcquires());

    // Sent again: only the packages still at 0; the server knows 105 already.
    dialogs.PushAnswer(mbYes);
    ASSERT_TRUE(Create());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM genotip_pcte_chipper WHERE status <> 1"), "0") << Packages();
    EXPECT_EQ(Rows("SELECT status_merge FROM genotipagem WHERE id = 10"), "1");
}

TEST_F(MergeServerTest, ATransportFailureAsksAndGivingUpWritesNothing) {
    // A 1.5 s total time-out against a 6 s delay makes the first request for 101 time out.
    run->MergeOrder.Comm.TotalTimeoutMs = 1500;
    prod->Script("/merge_order/create",
                 {{"kind", "delay"}, {"delay_ms", 6000}, {"sequence", PackageId(101)}});
    prod->Script("/merge_order/create",
                 {{"kind", "http_status"}, {"status", 500}, {"sequence", PackageId(103)}});
    dialogs.PushAnswer(mbYes); // confirm
    dialogs.PushAnswer(mbYes); // retry after the time-out
    dialogs.PushAnswer(mbNo);  // give up at the HTTP 500
    ASSERT_TRUE(Create());
    EXPECT_EQ(ended->End, ceFailed);
    EXPECT_NE(Shown().find("103: Erro: "), std::string::npos) << Shown();
    // Giving up leaves every package at 0 and writes no log rows, even for packages sent before
    // the refusal.
    EXPECT_EQ(Packages(), "101,1,LIN A,0,0;102,1,LIN B,0,0;103,1,LIN C,0,0;104,1,LIN D,0,0;105,1,LIN E,0,0;"
                          "106,2,LIN F,0,0");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM log_api_json"), "0");
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    EXPECT_TRUE(OtherAcquires());

    // Declined at the question: nothing starts.
    dialogs.PushAnswer(mbNo);
    // Create returns false and the chain never starts.
    EXPECT_FALSE(Create());
}

TEST_F(MergeServerTest, ResultRecordsFinishedPackagesAndTheirSeeds) {
    // Create runs first, so all six packages start at status 1.
    dialogs.PushAnswer(mbYes);
    ASSERT_TRUE(Create());
    ASSERT_EQ(ended->End, ceSuccess) << ended->Message;
    // Pins a package's status on the server for later result queries.
    auto status = [&](int barcode, const char* word) {
        prod->Admin("status",
                    {{"merge_order_sequence", PackageId(barcode)}, {"status", word}, {"pin", true}});
    };
    for (int b : {101, 102, 103, 104, 105})
        status(b, "FINISHED_OK");
    status(106, "FINISHED_NOK");
    // 106 ends NOK with one failed seed, plate PRJ01002 well A3; 104 is then set back to RUNNING.
    prod->Admin("merge_failures", {{"merge_order_sequence", PackageId(106)},
                                   {"seeds", {{{"micro_plate_id", "PRJ01002"}, {"well", "A3"}}}}});
    status(104, "RUNNING");
    // 105 answers for another project: not recorded.
    prod->Script("/merge_order/results", {{"kind", "reply"},
                                          {"sequence", PackageId(105)},
                                          {"body",
                                           {{"success", true},
                                            {"reason", ""},
                                            {"data",
                                             {{"merge_order_status", "FINISHED_OK"},
                                              {"merge_order",
                                               {{"project_number", "OUTRO"},
                                                {"package_id", 105},
                                                {"merge_list_data", nlohmann::json::array()}}}}}}}});
    dialogs.PushAnswer(mbYes);
    ASSERT_TRUE(Result());
    EXPECT_EQ(ended->End, ceSuccess) << ended->Message;
    EXPECT_NE(Shown().find("104: Status do pacote: RUNNING\r\n105: Erro: Conferência dos dados do pacote não "
                           "confere. [ENTRE EM CONTATO COM O ADMIN DO SISTEMA (TI)]."),
              std::string::npos)
        << Shown();
    // FINISHED_OK gives 4 and FINISHED_NOK gives 3. 104 (running) and 105 (mismatch) stay at 1.
    EXPECT_EQ(Packages(), "101,1,LIN A,4,1;102,1,LIN B,4,2;103,1,LIN C,4,3;104,1,LIN D,1,4;105,1,LIN E,1,5;"
                          "106,2,LIN F,3,1");
    // Only wells of recorded packages get status_chipper 1. 104's A4, 105's well and 106's failed
    // A3 stay empty.
    EXPECT_EQ(
        Rows("SELECT id_placa, poco, status_chipper FROM genotip_placa_poco WHERE id_genotipagem = 10 AND "
             "id_pcte_chipper IS NOT NULL ORDER BY id_placa, poco"),
        "1,A1,1;1,A2,1;1,A3,1;1,A4,;2,A1,;2,A2,1;2,A3,");
    // Four packages are finished and recorded with log rows of operation 4, matching the "4 / 4"
    // progress line.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM log_api_json WHERE operation = 4"), "4");
    // status_merge stays 1 while 104 and 105 are unfinished.
    EXPECT_EQ(Rows("SELECT status_merge FROM genotipagem WHERE id = 10"), "1");
    EXPECT_TRUE(HasLine(wait.Progress, "Finalizando gravação do Pacote (4 / 4)."));

    // With 104 finished, the next result sets status_merge to 5, and a third finds nothing left to
    // record.
    status(104, "FINISHED_OK");
    dialogs.PushAnswer(mbYes);
    ASSERT_TRUE(Result());
    EXPECT_EQ(Rows("SELECT status_merge FROM genotipagem WHERE id = 10"), "5");
    dialogs.PushAnswer(mbYes);
    ASSERT_TRUE(Result());
    EXPECT_EQ(Shown(), "Confirma a transmissão para o recebimento dos dados de Seleção de Sementes do "
                       "Servidor?|Todos os Envelopes transmitidos já foram produzidos (MERGE ORDER RESULT).");
}

TEST_F(MergeServerTest, FileModeWritesOneFilePerPackageAndRecordsNothing) {
    context.FileMode = true;
    // DBFile acts as a prefix: each file gets the name without its extension, then the 12-digit
    // zero-padded package id, then ".JSON".
    context.DBFile = (dir / "000010_MERGE_CREATE_PRJ01_.JSON").string();
    dialogs.PushAnswer(mbYes);
    ASSERT_TRUE(Create());
    EXPECT_EQ(Shown(), "Gerar os arquivos JSON de requisição?|Arquivo Gerado com Sucesso.");
    ASSERT_EQ(run->MergeOrder.WrittenFiles.size(), 6u);
    const std::string first =
        (dir / ("000010_MERGE_CREATE_PRJ01_" + IntToStrZero(PackageId(101), 12) + ".JSON")).string();
    EXPECT_EQ(run->MergeOrder.WrittenFiles[0], first);
    std::ifstream in(first);
    const auto written = nlohmann::json::parse(in);
    EXPECT_EQ(written["merge_order"][0]["package_position_destination"], "PACKAGE-1");
    // The JSON number is compared as a double.
    EXPECT_EQ(written["merge_order"][0]["package_id"], 101.0);
    // Nothing reaches the server, and no package status or log row changes.
    EXPECT_TRUE(prod->Log().empty());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM genotip_pcte_chipper WHERE status <> 0"), "0");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM log_api_json"), "0");

    // A folder that does not exist fails at the first package's file.
    context.DBFile = (dir / "NAO_EXISTE" / "X.JSON").string();
    dialogs.PushAnswer(mbYes);
    ASSERT_TRUE(Create());
    EXPECT_EQ(ended->End, ceFailed);
    EXPECT_EQ(Shown(),
              "Gerar os arquivos JSON de requisição?|Falha ao salvar/gravar arquivo [" +
                  (dir / "NAO_EXISTE" / ("X" + IntToStrZero(PackageId(101), 12) + ".JSON")).string() + "].");

    // An empty prefix is refused before the chain starts.
    context.DBFile.clear();
    EXPECT_FALSE(Create());
    EXPECT_EQ(Shown(), "Informe o prefixo dos arquivos");

    // All packages at 1, so Result has something to request. In file mode it writes a file for 106
    // and reports that there is no produced data.
    Exec("UPDATE genotip_pcte_chipper SET status = 1");
    context.DBFile = (dir / "RESULT.JSON").string();
    dialogs.PushAnswer(mbYes);
    ASSERT_TRUE(Result());
    EXPECT_EQ(
        Shown(),
        "Gerar os arquivos JSON de requisição?|Result - Não há dados de pacote produzido a ser atualizado.");
    EXPECT_TRUE(std::filesystem::exists(dir / ("RESULT" + IntToStrZero(PackageId(106), 12) + ".JSON")));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM genotip_pcte_chipper WHERE status <> 1"), "0");
}

} // namespace
