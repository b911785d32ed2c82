// The treatment and lot transfer against a real data server holding the application's schema (SQLite;
// PostgreSQL in the _postgres run): the status table, imports in passes with their merge and counters,
// lots, deletion, export and re-import, and the one ending of every run (semaphore free, nothing half
// written, the next run completes). Files are made by the exchange layer in a temporary folder.

#include "UTransfFiles.h"

#include "dataserver/sessions/USessionFixture.h"
#include "support/UAppSchema.h"
#include "foundation/UCp1252.h"
#include "genotyping/UXGenotipagemTransf.h"
#include "genotyping/UXProjectChain.h"
#include "server/schema/UXSchemaApplier.h"
#include "sql/UTBStruct_App.h"
#include "sql/UXDBDataBaseStructure.h"
#include "support/UWaitFor.h"

#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Started is what the transfer's Run returned. End is filled by OnEnd and stays empty when the run
// was refused or was not waited for.
struct TRun {
    bool Started = false;
    std::optional<TXChainResult> End;
};

// The fixture installs the application schema and the reference rows with id 1 for crop, agreement
// and season that every project points to. Each test gets its own temporary folder for files.
class TransfTest : public SessionsTest {
protected:
    void SetUp() override {
        SessionsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(ApplyAppSchema(*sess, UsePostgres()), "");
        Exec("INSERT INTO cultura (id, nome) VALUES (1, 'SOJA')");
        Exec("INSERT INTO convenio (id, nome) VALUES (1, 'PROPRIO')");
        Exec("INSERT INTO safra (id, codigo, aberta, id_cultura) VALUES (1, '24/25', 'S', 1)");
        std::string tmpl = (fs::temp_directory_path() / "sv-transf-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        mDir = tmpl;
    }
    void TearDown() override {
        // The transfer object is destroyed first, while the session and the folder still exist.
        mTransf.reset();
        std::error_code ec;
        if (!mDir.empty())
            fs::remove_all(mDir, ec);
        SessionsTest::TearDown();
    }

    // Server errors come back as a non-empty string. The failing SQL is printed with the failure,
    // and the ASSERT only leaves this helper.
    void Exec(const std::string& sql) { ASSERT_EQ(sess->Exec(sql), "") << sql; }
    std::string Rows(const std::string& sql) { return sess->Rows(sql); }
    std::string Path(const std::string& name) const { return (fs::path(mDir) / name).string(); }

    // Creates a project coded 'P' plus the id, with sequencia_inicial and the crop, season and
    // agreement ids all set to 1.
    void Project(int64_t id, const char* tipo, int status, int amostra = 0) {
        Exec("INSERT INTO genotipagem (id, projeto_codigo, tipo_coleta, status, tipo_amostra, "
             "sequencia_inicial, "
             "id_cultura, id_safra, id_convenio) VALUES (" +
             std::to_string(id) + ", 'P" + std::to_string(id) + "', '" + tipo + "', " +
             std::to_string(status) + ", " + std::to_string(amostra) + ", 1, 1, 1, 1)");
    }
    // The transfer of a project as the screen loads it.
    TXGenotipagemTransf& Transf(int64_t id, int info = tiTratamento) {
        // The previous transfer is destroyed before the new one is built, so only one exists at a
        // time.
        mTransf.reset();
        mTransf = std::make_unique<TXGenotipagemTransf>(sess->gui);
        TXTransfProject& p = mTransf->Project;
        p.Id = id;
        const std::string row =
            Rows("SELECT tipo_coleta, status, tipo_amostra FROM genotipagem WHERE id=" + std::to_string(id));
        // Rows joins fields with ',' (rows with ';'). For example, "M,2,0" gives TipoColeta "M",
        // Status 2 (from index 2 up to the next comma) and TipoAmostra 0 (after the last comma).
        // This relies on a one-character tipo_coleta.
        p.TipoColeta = row.substr(0, 1);
        p.Status = std::stoll(row.substr(2, row.find(',', 2) - 2));
        p.TipoAmostra = std::stoll(row.substr(row.rfind(',') + 1));
        p.PlacaGerada =
            sess->Count("SELECT COUNT(*) FROM genotip_placa WHERE id_genotipagem=" + std::to_string(id));
        // StatusOut starts at the loaded status, so the tests can read what a run leaves behind.
        mTransf->StatusOut = p.Status;
        mTransf->Info = info;
        // Each OnEnable call is recorded. A run that starts is expected to leave {false, true}.
        mTransf->OnEnable = [this](bool on) { enables.push_back(on); };
        return *mTransf;
    }
    // answers: the user's answers to the questions on the way.
    TRun Run(TXGenotipagemTransf& t, int op, const std::string& file = {},
             std::vector<TXMsgDlgBtn> answers = {}) {
        // The answers are queued before the run and the enables list is cleared, so each Run's
        // checks see only its own calls.
        TRun r;
        dialogs.Clear();
        for (TXMsgDlgBtn a : answers)
            dialogs.PushAnswer(a);
        enables.clear();
        // OnEnd writes into the local r by reference. It is reset to nullptr before returning so
        // that a late call cannot reach a dead object.
        t.OnEnd = [&r](const TXChainResult& e) { r.End = e; };
        r.Started = t.Run(op, file);
        // Refused runs and toGerar are not waited for. Any other started run gets up to 120 s to
        // report its end.
        if (r.Started && op != toGerar) {
            EXPECT_TRUE(WaitFor([&] { return r.End.has_value(); }, 120000));
        }
        t.OnEnd = nullptr;
        return r;
    }
    // Every text shown (UTF-8), joined by "|".
    std::string Shown() const {
        std::string all;
        // Only messages and questions count. Open and save dialogs are skipped, and the stored
        // CP1252 text is converted to UTF-8 for comparison.
        for (const auto& c : dialogs.Calls)
            if (c.Kind == TXScriptedDialogs::dkMessage || c.Kind == TXScriptedDialogs::dkAsk)
                all += (all.empty() ? "" : "|") + Cp1252ToUtf8(c.Text);
        return all;
    }
    // Whether a second client gets the project's semaphore at once (it gives it back).
    bool OtherAcquires(int64_t id) {
        auto c = Connect();
        auto o = OpenSession(*c);
        o->gui.SemaphoreAcquire("SMF_PRJ", "", std::to_string(id), true, false);
        const std::string line = o->WaitLine({"acquired:", "inuse:"});
        // rfind with position 0 is a starts-with test on the session's reply line.
        return line.rfind("acquired:", 0) == 0;
    }
    int64_t Count(const std::string& sql) { return sess->Count(sql); }

    std::string mDir;
    std::unique_ptr<TXGenotipagemTransf> mTransf;
    std::vector<bool> enables;
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope{dialogs};
};

} // namespace

TEST(TransfStatusGate, RowsOfTheStatusTable) {
    using G = TXTransfGate;
    // Each row is a collection type, an operation and a stored status, together with the expected
    // gate kind and the start of its message.
    struct Row {
        const char* tipo;
        int op;
        int status;
        G::TKind kind;
        const char* text; // UTF-8, start of the message
    };
    const Row rows[] = {
        {"M", toImportar, 1, G::gkGo, ""},
        {"M", toImportar, 2, G::gkRefuse, "Deve-se excluir os tratamentos antes de incluir."},
        {"M", toImportar, 3, G::gkRefuse, "A coleta da genotipagem para esse projeto já foi importado."},
        {"M", toExcluir, 1, G::gkAsk, "Confirma a exclusão dos Tratamentos?"},
        {"M", toExcluir, 2, G::gkRefuse, "Os gabaritos para o projeto já foram gerados."},
        {"M", toExcluir, 4, G::gkRefuse, "O Plantio/Coleta da genotipagem para esse projeto já foi lançado."},
        {"R", toImportar, 5, G::gkGo, ""},
        {"R", toExcluir, 4, G::gkRefuse, "O Plantio já foi importado."},
        {"R", toExcluir, 3, G::gkAsk, "O Banco de dados de Plantio já foi gerado."},
        {"R", toExcluir, 2, G::gkGo, ""},
        {"R", toExcluir, 0, G::gkAsk, "Confirma a exclusão dos dados?"},
        {"C", toImportar, 2, G::gkGo, ""},
        {"C", toExcluir, 1, G::gkGo, ""},
        {"C", toExcluir, 2, G::gkAsk, "Há placas geradas para o projeto.\r\nConfirma a exclusão dos tratamentos?"},
        {"C", toImportar, 3, G::gkAsk, "A lista de processamento para o Chipper já foi exportado."},
        {"C", toImportar, 4, G::gkRefuse,
         "Lista de processamento do Chipper já foi importado.\r\nNão é mais "
         "possível adicionar"},
        {"C", toExcluir, 3, G::gkAsk, "A lista de Tratamento já foi exportado."},
        {"C", toExcluir, 4, G::gkRefuse,
         "Lista de processamento do Chipper já foi importado.\r\nNão é mais "
         "possível excluir"},
    };
    for (const Row& r : rows) {
        // StatusGate is static, so this table is checked without a database or a transfer object.
        const TXTransfGate g = TXGenotipagemTransf::StatusGate(r.tipo, r.op, r.status);
        const std::string where =
            std::string(r.tipo) + " " + std::to_string(r.op) + " " + std::to_string(r.status);
        EXPECT_EQ(g.Kind, r.kind) << where;
        // Only the prefix is compared. An empty expected text matches any message, including none.
        EXPECT_EQ(Cp1252ToUtf8(g.Text).rfind(r.text, 0), 0u) << where << ": " << Cp1252ToUtf8(g.Text);
    }
}

TEST_F(TransfTest, RefusalsOfTheStatusTableWriteNothingAndTakeNoSemaphore) {
    // Project 1 at status 2 is refused on import, and the message adds a "Motivo" line. Project 2
    // at status 1 gets a question when deleting.
    Project(1, "M", 2);
    Project(2, "M", 1);
    const std::string file = Path("T.MDB");
    WriteTratamentos(file, TratamentoRows(1, 3));
    TRun r = Run(Transf(1), toImportar, file);
    EXPECT_FALSE(r.Started);
    EXPECT_EQ(Shown(),
              "Deve-se excluir os tratamentos antes de incluir.\r\nMotivo.: Os Gabaritos já foram gerados.");
    // a question answered "No" (the default)
    Exec("INSERT INTO tratamento (id_genotipagem, ncc, nc, rep, ordem_coleta) VALUES (2, 1, 1, 1, 1)");
    // No answer is queued, so the question is answered with its default, No. The run never starts
    // and the treatment row stays.
    r = Run(Transf(2), toExcluir);
    EXPECT_FALSE(r.Started);
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Default, mbNo);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tratamento"), 1);
    // A refusal happens before the screen is disabled and before the semaphore is taken, so a
    // second client gets the semaphore at once.
    EXPECT_TRUE(enables.empty());
    EXPECT_TRUE(OtherAcquires(2));
    // the first refusals of the confirm button
    EXPECT_FALSE(Run(Transf(2), toImportar).Started);
    EXPECT_EQ(Shown(), "Informe o nome do banco de dados.");
    EXPECT_FALSE(Run(Transf(2), toImportar, Path("NONE.MDB")).Started);
    EXPECT_EQ(Shown(), "Banco de dados informado não encontrado.");
    EXPECT_FALSE(Run(Transf(2), toExportar, file).Started);
    EXPECT_EQ(Shown(), "Banco de dados informado já existe.");
}

TEST_F(TransfTest, TreatmentImportRunsInPassesMergesAndCounts) {
    Project(1, "M", 0);
    const std::string file = Path("T.MDB");
    WriteTratamentos(file, TratamentoRows(1, 25));
    // The file's bytes are captured before the import to prove that the import leaves the file
    // unchanged.
    const std::string bytes = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    TXGenotipagemTransf& t = Transf(1);
    TRun r = Run(t, toImportar, file);
    ASSERT_TRUE(r.End);
    EXPECT_EQ(r.End->End, ceSuccess) << Shown();
    EXPECT_EQ(Shown(),
              "Dados Importados com Sucesso.\r\nIns: 25 / Atu.: 0 / Descart.: 0 / Lido: 4 / MDB.: 25");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tratamento WHERE id_genotipagem=1"), 25);
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id=1"), "1");
    EXPECT_EQ(t.StatusOut, 1);
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    EXPECT_TRUE(OtherAcquires(1));
    // the file is as it was, with nothing beside it
    {
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    }
    // The folder holds exactly one entry, the file, so the import left nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(mDir), fs::directory_iterator()), 1);

    // the same file again, in the same screen: nothing to write
    r = Run(t, toImportar, file);
    ASSERT_TRUE(r.End);
    // Re-importing identical rows inserts and updates nothing and reports a distinct message.
    EXPECT_EQ(Shown(), "Dados já atualizados.\r\nIns: 0 / Atu.: 0 / Descart.: 0 / Lido: 4 / MDB.: 25");

    // LINHAGEM alone changes nothing; NC does
    const std::string changed = Path("T2.MDB");
    std::vector<std::string> rows = TratamentoRows(1, 25);
    // Fields are ncc, nc, rep, ordem_coleta, linhagem, genealogia. Row 3 (ncc 4) changes only
    // linhagem, row 17 (ncc 18) changes nc to 999, and ncc 26 is new. The result is 1 insert and 1
    // update, and ncc 4 keeps LIN3.
    rows[3] = "4, 103, 1, 4, 'OUTRA', 'GEN'";
    rows[17] = "18, 999, 1, 18, 'LIN17', 'GEN'";
    rows.push_back("26, 500, 2, 26, NULL, NULL");
    WriteTratamentos(changed, rows);
    r = Run(t, toImportar, changed);
    EXPECT_EQ(Shown(),
              "Dados Importados com Sucesso.\r\nIns: 1 / Atu.: 1 / Descart.: 0 / Lido: 4 / MDB.: 26");
    EXPECT_EQ(
        Rows(
            "SELECT ncc, nc, linhagem FROM tratamento WHERE id_genotipagem=1 AND ncc IN (4, 18, 26) ORDER BY "
            "ncc"),
        "4,103,LIN3;18,999,LIN17;26,500,");
    // Adding treatments to a project already at status 1 leaves the status at 1.
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id=1"), "1");
}

TEST_F(TransfTest, LongAndNonPositiveIdsAreReadExactlyOnce) {
    Project(1, "R", 0);
    Exec("INSERT INTO genotip_placa (id_genotipagem, id_placa, status) VALUES (1, 1, 0)");
    const std::string file = Path("T.MDB");
    // The ncc values run from 1234567890123451 to 1234567890123475, plus 0 and -3, giving 27
    // distinct values. None may be lost or read twice.
    std::vector<std::string> rows = TratamentoRows(1234567890123451LL, 25);
    rows.push_back("0, 7000, 1, 90, NULL, NULL");
    rows.push_back("-3, 7001, 1, 91, NULL, NULL");
    WriteTratamentos(file, rows);
    TRun r = Run(Transf(1), toImportar, file);
    ASSERT_TRUE(r.End);
    EXPECT_EQ(Shown(),
              "Dados Importados com Sucesso.\r\nIns: 27 / Atu.: 0 / Descart.: 0 / Lido: 4 / MDB.: 27");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tratamento WHERE id_genotipagem=1"), 27);
    EXPECT_EQ(Rows("SELECT MIN(ncc), MAX(ncc), COUNT(DISTINCT ncc) FROM tratamento"),
              "-3,1234567890123475,27");
    // with plates the status becomes 2
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id=1"), "2");
}

TEST_F(TransfTest, ChipperImportCreatesItsLotAndDeletionRemovesIt) {
    Project(3, "C", 0);
    // Project 4 has tipo_amostra 2 and status 1. It is refused further down.
    Project(4, "C", 1, 2);
    const std::string file = Path("T.MDB");
    WriteTratamentos(file, TratamentoRows(1, 3));
    TXGenotipagemTransf& t = Transf(3);
    TRun r = Run(t, toImportar, file);
    // A Chipper project's rows go to tratamento_chipper, not tratamento, and the import also
    // creates the lot and sub-lot checked below.
    EXPECT_EQ(Shown(), "Dados Importados com Sucesso.\r\nIns: 3 / Atu.: 0 / Descart.: 0 / Lido: 2 / MDB.: 3");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tratamento_chipper WHERE id_genotipagem=3"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tratamento"), 0);
    EXPECT_EQ(Rows("SELECT id_lote, nome, rela_inicial, rela_final FROM lote_plantio WHERE id_genotipagem=3"),
              "1,LOTE CHIPPER,1,999999999999");
    EXPECT_EQ(Rows("SELECT id_slote, nome, qte_tratamento FROM slote_plantio WHERE id_genotipagem=3"),
              "1,SUB-LOTE CHIPPER,999999999");
    // Deleting removes the Chipper rows together with the generated lot and sub-lot, and returns
    // the status to 0.
    r = Run(t, toExcluir);
    EXPECT_EQ(Shown(), "Dados excluídos com Sucesso.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tratamento_chipper") + Count("SELECT COUNT(*) FROM lote_plantio") +
                  Count("SELECT COUNT(*) FROM slote_plantio"),
              0);
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id=3"), "0");

    // a pan project takes its list only once
    r = Run(Transf(4), toImportar, file);
    EXPECT_FALSE(r.Started);
    EXPECT_EQ(Shown(), "O tratamento para o Projeto Chipper[PAN/PANELA] já foi importado.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tratamento_chipper"), 0);
}

TEST_F(TransfTest, LotImportAddsNewSubLotsAndRefusesBadRangesBeforeAnyWrite) {
    Project(2, "R", 1);
    const std::string first = Path("L1.MDB");
    // Fields are id_lote, lot name, rela_inicial, rela_final, id_slote, sub-lot name,
    // qte_tratamento. The result is lot A with two sub-lots of 40 and lot B with one of 50.
    WriteLotes(first, {"1, 'LOTE A', 1000, 1099, 1, 'S1', 40", "1, 'LOTE A', 1000, 1099, 2, 'S2', 40",
                       "2, 'LOTE B', 2000, 2049, 1, 'S1', 50"});
    TXGenotipagemTransf& t = Transf(2, tiLote);
    TRun r = Run(t, toImportar, first);
    EXPECT_EQ(Shown(), "Dados Importados com Sucesso.\r\nIns: 3 / Atu.: 0 / Descart.: 0 / Lido: 1 / MDB.: 3");
    EXPECT_EQ(Rows("SELECT id_lote, id_slote, qte_tratamento FROM slote_plantio ORDER BY id_lote, id_slote"),
              "1,1,40;1,2,40;2,1,50");
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id=2"), "1");

    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::string message;
        std::string slotes;
    };
    // Every case runs against the three seeded sub-lots. Only the last case adds rows. The
    // expected sub-lot keys show that a refused file writes nothing, not even its valid lot C.
    const std::vector<Case> cases = {
        {"nothing new",
         {"1, 'LOTE A', 1000, 1099, 1, 'S1', 40"},
         "Não há lote/sublote a ser inserido.",
         "1,1;1,2;2,1"},
        {"other range",
         {"1, 'LOTE A', 1000, 1199, 3, 'S3', 10"},
         "Inconsistência na faixa dos campos [RELA] para o lote 1.",
         "1,1;1,2;2,1"},
        {"over capacity",
         {"1, 'LOTE A', 1000, 1099, 3, 'S3', 21", "3, 'LOTE C', 3000, 3009, 1, 'S1', 5"},
         "A quantidade de tratamentos do Lote 1 excedeu o total de \r\n valores disponíveis nas chaves de "
         "relacionamento [RELA].",
         "1,1;1,2;2,1"},
        {"one new sub-lot and a new lot",
         {"1, 'LOTE A', 1000, 1099, 3, 'S3', 20", "3, 'LOTE C', 3000, 3009, 1, 'S1', 5"},
         "Dados Importados com Sucesso.\r\nIns: 2 / Atu.: 0 / Descart.: 0 / Lido: 1 / MDB.: 2",
         "1,1;1,2;1,3;2,1;3,1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = Path("LC" + std::to_string(++n) + ".MDB");
        WriteLotes(file, c.rows);
        r = Run(t, toImportar, file);
        EXPECT_EQ(Shown(), c.message) << c.name;
        EXPECT_EQ(Rows("SELECT id_lote, id_slote FROM slote_plantio ORDER BY id_lote, id_slote"), c.slotes)
            << c.name;
        // The semaphore is free after each case, whether it was refused or imported.
        EXPECT_TRUE(OtherAcquires(2)) << c.name;
    }
    // deleting lots leaves the status alone
    r = Run(t, toExcluir, {}, {mbYes});
    EXPECT_EQ(Shown(), "Confirma a exclusão dos dados?|Dados excluídos com Sucesso.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM lote_plantio") + Count("SELECT COUNT(*) FROM slote_plantio"), 0);
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id=2"), "1");
}

TEST_F(TransfTest, ExportThenImportIntoAnotherProjectGivesTheSameRows) {
    Project(1, "R", 0);
    Project(2, "R", 0);
    const std::string in = Path("IN.MDB");
    std::vector<std::string> rows = TratamentoRows(1234567890123451LL, 12);
    // This row adds ncc 5 again, now with nc 6 and rep 3, on top of the generated rows.
    rows.push_back("5, 6, 3, 13, NULL, 'GEN'");
    WriteTratamentos(in, rows);
    ASSERT_TRUE(Run(Transf(1), toImportar, in).End);
    const std::string lotes = Path("LIN.MDB");
    WriteLotes(lotes, {"1, 'LOTE A', 1000, 1099, 1, 'S1', 40", "1, 'LOTE A', 1000, 1099, 2, 'S2', 40"});
    ASSERT_TRUE(Run(Transf(1, tiLote), toImportar, lotes).End);

    // nothing to export in the second project
    TRun r = Run(Transf(2), toExportar, Path("EMPTY.MDB"));
    EXPECT_EQ(Shown(), "Não há dados de [TRATAMENTO] a serem exportados.");
    EXPECT_FALSE(fs::exists(Path("EMPTY.MDB")));

    const std::string out = Path("OUT.MDB");
    r = Run(Transf(1), toExportar, out);
    EXPECT_EQ(Shown(), "Dados Exportados com sucesso.");
    EXPECT_TRUE(OtherAcquires(1));
    const std::string lout = Path("LOUT.MDB");
    r = Run(Transf(1, tiLote), toExportar, lout);
    EXPECT_EQ(Shown(), "Dados Exportados com sucesso.");

    r = Run(Transf(2), toImportar, out);
    EXPECT_EQ(r.End->End, ceSuccess) << Shown();
    r = Run(Transf(2, tiLote), toImportar, lout);
    EXPECT_EQ(r.End->End, ceSuccess) << Shown();
    const char* trat =
        "SELECT ncc, nc, rep, ordem_coleta, linhagem, genealogia FROM tratamento WHERE id_genotipagem=%d "
        "ORDER BY ncc";
    // Fills the project id into a %d query so that both projects are read with the same SQL.
    auto q = [](const char* f, int id) {
        char buf[256];
        std::snprintf(buf, sizeof buf, f, id);
        return std::string(buf);
    };
    EXPECT_EQ(Rows(q(trat, 1)), Rows(q(trat, 2)));
    // 1234567890123462 is the twelfth generated ncc (start + 11). It shows that the long ids
    // survived the export and the re-import.
    EXPECT_NE(Rows(q(trat, 1)).find("1234567890123462"), std::string::npos);
    const char* lot =
        "SELECT l.id_lote, l.nome, l.rela_inicial, l.rela_final, s.id_slote, s.nome, s.qte_tratamento "
        "FROM lote_plantio l JOIN slote_plantio s ON s.id_genotipagem = l.id_genotipagem AND s.id_lote = "
        "l.id_lote WHERE l.id_genotipagem=%d ORDER BY 1, 5";
    EXPECT_EQ(Rows(q(lot, 1)), Rows(q(lot, 2)));

    // a model file of each kind passes the import's structure check
    EXPECT_TRUE(Run(Transf(2), toGerar, Path("MODELO.MDB")).Started);
    EXPECT_EQ(Shown(), "Banco de dados Modelo criado com sucesso.\r\nArquivo: " + Path("MODELO.MDB"));
    TXTransfFile f(mdkTratamento);
    EXPECT_TRUE(f.OpenForImport(Path("MODELO.MDB")));
    EXPECT_TRUE(Run(Transf(2, tiLote), toGerar, Path("MODLOTE.MDB")).Started);
    EXPECT_EQ(Shown(), "Banco de dados Modelo riado com sucesso.\r\nArquivo: " + Path("MODLOTE.MDB"));
}

TEST_F(TransfTest, EveryEndingReleasesTheProjectAndTheNextRunCompletes) {
    Project(1, "M", 0);
    const std::string file = Path("T.MDB");
    WriteTratamentos(file, TratamentoRows(1, 25));
    TXGenotipagemTransf& t = Transf(1);

    // the semaphore held by a second client
    auto otherConn = Connect();
    auto other = OpenSession(*otherConn);
    other->gui.SemaphoreAcquire("SMF_PRJ", "", "1", true, false);
    ASSERT_EQ(other->WaitLine({"acquired:", "inuse:"}), "acquired:SMF_PRJ::1");
    TRun r = Run(t, toImportar, file);
    EXPECT_EQ(r.End->End, ceInUse);
    EXPECT_EQ(Shown(),
              "Outra sessão acessando este Projeto da Genotipagem.\r\nAguarde alguns segundos e tente a "
              "atualização novamente.");
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    other->gui.SemaphoreRelease("SMF_PRJ", "1");

    // an SQL error in the middle of the second pass
    // (a row the engine refuses: a check on PostgreSQL, a trigger on SQLite)
    if (UsePostgres())
        Exec("ALTER TABLE tratamento ADD CONSTRAINT boom CHECK (ncc <> 15)");
    else
        Exec("CREATE TRIGGER boom BEFORE INSERT ON tratamento WHEN NEW.ncc = 15 BEGIN SELECT RAISE(ABORT, "
             "'boom'); "
             "END");
    fs::copy_file(file, Path("BAD.MDB"));
    r = Run(t, toImportar, Path("BAD.MDB"));
    ASSERT_TRUE(r.End);
    EXPECT_EQ(r.End->End, ceSQLError);
    // The step names the failing row. The earlier passes are rolled back: no treatments remain,
    // the status stays 0, and the semaphore is free.
    EXPECT_EQ(r.End->Step, "ITRAT.15");
    EXPECT_EQ(Shown().rfind("sql error ITRAT.15:", 0), 0u) << Shown();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tratamento"), 0);
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id=1"), "0");
    EXPECT_TRUE(OtherAcquires(1));
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    Exec(UsePostgres() ? "ALTER TABLE tratamento DROP CONSTRAINT boom" : "DROP TRIGGER boom");
    // Once the trigger or check is gone, the same file imports fully, so the failed run left
    // nothing in the way.
    r = Run(t, toImportar, file);
    EXPECT_EQ(Shown(),
              "Dados Importados com Sucesso.\r\nIns: 25 / Atu.: 0 / Descart.: 0 / Lido: 4 / MDB.: 25");

    // another session changed the project since it was loaded
    Exec("UPDATE genotipagem SET status = 0 WHERE id = 1");
    // The loaded status becomes 1 while the stored status is set to 3. The mismatch ends the run
    // with ceStatusChanged, and the semaphore is still released.
    t.Project.Status = 1;
    Exec("UPDATE genotipagem SET status = 3 WHERE id = 1");
    r = Run(t, toImportar, file);
    EXPECT_EQ(r.End->End, ceStatusChanged);
    EXPECT_EQ(Shown(), "Outra Sessão atualizou as informações. Recarrege os dados novamente.");
    EXPECT_TRUE(OtherAcquires(1));

    // a value that does not convert is refused before the semaphore, nothing written
    Exec("UPDATE genotipagem SET status = 0 WHERE id = 1");
    Exec("DELETE FROM tratamento");
    t.Project.Status = 0;
    // The NC value 'dois' cannot be converted, so the file is refused during reading, before the
    // semaphore is taken or anything is written.
    WriteTratamentos(Path("TEXT.MDB"), {"1, 1, 1, 1, NULL, NULL", "2, 'dois', 1, 2, NULL, NULL"});
    r = Run(t, toImportar, Path("TEXT.MDB"));
    EXPECT_FALSE(r.Started);
    EXPECT_EQ(Shown(), "Valor inválido no campo [NC] (NCC 2): 'dois'");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tratamento"), 0);
}

TEST_F(TransfTest, DeletingTreatmentsSetsStatusZeroWhateverThePlates) {
    Project(1, "M", 0);
    Exec("INSERT INTO genotip_placa (id_genotipagem, id_placa, status) VALUES (1, 1, 0)");
    const std::string file = Path("T.MDB");
    WriteTratamentos(file, TratamentoRows(1, 4));
    TXGenotipagemTransf& t = Transf(1);
    // With a plate present, importing treatments moves the project to status 2.
    Run(t, toImportar, file);
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id=1"), "2");
    // status 2 refuses; a project at 1 asks
    EXPECT_FALSE(Run(t, toExcluir).Started);
    Exec("UPDATE genotipagem SET status = 1 WHERE id = 1");
    t.Project.Status = 1;
    TRun r = Run(t, toExcluir, {}, {mbYes});
    EXPECT_EQ(Shown(), "Confirma a exclusão dos Tratamentos?|Dados excluídos com Sucesso.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tratamento"), 0);
    EXPECT_EQ(Rows("SELECT status FROM genotipagem WHERE id=1"), "0");
    // After deleting, both the stored status and StatusOut are 0, even though the plate is still
    // there.
    EXPECT_EQ(t.StatusOut, 0);
}
