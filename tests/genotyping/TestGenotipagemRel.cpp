// The project reports against a real data server holding the whole schema (SQLite, and PostgreSQL in
// the second run): every report of both fixture projects read back byte for byte against files worked
// out by hand, the planting-lot filter, and the endings that must leave no file (a write failure, an
// SQL error, a folder where nothing can be made).
#include "URelFixture.h"
#include "chipper/merge/UTTavrin_Selected_Seed.h"
#include "dataserver/sessions/USessionFixture.h"
#include "foundation/UCp1252.h"
#include "genotyping/UXProjectChain.h"
#include "genotyping/reports/UXGenotipagemRel.h"
#include "support/UAppSchema.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CR LF endings and the Windows-1252 bytes exactly as written.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One line of a file as written: every field followed by ";", CR LF (UTF-8 here, Windows-1252 there).
std::string L(std::initializer_list<const char*> fields) {
    // Every field, the last included, is followed by ";", so a line of n fields holds n
    // semicolons. Titles that end in ";" carry it in their text.
    std::string line;
    for (const char* f : fields)
        line += std::string(f) + ";";
    return line + "\r\n";
}
// A line written whole (title lines).
std::string T(const char* text) {
    return std::string(text) + "\r\n";
}

// One server and both projects for the whole program: the reports only read.
class RelTest : public testing::Test {
protected:
    // Any early return leaves ready false. Each test's SetUp then fails with setupError, or skips
    // in a PostgreSQL run without SV_PG_CONNINFO.
    static void SetUpTestSuite() {
        if (UsePostgres() && !std::getenv("SV_PG_CONNINFO"))
            return;
        server = StartSessionsServer(pg, "sv_reports");
        conn = new TConn;
        if (!conn->Open(server->Port()))
            return;
        sess = new TSess(&conn->dc);
        if (!sess->Open())
            return;
        // The schema is applied before the report views; the first error stops the setup and is
        // kept.
        if (!(setupError = ApplyAppSchema(*sess, UsePostgres())).empty() ||
            !(setupError = ApplyReportViews(*sess, UsePostgres())).empty())
            return;
        // Only the first failing statement is recorded, together with its SQL, so later failures
        // caused by it do not hide it.
        auto exec = [](const std::string& sql) {
            if (const std::string e = sess->Exec(sql); !e.empty() && setupError.empty())
                setupError = sql + ": " + e;
        };
        exec("INSERT INTO cultura (id, nome) VALUES (1, 'SOJA')");
        InsertRelFixture(exec, UsePostgres());
        ready = setupError.empty();
    }
    static void TearDownTestSuite() {
        // The objects are released in reverse order of creation: session, connection, server, then
        // database.
        delete sess;
        delete conn;
        sess = nullptr;
        conn = nullptr;
        server.reset();
        pg.reset();
    }
    void SetUp() override {
        if (UsePostgres() && !std::getenv("SV_PG_CONNINFO"))
            GTEST_SKIP() << "SV_PG_CONNINFO is not set";
        ASSERT_TRUE(ready) << setupError;
        // The process id keeps parallel runs from sharing a folder; the folder is removed again in
        // TearDown.
        dir = fs::temp_directory_path() / ("genorel." + std::to_string(::getpid()));
        fs::create_directories(dir);
        rel = std::make_unique<TXGenotipagemRel>(sess->gui);
        rel->OnEnable = [this](bool on) { enables.push_back(on); };
        rel->OnWait = [this](int line, const std::string& text) {
            if (line == 1 && !text.empty())
                progress = text;
        };
        rel->OnEnd = [this](const TXChainResult& r) { ended = r.End; };
    }
    void TearDown() override {
        rel.reset();
        fs::remove_all(dir);
    }

    // Runs a report to its end; the messages it showed (UTF-8, "|"-joined).
    std::string Run(int group, int number, int64_t project, const std::string& code, const fs::path& file,
                    std::optional<int64_t> lot = std::nullopt) {
        const TXRelReport* report = TXGenotipagemRelTable::Find(group, number);
        EXPECT_NE(report, nullptr);
        if (!report)
            return "no report";
        ended.reset();
        enables.clear();
        dialogs.Calls.clear();
        // The end is awaited only when Generate starts a run. The refusals in
        // TheFileChecksComeBeforeAnyQuery return before that, leaving ended empty.
        if (rel->Generate(*report, project, code, lot, file.string())) {
            EXPECT_TRUE(WaitFor([&] { return ended.has_value(); }, 30000));
        }
        std::string shown;
        for (const auto& c : dialogs.Calls)
            shown += (shown.empty() ? "" : "|") + Cp1252ToUtf8(c.Text);
        return shown;
    }

    // Shared by all tests of the suite: the reports only read, so one fixture load serves them
    // all.
    static inline std::unique_ptr<TPgDatabase> pg;
    static inline std::unique_ptr<DataServerProcess> server;
    static inline TConn* conn = nullptr;
    static inline TSess* sess = nullptr;
    static inline bool ready = false;
    static inline std::string setupError;

    fs::path dir;
    std::unique_ptr<TXGenotipagemRel> rel;
    std::vector<bool> enables;
    std::optional<TXChainEnd> ended;
    std::string progress;
    TXScriptedDialogs dialogs;
    // Declared after dialogs, so the scope is built after it and destroyed before it, and never
    // points at a dead dialog service.
    TXDialogServiceScope scope{dialogs};
};

// The empty wells of the Relacional project's plates as report 4/2 lists them.
std::string EmptyWell(const char* plate, const char* well, const char* amostra, const char* info) {
    // 21 fields, matching the header of report 4/2. An empty well fills only the plate, the well,
    // the project code, the sample and the control info.
    return L(
        {"", "", "", "", plate, well, "PRJ", "", "", amostra, info, "", "", "", "", "", "", "", "", "", ""});
}

struct TCase {
    int Group, Number;
    int64_t Project;
    std::optional<int64_t> Lot;
    // The whole expected file, in UTF-8, compared after the written file is converted from
    // Windows-1252.
    std::string Expected; // UTF-8
};

std::vector<TCase> Cases() {
    const std::string plates = L({"PLACA", "STATUS"});
    const std::string p001 = L({"P001", "Disponível."}), p002 = L({"P002", "Completamente Coletado."}),
                      p003 = L({"P003", "Poço duplicado na Placa."});
    // Shared by both duplicate checks of report 2/1, which write a single header.
    const std::string dupl = L({"ERRO", "LOTE", "SUBLOTE", "DATA_PLANTIO", "MAQ_PLANTIO", "PLACA", "POÇO",
                                "NC_PLANTIO", "NCC", "NC", "REP", "ORDEM_COLETA", "LINHAGEM", "GENEALOGIA"});
    // This title has no ";" inside, so it ends with CR LF alone and is followed by an empty line.
    const std::string planted = T("Relação de Tratamentos Plantados (PRJ).") + "\r\n" +
                                L({"NCC", "NC", "REP", "NC_PLANTIO", "DATA_PLANTIO", "MAQ_PLANTIO",
                                   "LOTE_PLANTIO", "SUB_LOTE_PLANTIO"});
    const std::string p4planted = L({"1003", "5003", "2", "9003", "03/10/2026", "MAQ2", "LOTE B", "SL B1"});
    const std::string notCollected = T("Relação de Tratamentos plantados e não coletados (PRJ).;") + "\r\n" +
                                     L({"NC_PLANTIO", "DATA_PLANTIO", "MAQ_PLANTIO", "LOTE", "SUB_LOTE",
                                        "NCC", "NC", "REP", "ORDEM_COLETA", "LINHAGEM", "GENEALOGIA"});
    const std::string p2 =
        L({"9002", "01/10/2026", "MAQ1", "LOTE A", "SL A1", "1002", "5002", "1", "2", "LIN2", "GEN B"});
    const std::string p5 =
        L({"", "04/10/2026", "MAQ3", "LOTE B", "SL B1", "1004", "5004", "1", "4", "LIN4", "G4"});
    const std::string collected = L({"SELECIONADO", "AGRUPAMENTO", "ID_ENVELOPE",   "LINHAGEM_ENVELOPE",
                                     "PLACA_DNA",   "POCO_DNA",    "PROJETO",       "MERGE_ORDER_SEQUENCE",
                                     "PLACA_SMT",   "AMOSTRA",     "INFO_CONTROLE", "DATA_COLETA",
                                     "NCC",         "NC",          "REP",           "ORDEM_COLETA",
                                     "LINHAGEM",    "GENEALOGIA",  "MAQ_COLETA",    "LOTE",
                                     "SUB_LOTE"});
    // "GEN,A" is kept whole because the separator is ";". The P002 wells C1 and D1 are control
    // wells with nothing collected.
    const std::string plateP002 =
        L({"",           "",     "",     "",  "P002", "A1",   "PRJ",   "",     "",       "T",    "",
           "05/10/2026", "1001", "5001", "1", "1",    "LIN1", "GEN,A", "COL1", "LOTE A", "SL A1"}) +
        L({"",           "",     "",     "",  "P002", "B1",   "PRJ", "",     "",       "T",    "",
           "05/10/2026", "1003", "5003", "2", "3",    "LIN3", "",    "COL1", "LOTE B", "SL B1"}) +
        EmptyWell("P002", "C1", "C", "NEG") + EmptyWell("P002", "D1", "C", "");
    const std::string plateP003 =
        L({"",           "",     "",     "",  "P003", "A1",   "PRJ", "",     "",       "T",    "",
           "06/10/2026", "1003", "5003", "2", "3",    "LIN3", "",    "COL2", "LOTE A", "SL A1"}) +
        EmptyWell("P003", "B1", "T", "") + EmptyWell("P003", "C1", "C", "NEG") +
        EmptyWell("P003", "D1", "C", "");
    const std::string summary = T("Resumo de Placa x Poço coletados (PRJ).") + "\r\n" +
                                L({"LOTE", "PLACA", "POCO_COLETADO", "STATUS", "PLACA_SMT"});
    const std::string analytic =
        L({"PROJETO", "MERGE_ORDER_SEQUENCE", "ID_ENVELOPE", "LINHAGEM_PACOTE", "AGRUPAMENTO", "SAIDA_PACOTE",
           "STATUS_PACOTE", "STATUS_SEMENTE", "MICROPLACA", "POÇO", "PLACA_SMT", "NC_ORIGEM", "REP_SMT",
           "LINHAGEM", "GENEALOGIA"});
    const std::string packages =
        L({"PROJETO", "MERGE_ORDER_SEQUENCE", "ID_ENVELOPE", "LINHAGEM_PACOTE", "AGRUPAMENTO",
           "STATUS_PACOTE", "SMT_COLETAR", "SMT_COLETADO", "SMT_NAO_COLETADO"});
    // The text for package status 3, repeated on several rows of report 5/1.
    const char* k1 = "Produzido com Erro(FINISHED_NOK)";
    return {
        {5, 2, 10, {}, packages},
        {1, 1, 10, {}, T("Relação de Placas Geradas (PRJ).;") + "\r\n" + plates + p001 + p002 + p003},
        {1, 2, 10, {}, T("Relação de Placas Utilizadas (PRJ).;") + "\r\n" + plates + p002 + p003},
        {1, 3, 10, {}, T("Relação de Placas Disponiveis (PRJ).;") + "\r\n" + plates + p001},
        // A report with no rows: its title and header only. The lot is ignored by the general group.
        {1, 3, 20, 1, T("Relação de Placas Disponiveis (CHP).;") + "\r\n" + plates},
        {1,
         4,
         10,
         {},
         L({"PLACA", "POCO", "SEQ_COLETA", "AMOSTRA", "INFO_CONTROLE"}) + L({"1", "A1", "1", "T", ""}) +
             L({"1", "B1", "2", "T", ""}) + L({"1", "C1", "3", "C", "NEG"}) + L({"1", "D1", "4", "C", ""})},
        {1,
         5,
         10,
         {},
         L({"GENE", "DESCRICAO", "RESULTADO"}) + L({"G1", "GENE UM", "G1"}) + L({"G2", "GENE DOIS", "G2"})},
        // Both duplicate checks under one header.
        {2, 1, 10, 2,
         T("Relação de NCC/NC_PLANTIO Duplicado (PRJ).;") + "\r\n" + dupl +
             L({"NC_PLANTIO Duplicado", "LOTE A", "SL A1", "01/10/2026", "MAQ1", "P002", "A1", "9001", "1001",
                "5001", "1", "1", "LIN1", "GEN,A"}) +
             L({"NC_PLANTIO Duplicado", "LOTE A", "SL A1", "02/10/2026", "MAQ2", "P003", "A1", "9001", "1003",
                "5003", "2", "3", "LIN3", ""}) +
             L({"NCC Duplicado", "LOTE A", "SL A1", "02/10/2026", "MAQ2", "P003", "A1", "9001", "1003",
                "5003", "2", "3", "LIN3", ""}) +
             L({"NCC Duplicado", "LOTE B", "SL B1", "03/10/2026", "MAQ2", "P002", "B1", "9003", "1003",
                "5003", "2", "3", "LIN3", ""})},
        {2,
         2,
         10,
         {},
         T("Relação de Placas Duplicadas a serem descartadas (PRJ).;") + "\r\n" +
             L({"NCC", "NC", "REP", "ORDEM_COLETA", "LINHAGEM", "GENEALOGIA", "PLACA", "POÇO", "MAQ_COLETA",
                "DATA_COLETA"}) +
             L({"1003", "5003", "2", "3", "LIN3", "", "P003", "A1", "COL2", "06/10/2026"})},
        {2,
         3,
         10,
         {},
         T("Relação de NCC coletado em Duplicidade (PRJ).;") + "\r\n" +
             L({"NCC", "NC", "REP", "ORDEM_COLETA", "LINHAGEM", "GENEALOGIA", "LOTE", "NC_PLANTIO"}) +
             L({"1003", "5003", "2", "3", "LIN3", "", "LOTE B", "9003"}) +
             L({"1003", "5003", "2", "3", "LIN3", "", "LOTE A", "9001"})},
        // Not planted: the treatment without a planting and the one planted without a code; no order first.
        // The lot is ignored here.
        {3, 1, 10, 1,
         T("Relação de Tratamentos não Plantados (PRJ).;") + "\r\n" +
             L({"NCC", "NC", "REP", "ORDEM_COLETA", "LINHAGEM", "GENEALOGIA"}) +
             L({"1005", "5005", "1", "", "LIN5", ""}) + L({"1004", "5004", "1", "4", "LIN4", "G4"})},
        {3,
         2,
         10,
         {},
         planted + L({"1001", "5001", "1", "9001", "01/10/2026", "MAQ1", "LOTE A", "SL A1"}) +
             L({"1002", "5002", "1", "9002", "01/10/2026", "MAQ1", "LOTE A", "SL A1"}) +
             L({"1003", "5003", "2", "9001", "02/10/2026", "MAQ2", "LOTE A", "SL A1"}) + p4planted},
        {3, 2, 10, 2, planted + p4planted},
        {4, 1, 10, {}, notCollected + p2 + p5},
        // A lot chosen narrows by the planting's lot (the well's is null for what was not collected).
        {4, 1, 10, 1, notCollected + p2},
        {4, 1, 10, 2, notCollected + p5},
        {4, 2, 10, {}, collected + plateP002 + plateP003},
        // Only the plates holding a collected well of the lot, with all their wells.
        {4, 2, 10, 2, collected + plateP002},
        {4,
         3,
         10,
         {},
         summary + L({"LOTE A", "P002", "1", "Completamente Coletado.", ""}) +
             L({"LOTE B", "P002", "1", "Completamente Coletado.", ""}) +
             L({"LOTE A", "P003", "1", "Poço duplicado na Placa.", ""})},
        {4, 3, 10, 1,
         summary + L({"LOTE A", "P002", "1", "Completamente Coletado.", ""}) +
             L({"LOTE A", "P003", "1", "Poço duplicado na Placa.", ""})},
        // The seed-selection list: a well outside every package starts with four empty fields.
        {4,
         4,
         20,
         {},
         L({"SELECIONADO", "AGRUPAMENTO", "ID_ENVELOPE", "LINHAGEM_ENVELOPE", "PLACA_DNA", "POCO_DNA",
            "PROJETO", "MERGE_ORDER_SEQUENCE", "PLACA_SMT", "AMOSTRA", "INFO_CONTROLE", "DATA_COLETA", "NCC",
            "NC", "REP", "ORDEM_COLETA", "LINHAGEM", "GENEALOGIA"}) +
             L({"SIM", "11", "700000000002", "PCTE,UM", "C001", "A1", "CHP", "1", "SMT-1", "T", "",
                "07/10/2026", "2001", "6001", "1", "1", "LC1", "GC1"}) +
             L({"SIM", "11", "700000000002", "PCTE,UM", "C001", "B1", "CHP", "1", "SMT-1", "T", "",
                "07/10/2026", "2002", "6002", "1", "2", "LC2", ""}) +
             L({"", "", "", "", "C001", "C1", "CHP", "", "SMT-1", "C", "NEG", "", "", "", "", "", "", ""}) +
             L({"", "", "", "", "C001", "D1", "CHP", "", "SMT-1", "C", "", "", "", "", "", "", "", ""}) +
             L({"SIM", "11", "700000000002", "PCTE,UM", "C002", "A1", "CHP", "1", "", "T", "", "08/10/2026",
                "2003", "6003", "1", "3", "LC3", ""}) +
             L({"SIM", "12", "700000000001", "PCTE DOIS", "C002", "B1", "CHP", "2", "", "T", "", "08/10/2026",
                "2002", "6002", "1", "2", "LC2", ""}) +
             L({"", "", "", "", "C002", "C1", "CHP", "", "", "C", "NEG", "", "", "", "", "", "", ""}) +
             L({"", "", "", "", "C002", "D1", "CHP", "", "", "C", "", "", "", "", "", "", "", ""})},
        {5, 1, 20, 1,
         analytic +
             L({"CHP", "2", "700000000001", "PCTE DOIS", "12", "2", "Transmitido(CREATED)",
                "Status Não Tratado [5]", "C002", "B1", "", "6002", "1", "LC2", ""}) +
             L({"CHP", "1", "700000000002", "PCTE,UM", "11", "1", k1, "Não Coletado", "C002", "A1", "",
                "6003", "1", "LC3", ""}) +
             L({"CHP", "1", "700000000002", "PCTE,UM", "11", "1", k1, "Coletado", "C001", "A1", "SMT-1",
                "6001", "1", "LC1", "GC1"}) +
             L({"CHP", "1", "700000000002", "PCTE,UM", "11", "1", k1, "Não Coletado", "C001", "B1", "SMT-1",
                "6002", "1", "LC2", ""})},
        // Seeds to collect; from status 3 on, the collected ones and the rest (null and 0 are not collected).
        {5,
         2,
         20,
         {},
         packages +
             L({"CHP", "2", "700000000001", "PCTE DOIS", "12", "Transmitido(CREATED)", "1", "0", "0"}) +
             L({"CHP", "1", "700000000002", "PCTE,UM", "11", k1, "3", "1", "2"}) +
             L({"CHP", "3", "700000000003", "", "", "", "0", "0", "0"})},
    };
}

} // namespace

TEST_F(RelTest, EveryReportMatchesItsHandWorkedFile) {
    for (const TCase& c : Cases()) {
        // For example "4/1 of 10 lot 2"; project 10 is run with code "PRJ" and project 20 with
        // "CHP".
        const std::string name = std::to_string(c.Group) + "/" + std::to_string(c.Number) + " of " +
                                 std::to_string(c.Project) + (c.Lot ? " lot " + std::to_string(*c.Lot) : "");
        SCOPED_TRACE(name);
        const fs::path file = dir / "REL.CSV";
        // Removing the file first means the overwrite question is never asked, so exactly one
        // message is shown.
        fs::remove(file);
        EXPECT_EQ(Run(c.Group, c.Number, c.Project, c.Project == 10 ? "PRJ" : "CHP", file, c.Lot),
                  "Relatório Gerado com sucesso.");
        EXPECT_EQ(ended, ceSuccess);
        EXPECT_EQ(Cp1252ToUtf8(ReadAll(file)), c.Expected);
        // The screen is disabled once when the run starts and enabled once at its end.
        EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    }
    // The progress of the last report, with thousands separators from 1.000 on.
    EXPECT_EQ(progress, "Linhas Geradas: (3/3)");
    EXPECT_EQ(TXGenotipagemRel::Progress(1234, 50000), "Linhas Geradas: (1.234/50.000)");
}

// The seed-selection list is what the breeders fill in for the chipper's selection import: the file the
// report writes is read back by that import's reader without a line error.
TEST_F(RelTest, TheSeedSelectionListReadsBackIntoTheSelectionImport) {
    const fs::path file = dir / "SELECAO.CSV";
    ASSERT_EQ(Run(4, 4, 20, "CHP", file), "Relatório Gerado com sucesso.");
    TXTavrin_Selected_Seed seeds;
    seeds.ProjectCode = "CHP";
    ASSERT_TRUE(seeds.ReadText(ReadAll(file))) << Cp1252ToUtf8(seeds.LastError);
    // Four data rows carry "SIM": A1 and B1 on C001 and C002. The four control rows are the wells
    // outside every package.
    EXPECT_EQ(seeds.Lines.size(), 4u) << "the selected wells; the control wells are not selected";
    EXPECT_TRUE(seeds.CheckDuplicates());
    EXPECT_FALSE(seeds.HasErrors()) << Cp1252ToUtf8(seeds.ErrorList());
    EXPECT_EQ(seeds.PlateNames, (std::vector<std::string>{"C001", "C002"}));
}

TEST_F(RelTest, TheFileChecksComeBeforeAnyQuery) {
    // No name.
    EXPECT_EQ(Run(1, 1, 10, "PRJ", ""), "Selecione o nome do arquivo a ser exportado.");
    EXPECT_FALSE(ended.has_value());

    // An existing file: "No" keeps it untouched and asks nothing more; "Yes" replaces it.
    const fs::path file = dir / "EXISTE.CSV";
    std::ofstream(file) << "antigo";
    dialogs.PushAnswer(mbNo);
    // Answering No stops the run: the old content stays and nothing more is asked.
    EXPECT_EQ(Run(1, 3, 10, "PRJ", file), "O arquivo [" + file.string() + "] já existe.\r\nSobrescrever?");
    EXPECT_FALSE(ended.has_value());
    EXPECT_EQ(ReadAll(file), "antigo");
    dialogs.PushAnswer(mbYes);
    EXPECT_EQ(Run(1, 3, 10, "PRJ", file),
              "O arquivo [" + file.string() + "] já existe.\r\nSobrescrever?|Relatório Gerado com sucesso.");
    // The replaced file: the title ending in ";", an empty line, the header, and the single
    // available plate P001.
    EXPECT_EQ(Cp1252ToUtf8(ReadAll(file)),
              "Relação de Placas Disponiveis (PRJ).;\r\n\r\nPLACA;STATUS;\r\nP001;Disponível.;\r\n");

    // A folder where nothing can be made (root ignores permissions, so a missing folder stands in).
    EXPECT_EQ(Run(1, 1, 10, "PRJ", dir / "NAO_EXISTE" / "R.CSV"), "Erro ao criar o arquivo CSV.");
    EXPECT_FALSE(ended.has_value());
}

// A full device: the error instead of the success, the screen enabled again, no file left behind.
TEST_F(RelTest, AWriteFailureLeavesNoFile) {
    const fs::path file = dir / "CHEIO.CSV";
    // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // A 100-byte limit is smaller than report 4/2, so a write fails partway through the file.
    small.rlim_cur = 100; // less than the report
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string shown = Run(4, 2, 10, "PRJ", file);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(shown, "Erro ao gravar o arquivo CSV.");
    EXPECT_EQ(ended, ceFailed);
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    // An empty folder shows the partly written file was removed.
    EXPECT_TRUE(fs::is_empty(dir));
}

// An SQL error (a view gone): the server's text, the screen enabled again, no file left behind; the
// view comes back for the rest of the program.
TEST_F(RelTest, AnSQLErrorLeavesNoFile) {
    // The query returns no rows and no error, which confirms the view exists before it is dropped.
    const std::string view = sess->Rows("SELECT 1 FROM vcoleta_ncc_dupl WHERE 1 = 0");
    ASSERT_EQ(view, "");
    ASSERT_EQ(sess->Exec("DROP VIEW vcoleta_ncc_dupl"), "");
    const std::string shown = Run(2, 3, 10, "PRJ", dir / "ERRO.CSV");
    // The view is recreated before any expectation is checked, so the following reports and tests
    // find it even if this one fails.
    ASSERT_EQ(sess->Exec("CREATE VIEW vcoleta_ncc_dupl AS SELECT id_genotipagem, ncc FROM genotip_placa_poco "
                         "WHERE ncc IS NOT NULL GROUP BY id_genotipagem, ncc HAVING COUNT(*) > 1"),
              "");
    // rfind from position 0 returns 0 only when the message starts with this prefix, which names
    // the failing query.
    EXPECT_EQ(shown.rfind("sql error rel.dupl.coleta:", 0), 0u) << shown;
    EXPECT_EQ(ended, ceSQLError);
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    EXPECT_TRUE(fs::is_empty(dir));
    // The next report runs as usual.
    EXPECT_EQ(Run(2, 3, 10, "PRJ", dir / "OK.CSV"), "Relatório Gerado com sucesso.");
}

TEST(RelTable, GroupsReportsAndStatusTexts) {
    std::vector<std::string> groups;
    for (const std::string& g : TXGenotipagemRelTable::Groups())
        groups.push_back(Cp1252ToUtf8(g));
    EXPECT_EQ(groups, (std::vector<std::string>{"1- Genotipagem - Geral", "2 - Análise de Erro",
                                                "3 - Plantio", "4 - Coleta", "5 - Chipper"}));
    // 16 reports; 4/4 only for a Chipper project.
    EXPECT_EQ(TXGenotipagemRelTable::All().size(), 16u);
    EXPECT_EQ(TXGenotipagemRelTable::Reports(4, false).size(), 3u);
    ASSERT_EQ(TXGenotipagemRelTable::Reports(4, true).size(), 4u);
    EXPECT_EQ(Cp1252ToUtf8(TXGenotipagemRelTable::Reports(4, true)[3]->Caption),
              "4 - Chipper - Seleção Semente");
    EXPECT_EQ(Cp1252ToUtf8(TXGenotipagemRelTable::Reports(2, false)[0]->Caption),
              "1 - Plantio - Duplicação ");

    // Traced: plate statuses 0 to 3 and 99 have texts, and any other value, such as 7, shows
    // "Status Desconhecido (7)". Package status -1 gives an empty text and 2 gives "Status Não
    // Tratado [2]". Seed status 5 gives "Status Não Tratado [5]".
    const std::tuple<int, long long, const char*> texts[] = {{0, 0, "Disponível."},
                                                             {0, 1, "Parcialmente Coletado."},
                                                             {0, 2, "Completamente Coletado."},
                                                             {0, 3, "Enviado ao Laboratório."},
                                                             {0, 99, "Poço duplicado na Placa."},
                                                             {0, 7, "Status Desconhecido (7)"},
                                                             {1, -1, ""},
                                                             {1, 0, "Não Transmitido"},
                                                             {1, 1, "Transmitido(CREATED)"},
                                                             {1, 2, "Status Não Tratado [2]"},
                                                             {1, 3, "Produzido com Erro(FINISHED_NOK)"},
                                                             {1, 4, "Produzido(FINISHED_OK)"},
                                                             {2, 0, "Não Coletado"},
                                                             {2, 1, "Coletado"},
                                                             {2, 5, "Status Não Tratado [5]"}};
    for (const auto& [kind, status, text] : texts) {
        // The kind picks the function: 0 for plate status, 1 for package status, and anything else
        // for seed status.
        const std::string got = kind == 0   ? TXGenotipagemRelTable::PlateStatusText(status)
                                : kind == 1 ? TXGenotipagemRelTable::PackageStatusText(status)
                                            : TXGenotipagemRelTable::SeedStatusText(status);
        EXPECT_EQ(Cp1252ToUtf8(got), text) << kind << "/" << status;
    }
}
