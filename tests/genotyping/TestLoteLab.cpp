// Laboratory batches against a real data server holding the whole schema (SQLite, and PostgreSQL in
// the second run): adding and removing plates under the project's semaphore with every refusal, the
// batch record's rules, and the batch's files read back.
#include "ULoteLabFixture.h"
#include "dataserver/sessions/USessionFixture.h"
#include "support/UAppSchema.h"
#include "foundation/UCp1252.h"
#include "genotyping/UXBrAPIPlateSubmission.h"
#include "genotyping/UXLoteLabExport.h"
#include "genotyping/UXLoteLabRules.h"
#include "genotyping/UXRelaPlacaLote.h"
#include "server/schema/UXSchemaApplier.h"
#include "sql/UTBStruct_App.h"
#include "sql/UXDBDataBaseStructure.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte, including "\r\n", so files compare exactly with the expected
// strings.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs on a session with the full application schema, plus a second client used only to hold or
// probe the project's semaphore.
class LoteLabTest : public SessionsTest {
protected:
    void SetUp() override {
        SessionsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // ApplyAppSchema returns an empty string on success; UsePostgres picks the dialect for the
        // second run.
        ASSERT_EQ(ApplyAppSchema(*sess, UsePostgres()), "");
        Exec("INSERT INTO cultura (id, nome) VALUES (1, 'SOJA')");
        // Person 7 is a user whose name the batch list and record show for the sender.
        Exec("INSERT INTO pessoa (id, nome, usuario) VALUES (7, 'ANA SOUZA', 'S')");
        Exec("INSERT INTO usuario (id, codigo) VALUES (7, 'ANA')");
        // The fixture rows go through this class's Exec, so any failing statement fails SetUp with
        // its SQL.
        InsertLoteLabFixture([this](const std::string& sql) { Exec(sql); });
        otherConn = Connect();
        other = OpenSession(*otherConn);
        // The operation is bound to project 10 and batch 1; OnEnable logs each enable or disable,
        // and OnEnd stores "CODE:done" or "CODE:not".
        rela = std::make_unique<TXRelaPlacaLote>(sess->gui);
        rela->IdGenotipagem = 10;
        rela->IdLoteLab = 1;
        rela->OnEnable = [this](bool on) { enables.push_back(on); };
        rela->OnEnd = [this](TXRelaPlacaLote::TOperation, const std::string& code, bool done) {
            ended = code + (done ? ":done" : ":not");
        };
        // The directory is named by process id so concurrent runs do not share files.
        dir = fs::temp_directory_path() / ("lotelab." + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // rela is built on sess->gui, so it is destroyed before the base tears the session down,
        // and the second session before its connection.
        rela.reset();
        other.reset();
        otherConn.reset();
        SessionsTest::TearDown();
        fs::remove_all(dir);
    }

    // ASSERT inside a void helper only leaves the helper, not the test; the failure still fails
    // the test.
    void Exec(const std::string& sql) { ASSERT_EQ(sess->Exec(sql), "") << sql; }
    std::string Rows(const std::string& sql) { return sess->Rows(sql); }
    // The plate's status and batch, and the batch's status: "3,1|1".
    std::string State(const std::string& plate, int batch = 1) {
        return Rows("SELECT status, id_lote_lab FROM genotip_placa WHERE nome = '" + plate + "'") + "|" +
               Rows("SELECT status FROM lote_lab WHERE id_lote_lab = " + std::to_string(batch));
    }
    // Runs an add or remove to its end; the messages it showed (UTF-8, "|"-joined).
    std::string Run(bool adding, const std::string& code) {
        // State from the last operation is cleared so the results reflect this call only.
        ended.reset();
        enables.clear();
        dialogs.Calls.clear();
        const bool started = adding ? rela->Add(code) : rela->Remove(code);
        // Add or Remove returns false when nothing is started, e.g. a blank code; then OnEnd never
        // fires and the 30000 ms wait is skipped.
        if (started) {
            EXPECT_TRUE(WaitFor([&] { return ended.has_value(); }, 30000)) << code;
        }
        std::string shown;
        for (const auto& c : dialogs.Calls)
            shown += (shown.empty() ? "" : "|") + Cp1252ToUtf8(c.Text);
        return shown;
    }
    // Whether a second client gets the project's semaphore at once (it gives it back).
    bool OtherAcquires() {
        other->log.clear();
        // A request for SMF_PRJ keyed by project "10"; WaitLine returns whichever of "acquired:"
        // or "inuse:" comes first.
        other->gui.SemaphoreAcquire("SMF_PRJ", "", "10", false, false);
        const std::string line = other->WaitLine({"acquired:", "inuse:"});
        if (line.rfind("acquired:", 0) != 0)
            return false;
        // The semaphore is given back so the probe leaves the project free for the next operation.
        other->gui.SemaphoreRelease("SMF_PRJ", "10");
        return true;
    }
    TXSQL* Export(int kind) {
        // Every export kind is bound to project 10 and batch 1.
        return sess->Query(TXLoteLabExport::SQL(kind), [](TXSQL& s) {
            s.ParamInteger("id_genotipagem", 10);
            s.ParamInteger("id_lote_lab", 1);
        });
    }

    std::unique_ptr<TConn> otherConn;
    std::unique_ptr<TSess> other;
    std::unique_ptr<TXRelaPlacaLote> rela;
    std::vector<bool> enables;
    std::optional<std::string> ended;
    fs::path dir;
    TXScriptedDialogs dialogs;
    // Installs the scripted dialogs for the fixture's lifetime; declared after dialogs, it is
    // destroyed first.
    TXDialogServiceScope scope{dialogs};
};

} // namespace

TEST_F(LoteLabTest, TheBatchListAndRecordLoad) {
    // Batch 2 gets sender 7 so the list and record show that person's name rather than the user
    // code.
    Exec("UPDATE lote_lab SET id_usuario_envio = 7 WHERE id_lote_lab = 2");
    TXSQL* list = sess->Query(std::string("SELECT ") + TXLoteLabRules::kListSelect + " FROM " +
                                  TXLoteLabRules::kListFrom + " WHERE " + TXLoteLabRules::kListWhere +
                                  " ORDER BY " + TXLoteLabRules::kListOrder,
                              [](TXSQL& s) { s.ParamInteger("id_genotipagem", 10); });
    ASSERT_NE(list, nullptr) << sess->error;
    ASSERT_EQ(list->RecordCount(), 3);
    // Row 1 in the list's order is L2.
    EXPECT_EQ(list->FieldValueAt(1, "nome").AsString(), "L2");
    EXPECT_EQ(list->FieldValueAt(1, "codigo_resp_envio").AsString(), "ANA SOUZA");

    // The record query also binds the plate link id, here 2.
    TXSQL* record = sess->Query(TXLoteLabRules::kSQLRecord, [](TXSQL& s) {
        s.ParamInteger("id_genotipagem", 10);
        s.ParamInteger("id_lote_lab", 2);
        s.ParamInteger("id_lote_lab_placa", 2);
    });
    ASSERT_NE(record, nullptr) << sess->error;
    ASSERT_EQ(record->RecordCount(), 1);
    EXPECT_EQ(record->FieldValueAt(0, "qte_placa").AsInt64(), 1);
    EXPECT_EQ(record->FieldValueAt(0, "nome_usuario_envio").AsString(), "ANA SOUZA");
}

TEST_F(LoteLabTest, ButtonsAndRecordRules) {
    // The list's buttons: (has row, status) -> "Lote x Placa", "Relatórios".
    const std::tuple<bool, int, bool, bool> buttons[] = {
        {false, 0, false, false}, {true, 0, true, false}, {true, 1, true, true}, {true, 2, false, true}};
    for (const auto& [row, status, edit, files] : buttons) {
        const TXLoteLabButtons b = TXLoteLabRules::Buttons(row, status);
        EXPECT_EQ(b.LotePlaca, edit) << status;
        EXPECT_EQ(b.Relatorios, files) << status;
    }
    // The record: (operation, status, plates) -> check visible, check enabled, confirm, message.
    struct TCase {
        int op, status, plates;
        bool checkVisible, checkEnabled, confirm;
        const char* message;
    };
    const TCase cases[] = {
        {1, 0, 0, false, false, true, ""},
        {2, 0, 0, true, false, true, ""},
        {2, 1, 3, true, true, true, ""},
        {2, 2, 3, true, false, false, "Lote já finalizado.\r\nNão pode ser alterado."},
        {3, 1, 3, true, false, false, ""},
        {4, 0, 0, true, false, true, ""},
        {4, 1, 2, true, false, false, ""},
    };
    for (const TCase& c : cases) {
        const TXLoteLabCadState s = TXLoteLabRules::CadState(c.op, c.status, c.plates);
        EXPECT_EQ(s.CheckVisible, c.checkVisible) << c.op << "/" << c.status;
        EXPECT_EQ(s.CheckEnabled, c.checkEnabled) << c.op << "/" << c.status;
        EXPECT_EQ(s.ConfirmEnabled, c.confirm) << c.op << "/" << c.status;
        EXPECT_EQ(Cp1252ToUtf8(s.Message), c.message);
    }
    // Validation: a name always; a person and a date once the batch is closed for sending.
    auto texts = [](const std::vector<TXLoteLabMissing>& v) {
        std::string all;
        for (const auto& m : v)
            all += (all.empty() ? "" : "|") + Cp1252ToUtf8(m.Message);
        return all;
    };
    EXPECT_EQ(texts(TXLoteLabRules::Validate("L1", false, false, false)), "");
    // A name of only a space counts as missing, and then the person and date are not reported even
    // with the other two flags true.
    EXPECT_EQ(texts(TXLoteLabRules::Validate(" ", false, true, true)), "Informe o valor para o campo Lote");
    EXPECT_EQ(
        texts(TXLoteLabRules::Validate("L1", true, false, false)),
        "Informe o valor para o campo Responsável pela Amostra|Informe o valor para o campo Data de Envio "
        "da Amostra para o Laboratório.");
    EXPECT_EQ(TXLoteLabRules::StatusToWrite(1, false), 0);
    EXPECT_EQ(TXLoteLabRules::StatusToWrite(2, true), 2);
    EXPECT_EQ(TXLoteLabRules::StatusToWrite(2, false), -1);
    EXPECT_EQ(TXLoteLabRules::StatusToWrite(4, false), -1);
}

TEST_F(LoteLabTest, PlatesAreAddedAndMoveTheBatch) {
    // The lowercase code comes back upper-cased in OnEnd; the plate moves to status 3 in batch 1
    // and the batch from 0 to 1.
    EXPECT_EQ(Run(true, "p002"), "");
    EXPECT_EQ(*ended, "P002:done");
    EXPECT_EQ(State("P002"), "3,1|1");
    // The screen is disabled for the operation and enabled again at its end.
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    // Surrounding spaces are trimmed before the lookup.
    EXPECT_EQ(Run(true, " P003 "), "");
    EXPECT_EQ(State("P003"), "3,1|1");
    // A finished operation leaves the semaphore free and returns to opNone.
    EXPECT_TRUE(OtherAcquires());
    EXPECT_EQ(rela->Operation(), TXRelaPlacaLote::opNone);
}

TEST_F(LoteLabTest, EachRefusalLeavesTheDatabaseAndReleasesTheProject) {
    const std::string rastreado =
        "A Placa ainda não tem dados de coleta.\r\nEsta placa deve ser separado para "
        "ser RASTREADO.\r\nFavor entrar em contato com o Responsável pela Coleta.";
    const std::string descartado =
        "A Placa está com poços duplicados.\r\nEsta placa deve ser separado para "
        "ser DESCARTADO.\r\nFavor entrar em contato com o Responsável pela Coleta.";
    struct TCase {
        int batch;
        const char* code;
        std::string message;
    };
    // P001 lacks collection data, P004 has duplicated wells, P005 already belongs to L2, X999 does
    // not exist, batch 3 is closed to plates, and batch 9 does not exist.
    const TCase cases[] = {
        {1, "P001", rastreado},
        {1, "P004", descartado},
        {1, "P005", "A Placa já foi adicionado ao lote L2."},
        {1, "X999", "Placa não encontrada."},
        {3, "P002", "Lote não está mais disponível para cadastro de placas."},
        {9, "P002", "Lote não encontrado.\r\nFavor fechar a tela e iniciar novamente."},
    };
    // Snapshot of every plate and batch before all refusals, compared once after the loop.
    const std::string before = Rows("SELECT nome, status, id_lote_lab FROM genotip_placa ORDER BY id_placa") +
                               Rows("SELECT status FROM lote_lab ORDER BY id_lote_lab");
    for (const TCase& c : cases) {
        rela->IdLoteLab = c.batch;
        EXPECT_EQ(Run(true, c.code), c.message) << c.code;
        EXPECT_EQ(*ended, std::string(c.code) + ":not");
        EXPECT_EQ(enables, (std::vector<bool>{false, true})) << c.code;
        // Each refusal must still release the project.
        EXPECT_TRUE(OtherAcquires()) << c.code;
    }
    EXPECT_EQ(Rows("SELECT nome, status, id_lote_lab FROM genotip_placa ORDER BY id_placa") +
                  Rows("SELECT status FROM lote_lab ORDER BY id_lote_lab"),
              before);
    rela->IdLoteLab = 1;
    // A blank code is refused before anything starts: no OnEnd, no enable toggling, only the
    // message.
    EXPECT_EQ(Run(true, ""), "Informe o código da placa a ser adicionado ao lote.");
    EXPECT_FALSE(ended.has_value());
    EXPECT_TRUE(enables.empty());
    EXPECT_EQ(Run(false, " "), "Informe o código da placa a ser excluído do lote.");
}

TEST_F(LoteLabTest, TheProjectHeldByAnotherClientRefusesAndARetryWorks) {
    other->gui.SemaphoreAcquire("SMF_PRJ", "", "10", false, false);
    // The second client holds the project first, so the add cannot take the semaphore.
    ASSERT_EQ(other->WaitLine({"acquired:", "inuse:"}), "acquired:SMF_PRJ::10");
    EXPECT_EQ(
        Run(true, "P002"),
        "Outra sessão acessando este Projeto.\r\nAguarde alguns segundos e tente a atualização novamente.");
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    // The refused add changed nothing: P002 stays at status 1 in no batch and the batch at 0.
    EXPECT_EQ(State("P002"), "1,|0");
    other->gui.SemaphoreRelease("SMF_PRJ", "10");
    EXPECT_EQ(Run(true, "P002"), "");
    EXPECT_EQ(State("P002"), "3,1|1");
}

// An error of the server inside the transaction: nothing stays written, the project is free again and
// the next operation works.
TEST_F(LoteLabTest, AnSQLErrorInTheTransactionRollsBackAndReleases) {
    // Each dialect gets a trigger that raises an error on updating plate P006, so the failure
    // happens inside the add's transaction.
    if (UsePostgres()) {
        Exec("CREATE FUNCTION refuse_p006() RETURNS trigger AS $$ BEGIN IF NEW.nome = 'P006' THEN RAISE "
             "EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
        Exec("CREATE TRIGGER refuse_p006 BEFORE UPDATE ON genotip_placa FOR EACH ROW EXECUTE FUNCTION "
             "refuse_p006()");
    } else {
        Exec("CREATE TRIGGER refuse_p006 BEFORE UPDATE ON genotip_placa WHEN NEW.nome = 'P006' BEGIN SELECT "
             "RAISE(ABORT, 'refused'); END");
    }
    const std::string shown = Run(true, "P006");
    // The shown text starts with the failing step's tag followed by the server's message.
    EXPECT_EQ(shown.rfind("sql error upd.rela.placa:", 0), 0u) << shown;
    EXPECT_EQ(*ended, "P006:not");
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    // P006 keeps status 2 and the batch stays at 0.
    EXPECT_EQ(State("P006"), "2,|0") << "the batch's status change was rolled back with the plate";
    EXPECT_TRUE(OtherAcquires());
    EXPECT_EQ(Run(true, "P002"), "");
    EXPECT_EQ(State("P002"), "3,1|1");
}

TEST_F(LoteLabTest, RemovingGivesThePlateItsStatusBack) {
    ASSERT_EQ(Run(true, "P002"), "");
    ASSERT_EQ(Run(true, "P003"), "");
    // A plate of another batch, and a "no" to the question, change nothing.
    EXPECT_EQ(Run(false, "P005"), "A placa a ser excluído não está vinculado ao lote sendo manipulado.");
    // The queued answer is consumed by the confirmation, whose question is therefore among the
    // shown texts.
    dialogs.PushAnswer(mbNo);
    EXPECT_EQ(Run(false, "P003"), "Confirma a exclusão da Placa [P003] do lote de envio?");
    EXPECT_EQ(State("P003"), "3,1|1");
    EXPECT_TRUE(OtherAcquires());
    // One of two plates: the batch keeps its status; both treatment wells filled: back to 2.
    dialogs.PushAnswer(mbYes);
    // P003 returns to status 2 without a batch; the batch stays at 1 because P002 is still in it.
    EXPECT_EQ(Run(false, "p003"),
              "Confirma a exclusão da Placa [P003] do lote de envio?|Placa removido do lote com sucesso.");
    EXPECT_EQ(State("P003"), "2,|1");
    // The last plate, with a treatment well still empty (the empty controls do not count): back to 1,
    // and the batch is empty again.
    dialogs.PushAnswer(mbYes);
    Run(false, "P002");
    // P002 returns to status 1 and the emptied batch goes back to 0.
    EXPECT_EQ(State("P002"), "1,|0");
    EXPECT_TRUE(OtherAcquires());
}

TEST_F(LoteLabTest, TheThreeFilesReadBack) {
    ASSERT_EQ(Run(true, "P002"), "");
    ASSERT_EQ(Run(true, "P003"), "");
    // The export writes the batch name "L;1" as "L,1", so the name cannot break the ";" columns.
    Exec("UPDATE lote_lab SET nome = 'L;1' WHERE id_lote_lab = 1");
    // The expected files carry the same raw 0xC7 byte, so the files are written in Windows-1252
    // without conversion.
    Exec("UPDATE genotipagem SET projeto_codigo = 'PRJ\xc7' WHERE id = 10"); // "PRJÇ" in Windows-1252
    struct TCase {
        int kind;
        std::string expected;
    };
    // Two plates of four wells give 8 rows in the well files and 2 in the plate list; controls
    // have an empty SUBJECT_ID or NCC.
    const TCase cases[] = {
        {ekKraken, "SUBJECT_ID;PLATE_ID;WELL;SAMPLE_TYPE;PLATE_TYPE\r\n"
                   ";P002;A1;;4\r\n123456789012345678;P002;B1;;4\r\nNEG;P002;C1;;4\r\n;P002;D1;C;4\r\n"
                   "1003;P003;A1;;4\r\n2003;P003;B1;;4\r\nNEG;P003;C1;;4\r\n;P003;D1;C;4\r\n"},
        {ekPlacas, "LOTE;PLACA_DNA;PROJETO;\r\nL,1;P002;PRJ\xc7;\r\nL,1;P003;PRJ\xc7;\r\n"},
        {ekPlacasPocos, "PLACA;POCO;NCC;AMOSTRA;INFO_CONTROLE\r\n"
                        "P002;A1;;COLETA;\r\nP002;B1;123456789012345678;COLETA;\r\nP002;C1;;CONTROLE;NEG\r\n"
                        "P002;D1;;CONTROLE;\r\nP003;A1;1003;COLETA;\r\nP003;B1;2003;COLETA;\r\n"
                        "P003;C1;;CONTROLE;NEG\r\nP003;D1;;CONTROLE;\r\n"},
    };
    for (const TCase& c : cases) {
        TXSQL* rows = Export(c.kind);
        ASSERT_NE(rows, nullptr) << sess->error;
        // Each kind writes its own file, named by the kind's number.
        const fs::path file = dir / ("K" + std::to_string(c.kind) + ".CSV");
        std::vector<std::string> progress;
        std::string error;
        ASSERT_TRUE(TXLoteLabExport::WriteCSV(
            c.kind, *rows, file.string(),
            [&](int n, int total) { progress.push_back(TXLoteLabExport::Progress(n, total)); }, error))
            << error;
        EXPECT_EQ(ReadAll(file), c.expected) << c.kind;
        ASSERT_FALSE(progress.empty());
        // Progress pads both counts to four digits: 2 plates, or 8 wells for the other two kinds.
        EXPECT_EQ(progress.back(), c.kind == ekPlacas ? "Registros Exportados: (0002/0002)"
                                                      : "Registros Exportados: (0008/0008)");
    }
    // The interface file needs a closed batch; the listings do not.
    EXPECT_EQ(TXLoteLabExport::Refusal(ekKraken, 1),
              "Deve-se finalizar o lote para gerar os dados de coleta para o Kraken.");
    EXPECT_EQ(TXLoteLabExport::Refusal(ekKraken, 2), "");
    EXPECT_EQ(TXLoteLabExport::Refusal(ekPlacas, 1), "");
    EXPECT_EQ(TXLoteLabExport::Refusal(ekPlacasPocos, 0), "");
}

// The device fills while the file is written: failure reported, no file left at the name.
TEST_F(LoteLabTest, AFullDeviceLeavesNoFile) {
    ASSERT_EQ(Run(true, "P002"), "");
    TXSQL* rows = Export(ekPlacasPocos);
    ASSERT_NE(rows, nullptr) << sess->error;
    const fs::path file = dir / "CHEIO.CSV";
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The header "PLACA;POCO;NCC;AMOSTRA;INFO_CONTROLE\r\n" is 38 bytes, so the first write
    // already exceeds 16.
    small.rlim_cur = 16; // less than the header
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool ok = TXLoteLabExport::WriteCSV(ekPlacasPocos, *rows, file.string(), {}, error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(file));
    // An empty directory shows that no partial or temporary file was left under another name
    // either.
    EXPECT_TRUE(fs::is_empty(dir));
}

// The vendor submission of a batch, checked against its JSON Schema by a validator of its own.
TEST_F(LoteLabTest, TheBrAPISubmissionMatchesItsSchema) {
    ASSERT_EQ(Run(true, "P002"), "");
    ASSERT_EQ(Run(true, "P003"), "");
    TXSQL* rows = Export(ekBrAPI);
    ASSERT_NE(rows, nullptr) << sess->error;
    TXBrAPIPlateSubmission brapi;
    brapi.ClientId = "PRJ";
    const fs::path file = dir / "PRJ.JSON";
    std::string error;
    ASSERT_TRUE(brapi.Write(*rows, file.string(), error)) << error;
    const nlohmann::json j = nlohmann::json::parse(ReadAll(file));
    // P002 has one treatment well without its treatment: 7 samples.
    EXPECT_EQ(j["numberOfSamples"], 7);
    EXPECT_EQ(j["clientId"], "PRJ");
    ASSERT_EQ(j["plates"].size(), 2u);
    EXPECT_EQ(j["plates"][0]["clientPlateId"], "P002");
    EXPECT_EQ(j["plates"][0]["sampleSubmissionFormat"], "TUBES");
    // P002 keeps B1, its control C1 (comments "CONTROLE NEG") and control D1, which has no NCC and
    // gets "P002_D1" as its id.
    ASSERT_EQ(j["plates"][0]["samples"].size(), 3u);
    const nlohmann::json& s = j["plates"][0]["samples"][0];
    EXPECT_EQ(s["clientSampleId"], "123456789012345678");
    EXPECT_EQ(s["well"], "B1");
    // Row and column are split from the well name: "B1" gives row "B", column 1.
    EXPECT_EQ(s["row"], "B");
    EXPECT_EQ(s["column"], 1);
    EXPECT_EQ(s["organismName"], "SOJA");
    EXPECT_EQ(j["plates"][0]["samples"][1]["comments"], "CONTROLE NEG");
    EXPECT_EQ(j["plates"][0]["samples"][2]["clientSampleId"], "P002_D1");

    // The schema file is looked up under the directory named by SV_SOURCE_DIR.
    const char* source = std::getenv("SV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string schema = std::string(source) + "/docs/brapi-vendor-plate-submission.schema.json";
    // The validator runs in Python's jsonschema with the 2020-12 draft; std::system returns 0 only
    // when the script exits with 0.
    const std::string cmd =
        "python3 -c 'import json,sys,jsonschema; "
        "jsonschema.Draft202012Validator(json.load(open(sys.argv[1]))).validate(json.load(open("
        "sys.argv[2])))' '" +
        schema + "' '" + file.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // A broken file is refused by the same check, so the check can fail.
    std::ofstream(dir / "BAD.JSON")
        << R"({"clientId":"PRJ","numberOfSamples":1,"sampleType":"Leaf","plates":[]})";
    const std::string bad =
        "python3 -c 'import json,sys,jsonschema; "
        "jsonschema.Draft202012Validator(json.load(open(sys.argv[1]))).validate(json.load(open("
        "sys.argv[2])))' '" +
        schema + "' '" + (dir / "BAD.JSON").string() + "' 2>/dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
}
