// The frame with its own session against a real data server: WaitFor (result, SQL error, time-out,
// nested waits, the server killed and the frame closed during a wait without limit) and the two lookup
// checks with parameters typed from the schema. The data entry is the frame-base tests' small call
// target.
#include "dataserver/sessions/USessionFixture.h"
#include "shell/frame/UTestCallTarget.h"

#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UCp1252.h"
#include "foundation/UXMainExec.h"
#include "frames/UFXFrameSession.h"
#include "sql/UXDBDataBaseStructure.h"
#include "sql/UXDBField.h"
#include "sql/UXDBTable.h"
#include "sql/UXSQL.h"
#include "support/UWaitFor.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Expected texts are written here in UTF-8 and passed through this so they compare with what the
// frame reports, as in Cp("País") or Cp(c.wantError).
std::string Cp(const char* utf8) {
    return Utf8ToCp1252(utf8);
}

// A query that keeps the server busy for about `seconds` (SQLite counts, PostgreSQL sleeps).
std::string SlowSql(int seconds) {
    // The count scales as seconds * 4000000, so SlowSql(3) recurses up to 12000000 rows, while the
    // second text sleeps pg_sleep(3); the tests only need it to outlast a short limit or a timer.
    return Ddl("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < " +
                   std::to_string(seconds * 4000000) + ") SELECT count(*) AS N FROM c",
               "select count(*) as n from (select pg_sleep(" + std::to_string(seconds) + ")) z");
}

// The record list holds one empty record at Index 0, so SetValue and At in the lookup tests act on
// that single record, with the one line edit as its control.
class TTestSessionFrame : public TFXFrameSession {
public:
    explicit TTestSessionFrame(QWidget* container) : TFXFrameSession(container) {
        auto* layout = new QVBoxLayout(this);
        Edit = new QLineEdit(this);
        layout->addWidget(Edit);
        Entry = new TTestCallTarget(this);
        Entry->Controls = {Edit};
        Entry->Records.emplace_back();
        Entry->Index = 0;
        AllowEdit();
    }
    // A screen's save that is still going on (its commit not yet answered) keeps Saving set.
    void Save(bool valid) override {
        // With KeepSaving set the base Save never runs, which WhileSavingTheWaitDisablesTheFrame
        // relies on to hold the frame in its saving state during a wait.
        if (!KeepSaving)
            TFXFrameSession::Save(valid);
    }
    QLineEdit* Edit;
    TTestCallTarget* Entry;
    bool KeepSaving = false;
};

class FrameSessionTest : public SessionsTest {
protected:
    void SetUp() override {
        SessionsTest::SetUp();
        // A skipped or failed base setup leaves no server or session, so nothing below may touch
        // sess or conn.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Two dialects of one table: ID is INTEGER or NUMERIC(9) and FOTO is BLOB or BYTEA, and
        // Exec returning "" means success.
        ASSERT_EQ(
            sess->Exec(Ddl("CREATE TABLE PAIS (ID INTEGER PRIMARY KEY, NOME VARCHAR(40), CODIGO CHAR(3), "
                           "VALOR NUMERIC(12,2), TAXA NUMERIC(12,6), FOTO BLOB)",
                           "CREATE TABLE PAIS (ID NUMERIC(9) PRIMARY KEY, NOME VARCHAR(40), CODIGO CHAR(3), "
                           "VALOR NUMERIC(12,2), TAXA NUMERIC(12,6), FOTO BYTEA)")),
            "");
        // Two rows share NOME 'BRASIL' (IDs 1 and 4) for UpdatingFindsTwo; VALOR 10.5 and TAXA
        // 0.125 on ID 1 back the currency and float key cases.
        ASSERT_EQ(
            sess->Exec(
                "INSERT INTO PAIS (ID, NOME, CODIGO, VALOR, TAXA) VALUES (1, 'BRASIL', 'BRA', 10.5, 0.125), "
                "(2, 'ARGENTINA', 'ARG', 7, 2), (3, 'CHILE', 'CHI', 3, 3), (4, 'BRASIL', 'BRZ', 1, 4)"),
            "");
        // The in-memory schema mirrors PAIS so the lookup checks can type their parameters from
        // it; FOTO as dftBlob is what makes the BlobKey case fail as an invalid parameter.
        TXDBTable& t = schema.AddTable("PAIS");
        const auto field = [&](const char* name, TXDBFieldType type, int size, int decimals) {
            TXDBField& f = t.AddField(name);
            f.Type = type;
            f.Size = size;
            f.Decimals = decimals;
        };
        field("ID", dftNumber, 9, 0);
        field("NOME", dftVarchar, 40, 0);
        field("CODIGO", dftChar, 3, 0);
        field("VALOR", dftNumber, 12, 2);
        field("TAXA", dftNumber, 12, 6);
        field("FOTO", dftBlob, 0, 0);

        // The window owns the panel, which owns the frame; frame is a QPointer so tests can see it
        // become null once the frame is freed.
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        panel = new QWidget(window.get());
        layout->addWidget(panel);
        frame = new TTestSessionFrame(panel);
        frame->DBase = &schema;
        // The connection and CFG are set on the session before OpenSession, which then needs Ready
        // before any Send.
        frame->Session().DC = &conn->dc;
        frame->Session().CFG = "SARVOLENTIS";
        window->show();
        ASSERT_TRUE(frame->OpenSession());
        ASSERT_TRUE(WaitFor([&] { return frame->Session().Ready(); }, 20000));
        Pump(20);
        // Clearing here keeps dialogs raised while the session opened out of every test's checks.
        dialogs.Clear();
    }
    void TearDown() override {
        // A test may already have closed the frame, so Close is only called when it is not
        // closing.
        if (frame && !frame->Closing())
            frame->Close(0, true);
        // Draining the queued work first lets deferred frees of the frame run while its window
        // still exists.
        TXMainExec::Instance().Drain();
        window.reset();
        SessionsTest::TearDown();
    }
    // Sends a select under id on the frame's session.
    void Send(const std::string& id, const std::string& sql) {
        // The text must be set before Select, which sends the current SQLText under id.
        frame->Session().SQL().SQLText = sql;
        frame->Session().Select(id);
    }
    // Runs a lookup check and returns its outcome and the queued error text ("" when none).
    template <class F>
    std::pair<bool, std::string> Check(F check) {
        dialogs.Clear();
        const bool ok = check();
        Pump(30);
        const auto errors = dialogs.Texts(mtError);
        std::string text;
        for (const auto& e : errors)
            text += (text.empty() ? "" : "|") + e;
        return {ok, text};
    }

    TXScriptedDialogs dialogs;
    // Declared after dialogs, so it is destroyed before dialogs and never refers to a dead object.
    TXDialogServiceScope scope{dialogs};
    TXDBDataBaseStructure schema;
    std::unique_ptr<QWidget> window;
    QWidget* panel = nullptr;
    QPointer<TTestSessionFrame> frame;
};

// ---- WaitFor ---------------------------------------------------------------------------------------------

TEST_F(FrameSessionTest, WaitForResultErrorAndTimeOut) {
    Send("q1", "SELECT NOME FROM PAIS WHERE ID = 1");
    TXSQL* r = nullptr;
    // r receives the stored result; the FreeSQL below releases it so q1 does not stay held.
    ASSERT_TRUE(frame->WaitFor("q1", 60, &r));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->FieldValueAt(0, "NOME").AsString(), "BRASIL");
    EXPECT_TRUE(frame->WaitGotResult());
    frame->Session().FreeSQL("q1");

    Send("q2", "SELECT * FROM NAOEXISTE");
    EXPECT_FALSE(frame->WaitFor("q2", 60, &r));
    EXPECT_EQ(r, nullptr);
    EXPECT_TRUE(frame->WaitGotError());
    EXPECT_FALSE(frame->WaitError().empty());
    // Exactly one error dialog, whose text is the wait's error.
    EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{frame->WaitError()}) << "the server's text";
    EXPECT_EQ(frame->Session().FindSQL("q2"), nullptr);

    dialogs.Clear();
    Send("slow", SlowSql(3));
    // A limit of 1 is shorter than SlowSql(3), so the wait gives up with the time-out warning.
    EXPECT_FALSE(frame->WaitFor("slow", 1));
    EXPECT_EQ(dialogs.Texts(mtWarning),
              std::vector<std::string>{"Tempo esgotado esperando resposta do servidor"});
    EXPECT_EQ(frame->Session().FindSQL("slow"), nullptr) << "discarded: a late reply finds nothing";
    // The late reply is ignored and the session goes on.
    Send("q3", "SELECT CODIGO FROM PAIS WHERE ID = 2");
    ASSERT_TRUE(frame->WaitFor("q3", 120, &r));
    EXPECT_EQ(TrimRight(r->FieldValueAt(0, "CODIGO").AsString()), "ARG");
    EXPECT_EQ(dialogs.Texts(mtError).size(), 0u);
}

// The single-shot fires inside the outer wait's event loop, so the inner wait is nested within it.
TEST_F(FrameSessionTest, NestedWaitsEachGetTheirOwnReply) {
    // The outer wait's reply arrives while the inner one still waits (the session's work is serial).
    bool inner = false;
    std::string innerValue;
    QTimer::singleShot(0, [&] {
        Send("inner", "SELECT NOME FROM PAIS WHERE ID = 3");
        TXSQL* r = nullptr;
        inner = frame->WaitFor("inner", 120, &r) && r;
        if (inner)
            innerValue = r->FieldValueAt(0, "NOME").AsString();
        EXPECT_TRUE(frame->Waiting("outer"));
    });
    Send("outer", SlowSql(1));
    TXSQL* r = nullptr;
    ASSERT_TRUE(frame->WaitFor("outer", -1, &r));
    ASSERT_NE(r, nullptr);
    // The first column's name is read from the result's structure because the alias is N in one
    // dialect and n in the other.
    EXPECT_GT(r->FieldValueAt(0, r->Struct().Field(0).Name).AsInt64(), 0)
        << "the outer result, not the inner";
    EXPECT_TRUE(inner);
    EXPECT_EQ(innerValue, "CHILE");
    EXPECT_FALSE(frame->Waiting("outer"));
    EXPECT_TRUE(dialogs.Calls.empty());
}

TEST_F(FrameSessionTest, AWaitWithoutLimitEndsWhenTheServerDies) {
    // The kill comes 300 into a 30-second query; a wait without limit (-1) must end on the lost
    // connection.
    QTimer::singleShot(300, [&] { server->Kill(); });
    Send("slow", SlowSql(30));
    EXPECT_FALSE(frame->WaitFor("slow", -1));
    EXPECT_TRUE(dialogs.Texts(mtWarning).empty()) << "no time-out: the connection went";
}

TEST_F(FrameSessionTest, AWaitWithoutLimitEndsWhenTheSessionGoes) {
    // Releasing the session mid-wait ends the unlimited wait, and no dialog of any kind may
    // appear.
    QTimer::singleShot(300, [&] { frame->Session().Release(); });
    Send("slow", SlowSql(30));
    EXPECT_FALSE(frame->WaitFor("slow", -1));
    EXPECT_TRUE(dialogs.Calls.empty());
}

TEST_F(FrameSessionTest, WhileSavingTheWaitDisablesTheFrame) {
    frame->KeepSaving = true;
    // Confirm leads to the overridden Save, which with KeepSaving leaves Saving true for the wait
    // below.
    frame->Confirm();
    Pump(20);
    ASSERT_TRUE(frame->Saving());
    int countInside = -1;
    bool enabledInside = true;
    // Runs inside the wait's loop, where the count is 1 and the frame is disabled; both are
    // restored once the wait returns.
    QTimer::singleShot(0, [&] {
        countInside = frame->WaitCount();
        enabledInside = frame->isEnabled();
    });
    Send("q", "SELECT ID FROM PAIS");
    EXPECT_TRUE(frame->WaitFor("q", 120));
    EXPECT_EQ(countInside, 1);
    EXPECT_FALSE(enabledInside);
    EXPECT_EQ(frame->WaitCount(), 0);
    EXPECT_TRUE(frame->isEnabled());
}

TEST_F(FrameSessionTest, AFrameClosedDuringAWaitIsFreedOnlyAfterIt) {
    // Taken before the close so the test can check that the scroll box is freed together with the
    // frame.
    QPointer<QWidget> box = frame->ScrollBox();
    QTimer::singleShot(200, [&] {
        EXPECT_TRUE(frame->Close(0, true));
        TXMainExec::Instance().Drain(); // the queue runs inside the wait's loop too
    });
    Send("slow", SlowSql(30));
    EXPECT_FALSE(frame->WaitFor("slow", -1));
    // Closing under a running wait only marks the frame released; the free waits for the next
    // Drain after the wait.
    ASSERT_TRUE(frame) << "not freed under the running wait";
    EXPECT_TRUE(frame->Released());
    EXPECT_TRUE(dialogs.Calls.empty());
    TXMainExec::Instance().Drain();
    EXPECT_FALSE(frame);
    EXPECT_FALSE(box);
}

// ---- lookup checks ---------------------------------------------------------------------------------------

struct MustCase {
    const char* name;
    const char* keyMap;
    const char* resultMap;
    const char* table;
    // TXVariant::Null() in the NullKey case leaves K null.
    TXVariant key; // written to the entry field K
    bool want;
    // "old" means the check wrote nothing, because every case first sets NOME to "old".
    const char* wantNome; // the entry's NOME afterwards ("" for null)
    const char* wantError;
};

TEST_F(FrameSessionTest, XRecordMustExistTable) {
    // keyMap pairs entry field with column (spaces around names are tolerated, as " K = CODIGO "
    // shows); text keys such as "10,50" and "0,125" use a comma decimal and match numeric columns,
    // while "12A" in a numeric key matches nothing.
    const MustCase cases[] = {
        {"Existing", "K=ID", "NOME=NOME", "PAIS", TXVariant::FromInt(1), true, "BRASIL", ""},
        {"Missing", "K=ID", "NOME=NOME", "PAIS", TXVariant::FromInt(99), false, "", "País não existe"},
        {"TextInNumericKey", "K=ID", "NOME=NOME", "PAIS", TXVariant::FromString("12A"), false, "",
         "País não existe"},
        {"NullKey", "K=ID", "NOME=NOME", "PAIS", TXVariant::Null(), false, "", "País não existe"},
        {"CharKey", " K = CODIGO ", "NOME", "PAIS", TXVariant::FromString("ARG"), true, "ARGENTINA", ""},
        {"CurrencyKey", "K=VALOR", "NOME=NOME", "pais", TXVariant::FromString("10,50"), true, "BRASIL", ""},
        {"FloatKey", "K=TAXA", "NOME=NOME", "PAIS", TXVariant::FromString("0,125"), true, "BRASIL", ""},
        {"NoResultColumns", "K=ID", "", "PAIS", TXVariant::FromInt(2), true, "old", ""},
        {"UnknownTable", "K=ID", "NOME", "PAISX", TXVariant::FromInt(1), false, "old",
         "debug - table PAISX nao encontrado para XRecordMustExist"},
        {"UnknownColumn", "K=IDX", "NOME", "PAIS", TXVariant::FromInt(1), false, "old",
         "debug - field IDX nao encontrado para XRecordMustExist"},
        {"BlobKey", "K=FOTO", "NOME", "PAIS", TXVariant::FromString("x"), false, "old",
         "debug - parâmetro inválido para XRecordMustExist"},
        {"NoKey", " ", "NOME", "PAIS", TXVariant::FromInt(1), false, "old",
         "PK não definida para busca em XRecordMustExist"},
    };
    for (const MustCase& c : cases) {
        SCOPED_TRACE(c.name);
        frame->Entry->SetValue("K", c.key);
        // Resetting NOME each round keeps one case's result from leaking into the next.
        frame->Entry->SetValue("NOME", TXVariant::FromString("old"));
        const auto [ok, error] = Check([&] {
            return frame->XRecordMustExist(frame->Edit, *frame->Entry, c.keyMap, c.resultMap, c.table,
                                           Cp("País"));
        });
        EXPECT_EQ(ok, c.want);
        EXPECT_EQ(frame->Entry->At(0, "NOME"), c.wantNome);
        EXPECT_EQ(error, Cp(c.wantError));
        // Whatever the outcome, no result may stay under the check's own id, or the next check
        // would be refused.
        EXPECT_EQ(frame->Session().FindSQL("XRecordMustExist"), nullptr) << "the result is released";
    }
}

struct CantCase {
    const char* name;
    bool inserting;
    const char* uniqueMap;
    const char* table;
    // Written to the entry field ID, which the check is given as the key column, so an update can
    // recognize its own row.
    int id;
    TXVariant value; // written to the entry field U
    bool want;
    const char* wantError;
};

TEST_F(FrameSessionTest, XRecordCantExistTable) {
    // Inserting, any row with the value conflicts; updating, a single match with the entry's own
    // ID is accepted, but two matches (IDs 1 and 4 for BRASIL) fail even when one is itself.
    const CantCase cases[] = {
        {"InsertingDuplicate", true, "U=CODIGO", "PAIS", 0, TXVariant::FromString("BRA"), false,
         "Código já existe"},
        {"InsertingUnique", true, "U=CODIGO", "PAIS", 0, TXVariant::FromString("XYZ"), true, ""},
        {"UpdatingFindsItself", false, "U=CODIGO", "PAIS", 1, TXVariant::FromString("BRA"), true, ""},
        {"UpdatingFindsAnother", false, "U=CODIGO", "PAIS", 2, TXVariant::FromString("BRA"), false,
         "Código já existe"},
        {"UpdatingFindsTwo", false, "U=NOME", "PAIS", 1, TXVariant::FromString("BRASIL"), false,
         "Código já existe"},
        {"UnconvertibleValueConflictsWithNone", true, "U=ID", "PAIS", 0, TXVariant::FromString("12A"), true,
         ""},
        {"NoUniqueColumns", true, "", "PAIS", 0, TXVariant::FromString("BRA"), false,
         "PK não definida para busca em XRecordCantExist"},
        {"UnknownTableNamesTheEntry", true, "U=CODIGO", "PAISX", 0, TXVariant::FromString("BRA"), false,
         "debug - table de.test nao encontrado para XRecordCantExist"},
    };
    for (const CantCase& c : cases) {
        SCOPED_TRACE(c.name);
        frame->Entry->SetValue("ID", TXVariant::FromInt(c.id));
        frame->Entry->SetValue("U", c.value);
        const auto [ok, error] = Check([&] {
            return frame->XRecordCantExist(frame->Edit, *frame->Entry, c.inserting, Cp("Código"), c.table,
                                           "ID", c.uniqueMap);
        });
        EXPECT_EQ(ok, c.want);
        EXPECT_EQ(error, Cp(c.wantError));
        EXPECT_EQ(frame->Session().FindSQL("XRecordCantExist"), nullptr);
    }
}

TEST_F(FrameSessionTest, ACheckWhoseReplyIsStillHeldIsRefused) {
    // A reply held under "XRecordMustExist" occupies the id the check uses, which is what makes it
    // refuse.
    Send("XRecordMustExist", "SELECT ID FROM PAIS");
    // The reply must be stored before the check runs, otherwise the refusal is not exercised.
    ASSERT_TRUE(WaitFor([&] { return frame->Session().FindSQL("XRecordMustExist") != nullptr; }, 20000));
    frame->Entry->SetValue("K", TXVariant::FromInt(1));
    const auto [ok, error] = Check(
        [&] { return frame->XRecordMustExist(frame->Edit, *frame->Entry, "K=ID", "NOME", "PAIS", "X"); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Aguarde, consulta em andamento");
    // Two failing checks in one event show one dialog.
    frame->Entry->SetValue("U", TXVariant::FromString("BRA"));
    // MustExist is refused and CantExist finds the existing BRA, so both return false and their
    // messages arrive as one text joined by \r\n.
    const auto [ok2, error2] = Check([&] {
        const bool a = frame->XRecordMustExist(frame->Edit, *frame->Entry, "K=ID", "NOME", "PAIS", "X");
        const bool b =
            frame->XRecordCantExist(frame->Edit, *frame->Entry, true, Cp("Código"), "PAIS", "ID", "U=CODIGO");
        return a || b;
    });
    EXPECT_FALSE(ok2);
    EXPECT_EQ(error2, Cp("Aguarde, consulta em andamento\r\nCódigo já existe"));
}

} // namespace

int main(int argc, char** argv) {
    // home lives until main returns, so the temporary directory outlasts every test.
    QTemporaryDir home;
    // Set before QApplication starts; the platform is only defaulted to offscreen when the caller
    // has not chosen one, since the overwrite flag is 0.
    setenv("SARVOLENTIS_HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Closing a test's frame or window must not end the application, because later tests still run
    // event loops.
    app.setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
