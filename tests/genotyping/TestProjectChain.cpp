// The project chain runner against a real data server: the semaphore, the status re-read, named steps
// in a transaction, and the one ending of every outcome (semaphore free for a second client at once,
// the screen enabled exactly once, nothing half written, the session usable again).
#include "dataserver/sessions/USessionFixture.h"
#include "foundation/UCp1252.h"
#include "genotyping/UXProjectChain.h"

#include <optional>

namespace {

// The status re-read. It returns project :id's row, or no row once it is deleted, and
// RegistrationStatusRule judges the result.
const char* kStatusSQL =
    "SELECT genotipagem.id, genotipagem.status, genotipagem.tipo_coleta   FROM genotipagem  "
    "WHERE (genotipagem.id = :id) ";
// The table's primary key is (ID_GENOTIPAGEM, ID_GENE), so inserting the same gene twice for
// project 7 fails. AddSave(1, 1) and the tests' pre-inserted rows rely on that to provoke a SQL
// error.
const char* kInsertGene = "INSERT INTO GENOTIPAGEMGENE (ID_GENOTIPAGEM, ID_GENE) VALUES (:ID, :GENE)";

// The chain runs on the fixture's session, sess. A second session on its own connection, other,
// plays another client: it contends for the SMF_PRJ semaphore and changes or deletes rows behind
// the chain's back.
class ProjectChainTest : public SessionsTest {
public:
    // Each test starts with project 7 at status 1, the status AddSave(1) expects. The four
    // callbacks record every enable, wait text, re-read and ending, for the tests to compare
    // afterwards.
    void SetUp() override {
        SessionsTest::SetUp();
        // Nothing is created when the base fixture skipped the test or already failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(sess->Exec("CREATE TABLE GENOTIPAGEM (ID INTEGER NOT NULL PRIMARY KEY, STATUS INTEGER, "
                             "TIPO_COLETA VARCHAR(1))"),
                  "");
        ASSERT_EQ(sess->Exec("CREATE TABLE GENOTIPAGEMGENE (ID_GENOTIPAGEM INTEGER NOT NULL, ID_GENE INTEGER "
                             "NOT NULL, PRIMARY KEY (ID_GENOTIPAGEM, ID_GENE))"),
                  "");
        ASSERT_EQ(sess->Exec("INSERT INTO GENOTIPAGEM (ID, STATUS, TIPO_COLETA) VALUES (7, 1, 'M')"), "");
        otherConn = Connect();
        other = OpenSession(*otherConn);
        chain = std::make_unique<TXProjectChain>(sess->gui);
        chain->OnEnable = [this](bool on) { enables.push_back(on); };
        chain->OnWait = [this](const std::string& s) { waits.push_back(s); };
        chain->OnReread = [this](const TXChainResult&) { ++rereads; };
        chain->OnEnd = [this](const TXChainResult& r) { ended = r; };
    }
    // Teardown goes in reverse order of creation: the chain, then the other session, then its
    // connection, and only then the base fixture's session.
    void TearDown() override {
        chain.reset();
        other.reset();
        otherConn.reset();
        SessionsTest::TearDown();
    }

    // The save of a project: status re-read, then two genes in one transaction.
    void AddSave(int64_t loadedStatus, int secondGene = 2) {
        // A select named PASSO1.SQL re-reads the status and compares it with loadedStatus as a
        // change (not an insert). Then one transaction inserts genes 1 and secondGene and commits.
        // "Gravando" is the wait text shown while gene 1 is written. A secondGene of 1 duplicates
        // the key and makes the transaction fail.
        chain->AddSelect(
            "PASSO1.SQL", kStatusSQL, [](TXSQL& s) { s.ParamInteger("id", 7); },
            TXProjectChain::RegistrationStatusRule(false, loadedStatus));
        chain->AddStartTransaction();
        chain->AddCommand("ins.gene1", kInsertGene, Gene(1), "Gravando");
        chain->AddCommand("ins.gene2", kInsertGene, Gene(secondGene));
        chain->AddCommit("commit");
    }
    // The gene is captured by value, so the params proc can still be used after Gene returns.
    static TXProjectChain::TParamsProc Gene(int gene) {
        return [gene](TXSQL& s) {
            s.ParamInteger("ID", 7);
            s.ParamInteger("GENE", gene);
        };
    }
    // Returns false when Start refuses at once. Otherwise it waits up to 30 s for OnEnd, and ended
    // was cleared first so an earlier run's result can't satisfy it.
    bool RunToEnd(int64_t id = 7) {
        ended.reset();
        if (!chain->Start(id))
            return false;
        return WaitFor([&] { return ended.has_value(); }, 30000);
    }
    // Whether the second client gets the project's semaphore at once (it gives it back).
    bool OtherAcquires(const std::string& key = "7") {
        // The log is cleared so WaitLine sees only the answer to this request.
        other->log.clear();
        other->gui.SemaphoreAcquire("SMF_PRJ", "", key, true, false);
        const std::string line = other->WaitLine({"acquired:", "inuse:"});
        // rfind(..., 0) == 0 is a starts-with test: an "inuse:" line, or anything else, counts as
        // refused.
        if (line.rfind("acquired:", 0) != 0)
            return false;
        // A granted semaphore is released at once, so the probe leaves it as it found it.
        other->gui.SemaphoreRelease("SMF_PRJ", key);
        return true;
    }
    // Counts every gene row, whatever the project, which is why each loop deletes them before the
    // next case.
    int64_t Genes() { return sess->Count("SELECT COUNT(*) FROM GENOTIPAGEMGENE"); }

    std::unique_ptr<TConn> otherConn;
    std::unique_ptr<TSess> other;
    std::unique_ptr<TXProjectChain> chain;
    std::vector<bool> enables;
    std::vector<std::string> waits;
    int rereads = 0;
    // Empty until OnEnd fires, so has_value() tells whether the run has ended.
    std::optional<TXChainResult> ended;
    TXScriptedDialogs dialogs;
    // It is declared after dialogs, so it is built after them and destroyed before them. For the
    // whole test, every message the chain shows lands in dialogs, where the tests read it.
    TXDialogServiceScope scope{dialogs};
};

} // namespace

TEST_F(ProjectChainTest, ASaveRunsItsStepsUnderTheSemaphoreAndEndsOnce) {
    std::vector<std::string> seenByOther;
    AddSave(1);
    // While the chain holds the project, a second client is refused.
    chain->AddAction("probe", [&] {
        seenByOther.push_back(OtherAcquires() ? "acquired" : "inuse");
        return TXChainStep::Next();
    });
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(ended->End, ceSuccess);
    EXPECT_TRUE(ended->Committed);
    EXPECT_EQ(seenByOther, std::vector<std::string>{"inuse"});
    EXPECT_EQ(Genes(), 2);
    // The screen is disabled once at the start and enabled once at the end.
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    // The wait texts are the semaphore request, the step's own "Gravando", and an empty text that
    // clears the wait at the end.
    EXPECT_EQ(waits, (std::vector<std::string>{"Solicitando acesso exclusivo", "Gravando", ""}));
    EXPECT_EQ(rereads, 1);
    EXPECT_TRUE(dialogs.Calls.empty());
    EXPECT_TRUE(OtherAcquires());
    EXPECT_FALSE(chain->Running());
}

TEST_F(ProjectChainTest, HeldByAnotherClientTheScreenIsUsableAndARetrySucceeds) {
    // The other client holds project 7's semaphore before the chain starts.
    other->gui.SemaphoreAcquire("SMF_PRJ", "", "7", true, false);
    ASSERT_EQ(other->WaitLine({"acquired:", "inuse:"}), "acquired:SMF_PRJ::7");
    AddSave(1);
    ASSERT_TRUE(RunToEnd());
    // ceInUse ends the run before any step, so nothing is written and exactly one message is
    // shown.
    EXPECT_EQ(ended->End, ceInUse);
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(Cp1252ToUtf8(dialogs.Calls[0].Text),
              "Outra sessão acessando este Projeto da Genotipagem.\r\nAguarde "
              "alguns segundos e tente a atualização novamente.");
    EXPECT_EQ(Genes(), 0);
    // A semaphore of another project is not in the way.
    EXPECT_TRUE(OtherAcquires("8"));

    // Once it is released, a second Start on the same chain and steps succeeds.
    other->gui.SemaphoreRelease("SMF_PRJ", "7");
    enables.clear();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(ended->End, ceSuccess);
    EXPECT_EQ(Genes(), 2);
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
}

// Every way out: the semaphore is free for a second client at once, the screen enabled exactly once,
// nothing of the transaction stays, and the same session saves at the next attempt.
TEST_F(ProjectChainTest, EveryEndReleasesTheProjectAndRollsBack) {
    struct TCase {
        const char* name;
        TXChainEnd end;
        std::function<void(ProjectChainTest&)> setup;
        const char* message; // UTF-8; "" when none, "*" when any
    };
    // Each case builds its own steps and expects one ending and one message. Whatever happens, the
    // shared checks below must hold.
    const std::vector<TCase> cases = {
        {"status changed by another session", ceStatusChanged,
         [](ProjectChainTest& t) {
             // The stored status becomes 2 while the save was loaded at 1, so the re-read stops
             // with ceStatusChanged.
             ASSERT_EQ(t.other->Exec("UPDATE GENOTIPAGEM SET STATUS = 2 WHERE ID = 7"), "");
             t.AddSave(1);
         },
         "Outra Sessão atualizou as informações em edição. Recarrege os dados novamente."},
        {"deleted by another session", ceDeleted,
         [](ProjectChainTest& t) {
             ASSERT_EQ(t.other->Exec("DELETE FROM GENOTIPAGEM WHERE ID = 7"), "");
             t.AddSave(1);
         },
         "O Cadastro foi excluído por outra Sessão."},
        {"refused by a check inside the transaction", ceRefused,
         [](ProjectChainTest& t) {
             // No status select here: the check stops inside the open transaction after gene 1 was
             // inserted, and the insert must be rolled back.
             t.chain->AddStartTransaction();
             t.chain->AddCommand("ins.gene1", kInsertGene, Gene(1));
             t.chain->AddAction("check", [] {
                 return TXChainStep::Stop(
                     ceRefused, Utf8ToCp1252("Código de Projeto do tipo CHIPPER não pode ser duplicado."));
             });
             t.chain->AddCommit("commit");
         },
         "Código de Projeto do tipo CHIPPER não pode ser duplicado."},
        {"declined question", ceDeclined,
         [](ProjectChainTest& t) {
             // The scripted No answers the question. The ask step sits before AddSave's steps, so
             // the run stops before anything is written, and with an empty message.
             t.dialogs.PushAnswer(mbNo);
             t.chain->AddAction("ask", [] {
                 return Confirm(Utf8ToCp1252("Confirma Gravação?")) ? TXChainStep::Next()
                                                                    : TXChainStep::Stop(ceDeclined);
             });
             t.AddSave(1);
         },
         ""},
        {"a write that must change a row changed none", ceStatusChanged,
         [](ProjectChainTest& t) {
             t.chain->AddStartTransaction();
             t.chain->AddCommand("ins.gene1", kInsertGene, Gene(1));
             // This update changes one row, so RequireChangedRow lets the chain go on. Its
             // TIPO_COLETA = 'R' must still be rolled back (checked below).
             t.chain->AddCommand("upd.tipo", "UPDATE GENOTIPAGEM SET TIPO_COLETA = 'R' WHERE ID = 7",
                                 nullptr);
             t.chain->RequireChangedRow(); // changes one: goes on
             // The status is 1, so "STATUS = 0" matches no row, and RequireChangedRow ends the run
             // with ceStatusChanged.
             t.chain->AddCommand("upd.status",
                                 "UPDATE GENOTIPAGEM SET STATUS = 2 WHERE ID = 7 AND STATUS = 0", nullptr);
             t.chain->RequireChangedRow();
             t.chain->AddCommit("commit");
         },
         "Este registro foi alterado ou excluído por outra sessão."},
        {"SQL error in the transaction", ceSQLError, [](ProjectChainTest& t) { t.AddSave(1, 1); }, "*"},
        {"SQL error before the transaction", ceSQLError,
         [](ProjectChainTest& t) {
             // Fails before any transaction is open. The rule is nullptr since the select never
             // returns rows.
             t.chain->AddSelect("PASSO2.SQL", "SELECT nada FROM tabela_que_nao_existe", nullptr, nullptr);
             t.AddSave(1);
         },
         "*"},
        {"exception in a step", ceFailed,
         [](ProjectChainTest& t) {
             t.chain->AddStartTransaction();
             t.chain->AddCommand("ins.gene1", kInsertGene, Gene(1));
             // An exception thrown by a step ends the run as ceFailed, with the exception's text
             // as the message.
             t.chain->AddAction("boom", []() -> TXChainStep { throw std::runtime_error("falhou"); });
         },
         "falhou"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Project 7 is put back at status 1 and the chain's steps, counters and dialogs are
        // emptied, so no case sees another's leftovers.
        ASSERT_EQ(sess->Exec("DELETE FROM GENOTIPAGEM"), "");
        ASSERT_EQ(sess->Exec("INSERT INTO GENOTIPAGEM (ID, STATUS, TIPO_COLETA) VALUES (7, 1, 'M')"), "");
        chain->ClearSteps();
        enables.clear();
        rereads = 0;
        dialogs.Clear();
        c.setup(*this);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(ended->End, c.end);
        EXPECT_FALSE(ended->Committed);
        EXPECT_EQ(enables, (std::vector<bool>{false, true}));
        const std::string message = c.message;
        if (message.empty()) {
            EXPECT_EQ(ended->Message, "");
        } else if (message == "*") {
            // For "*" the message only has to start with "sql error ", and the same text must be
            // the first error dialog shown.
            EXPECT_EQ(ended->Message.rfind("sql error ", 0), 0u) << ended->Message;
            EXPECT_EQ(Cp1252ToUtf8(dialogs.Texts(mtError).at(0)), Cp1252ToUtf8(ended->Message));
        } else {
            EXPECT_EQ(Cp1252ToUtf8(ended->Message), message);
        }
        // Only a changed or deleted record asks the screen to re-read. For example, ceRefused and
        // ceSQLError leave rereads at 0.
        EXPECT_EQ(rereads, (c.end == ceStatusChanged || c.end == ceDeleted) ? 1 : 0);
        EXPECT_TRUE(OtherAcquires()) << "the semaphore must be free at once";
        EXPECT_FALSE(sess->gui.InTransaction());
        EXPECT_EQ(Genes(), 0) << "nothing of the transaction stays";
        EXPECT_EQ(sess->Count("SELECT COUNT(*) FROM GENOTIPAGEM WHERE TIPO_COLETA = 'R'"), 0);

        // The same session and chain save at the next attempt.
        ASSERT_EQ(sess->Exec("UPDATE GENOTIPAGEM SET STATUS = 1"), "");
        chain->ClearSteps();
        AddSave(1);
        ASSERT_TRUE(RunToEnd());
        // After a delete there is still no row, so the retry again ends as ceDeleted and writes
        // nothing. Every other case must now succeed.
        EXPECT_EQ(ended->End, c.end == ceDeleted ? ceDeleted : ceSuccess) << ended->Message;
        if (c.end != ceDeleted) {
            EXPECT_EQ(Genes(), 2);
        }
        ASSERT_EQ(sess->Exec("DELETE FROM GENOTIPAGEMGENE"), "");
    }
}

// RegistrationStatusRule(inserting, loaded) returns a judge of the status rows. With no row, it
// passes only for an insert and otherwise reports ceDeleted. A stored 0 always passes, even
// against a loaded 3. Otherwise stored must equal loaded: loaded 0 against a stored 2 is still a
// change.
TEST_F(ProjectChainTest, RegistrationStatusRule) {
    struct TCase {
        const char* name;
        bool inserting;
        int64_t loaded;
        std::optional<int> stored; // none: no row
        TXChainEnd end;
    };
    const std::vector<TCase> cases = {
        {"insert, no row", true, 0, std::nullopt, ceNone},
        {"change, no row", false, 1, std::nullopt, ceDeleted},
        {"stored 0", false, 3, 0, ceNone},
        {"stored as loaded", false, 3, 3, ceNone},
        {"stored differs", false, 1, 2, ceStatusChanged},
        {"loaded 0, stored 2", false, 0, 2, ceStatusChanged},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(sess->Exec("DELETE FROM GENOTIPAGEM"), "");
        if (c.stored) {
            ASSERT_EQ(sess->Exec("INSERT INTO GENOTIPAGEM (ID, STATUS) VALUES (7, " +
                                 std::to_string(*c.stored) + ")"),
                      "");
        }
        // The query runs directly on the session, outside any chain, so only the rule is
        // exercised.
        TXSQL* rows = sess->Query(kStatusSQL, [](TXSQL& s) { s.ParamInteger("id", 7); });
        ASSERT_NE(rows, nullptr) << sess->error;
        EXPECT_EQ(TXProjectChain::RegistrationStatusRule(c.inserting, c.loaded)(*rows).End, c.end);
        // The query is freed before the next case runs its own.
        sess->gui.FreeSQL(sess->lastId);
    }
}

TEST_F(ProjectChainTest, AbortAndDestructionGiveTheProjectBack) {
    // Aborted while a step waits for its answer (a lost connection, the screen closing).
    chain->AddStartTransaction();
    chain->AddCommand("ins.gene1", kInsertGene, Gene(1));
    // The chain is aborted from inside one of its own steps. Gene 2 and the commit must never run,
    // and gene 1 must be rolled back.
    chain->AddAction("abort", [this] {
        chain->Abort("Conexão perdida");
        return TXChainStep::Next();
    });
    chain->AddCommand("ins.gene2", kInsertGene, Gene(2));
    chain->AddCommit("commit");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(ended->End, ceFailed);
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    EXPECT_TRUE(OtherAcquires());
    EXPECT_EQ(Genes(), 0);

    // Destroyed while waiting for the semaphore: the late grant is not kept.
    chain->ClearSteps();
    AddSave(1);
    // Start only asks for the semaphore. Destroying the chain straight after means the grant
    // arrives with no chain to keep it.
    ASSERT_TRUE(chain->Start(7));
    chain.reset();
    // Pumping gives the late grant time to arrive and be handed back before the probe.
    Pump(300);
    EXPECT_TRUE(OtherAcquires());
    EXPECT_EQ(Genes(), 0);
}

// The registration frame saves in its own transaction while the chain holds the project; however that
// save ends, the chain ends it.
TEST_F(ProjectChainTest, AnExternalSaveEndsThroughTheChain) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the frame's save fails" : "the frame's save commits");
        chain->ClearSteps();
        enables.clear();
        rereads = 0;
        chain->AddSelect(
            "PASSO1.SQL", kStatusSQL, [](TXSQL& s) { s.ParamInteger("id", 7); },
            TXProjectChain::RegistrationStatusRule(false, 1));
        bool started = false;
        // The chain calls this callback and then waits, still holding the semaphore, until Resume
        // reports how the frame's save went.
        chain->AddExternal("save", [&] { started = true; });
        ended.reset();
        ASSERT_TRUE(chain->Start(7));
        ASSERT_TRUE(WaitFor([&] { return started; }, 30000));
        EXPECT_TRUE(chain->WaitingExternal());
        EXPECT_FALSE(OtherAcquires()) << "held while the frame saves";

        // The frame's own transaction on the same session.
        TXSQLSessionGUI& g = sess->gui;
        // The frame opens its own transaction on the same session and posts the inserts itself.
        g.StartTransaction();
        const std::string first = sess->Post(kInsertGene, Gene(1));
        // When failing, gene 1 is posted twice, and the duplicate key makes the second post fail.
        const std::string second = sess->Post(kInsertGene, Gene(fails ? 1 : 2));
        EXPECT_EQ(sess->Outcome(first, "command:"), "");
        const std::string error = sess->Outcome(second, "command:");
        if (fails) {
            ASSERT_NE(error, "");
            EXPECT_TRUE(g.InTransaction()) << "the client still believes it open";
            // The failure is reported to the chain as a stop. The chain must close the transaction
            // the client still believes open, and give the semaphore back.
            chain->Resume(TXChainStep::Stop(ceSQLError, "sql error save:" + error));
        } else {
            ASSERT_EQ(error, "");
            g.Commit("frame.commit");
            ASSERT_EQ(sess->Outcome("frame.commit", "command:"), "");
            // The frame committed by itself, and the true passed with Next makes the ending report
            // Committed.
            chain->Resume(TXChainStep::Next(), true);
        }
        ASSERT_TRUE(WaitFor([&] { return ended.has_value(); }, 30000));
        EXPECT_EQ(ended->End, fails ? ceSQLError : ceSuccess);
        EXPECT_EQ(ended->Committed, !fails);
        EXPECT_EQ(rereads, fails ? 0 : 1);
        EXPECT_EQ(enables, (std::vector<bool>{false, true}));
        EXPECT_FALSE(g.InTransaction());
        EXPECT_TRUE(OtherAcquires());
        EXPECT_EQ(Genes(), fails ? 0 : 2);
        // A late report changes nothing.
        chain->Resume(TXChainStep::Stop(ceFailed, "tarde"));
        Pump(50);
        EXPECT_EQ(ended->End, fails ? ceSQLError : ceSuccess);
        ASSERT_EQ(sess->Exec("DELETE FROM GENOTIPAGEMGENE"), "");
    }
}

// A step adds the next ones (one transaction per plate, as the plate layout does). When a later
// transaction fails, the ones committed before it stay and the screen re-reads them.
TEST_F(ProjectChainTest, StepsAddedWhileRunningEachInItsTransaction) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the second transaction fails" : "every transaction commits");
        chain->ClearSteps();
        enables.clear();
        rereads = 0;
        if (fails) {
            // Gene 2 is already stored, so the second transaction's insert fails on the key.
            ASSERT_EQ(sess->Exec("INSERT INTO GENOTIPAGEMGENE (ID_GENOTIPAGEM, ID_GENE) VALUES (7, 2)"), "");
        }
        chain->AddSelect(
            "f1.status.db", kStatusSQL, [](TXSQL& s) { s.ParamInteger("id", 7); },
            [this](TXSQL& rows) {
                // Status 1 gives 1 + 2 = 3 genes, each added as its own start, insert and commit
                // while the chain runs. Failing at gene 2 leaves gene 1 committed, and the run
                // stops before gene 3.
                for (int gene = 1; gene <= rows.FieldValueAt(0, "STATUS").AsInt64() + 2; ++gene) {
                    chain->AddStartTransaction();
                    chain->AddCommand("ins.gene" + std::to_string(gene), kInsertGene, Gene(gene));
                    chain->AddCommit("commit" + std::to_string(gene));
                }
                return TXChainStep::Next();
            });
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(ended->End, fails ? ceSQLError : ceSuccess) << ended->Message;
        // Step names the step that failed, and is empty on success.
        EXPECT_EQ(ended->Step, fails ? "ins.gene2" : "");
        // Committed is true even on failure, because gene 1's transaction committed before gene 2
        // failed.
        EXPECT_TRUE(ended->Committed);
        EXPECT_EQ(rereads, 1);
        EXPECT_EQ(enables, (std::vector<bool>{false, true}));
        EXPECT_TRUE(OtherAcquires());
        EXPECT_EQ(Genes(), fails ? 2 : 3) << "gene 1 was committed before the failure";
        ASSERT_EQ(sess->Exec("DELETE FROM GENOTIPAGEMGENE"), "");
    }
}
