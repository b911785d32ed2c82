// The registration frame against a real data server: the four operations, the life of the keys drawn
// from a sequence, the record gone meanwhile, failing saves that must end editable (a statement, the
// commit itself) and the deletion of a master with its details in one transaction.
#include "UCadFixture.h"

#include "dataserver/UXSQLSession.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UXQtText.h"
#include "shell/UFXMain.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Turns a UTF-8 literal into the code page 1252 bytes that the frame's captions and messages are
// compared in.
std::string Cp(const char* utf8) {
    return Utf8ToCp1252(utf8);
}

std::string Text(const QLabel* l) {
    return FromQString(l->text());
}

// Joins texts with "|", so a failure message lists every error that was shown.
std::string Joined(const std::vector<std::string>& texts) {
    std::string r;
    for (const auto& t : texts)
        r += (r.empty() ? "" : "|") + t;
    return r;
}

// ---- operations ------------------------------------------------------------------------------------------

struct TOpCase {
    // One row of OperationTable: the operation and key opened, the caption and panel colours
    // expected, whether Confirma may be used, the edit made before it, and the query whose rows
    // prove the result.
    const char* name;
    TCadOp op;
    int id;
    const char* caption;
    QColor text;
    QColor panel;
    bool confirmable;
    std::function<void(TTestCad&)> edit; // nothing: confirmed unchanged
    const char* query;                   // after Confirma
    const char* rows;
};

// Each case opens a fresh frame. The consult case must stay unconfirmable and is left with
// Cancela. The others are confirmed, must close with value 1 without any dialog, and must leave
// the rows listed in the case.
TEST_F(CadTest, OperationTable) {
    const TOpCase cases[] = {
        {"insert", coInsert, 0, "Inclusão", QColor(0, 0, 0), QColor(0, 255, 0), true,
         [](TTestCad& f) { f.DE->SetValue("NOME", S("TRES")); },
         "SELECT ID, NOME FROM CADM WHERE NOME='TRES'", "3,TRES"},
        {"update", coUpdate, 1, "Alteração", QColor(0, 0, 0), QColor(255, 255, 0), true,
         [](TTestCad& f) { f.DE->SetValue("NOME", S("UM MUDADO")); },
         "SELECT M.NOME, D.ID FROM CADM M JOIN CADD D ON D.ID_CADM = M.ID WHERE M.ID=1 ORDER BY D.ID",
         "UM MUDADO,10;UM MUDADO,11"},
        {"update unchanged", coUpdate, 2, "Alteração", QColor(0, 0, 0), QColor(255, 255, 0), true, nullptr,
         "SELECT ID, NOME, REF FROM CADM WHERE ID=2", "2,DOIS,"},
        {"consult", coConsult, 2, "Consulta", QColor(0, 0, 0), QColor(166, 202, 240), false, nullptr, "", ""},
        {"delete", coDelete, 1, "Exclusão", QColor(255, 255, 255), QColor(255, 0, 0), true, nullptr,
         "SELECT (SELECT COUNT(*) FROM CADM WHERE ID=1) AS A, (SELECT COUNT(*) FROM CADD WHERE ID_CADM=1) AS "
         "B, "
         "(SELECT COUNT(*) FROM CADD) AS C",
         "0,0,1"},
    };
    for (const TOpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Dialogs recorded by an earlier case would otherwise count against this one.
        dialogs.Clear();
        ASSERT_TRUE(Open(c.op, c.id));
        EXPECT_EQ(Text(frame->PCadOp), Cp(c.caption));
        EXPECT_EQ(frame->PCadOp->palette().color(QPalette::WindowText), c.text);
        EXPECT_EQ(frame->PCadOp->palette().color(QPalette::Window), c.panel);
        EXPECT_EQ(frame->WaitCount(), 0);
        if (!c.confirmable) {
            // A consult never enables Confirma. After a short pump the deny counter is still 1,
            // but the record and its single detail are loaded.
            Pump(100);
            EXPECT_FALSE(frame->BConfirm->isEnabled());
            EXPECT_EQ(frame->ConfirmDenyCount(), 1);
            EXPECT_EQ(FromQString(frame->ENome->text()), "DOIS") << "the record is shown";
            EXPECT_EQ(frame->DED->RecordCount(), 1);
            frame->BCancel->click();
            // Passes when the frame pointer has been cleared or the frame is closing.
            EXPECT_FALSE(frame && !frame->Closing());
            continue;
        }
        ASSERT_TRUE(ConfirmReady());
        if (c.op == coInsert) {
            ASSERT_EQ(frame->Assigned.size(), 1u);
            // Record index 0 gets key 3, because the fixture's two masters hold 1 and 2.
            EXPECT_EQ(frame->Assigned[0], (std::pair<int, int64_t>{0, 3})) << "MAX(id)+1, in the new record";
            EXPECT_EQ(FromQString(frame->EId->text()), "3") << "the key shows before Confirma is usable";
        } else {
            EXPECT_EQ(frame->DE->GetValue("ID").AsInt64(), c.id);
        }
        if (c.edit)
            c.edit(*frame);
        ConfirmAndWait();
        EXPECT_TRUE(dialogs.Calls.empty()) << Joined(dialogs.Texts(mtError));
        EXPECT_FALSE(frame && !frame->Closing()) << "closed by the commit's answer";
        // Runs the queued work, so the close reaches the fixture before closedWith is read.
        TXMainExec::Instance().Drain();
        EXPECT_EQ(closedWith, 1);
        // For the deletion, "0,0,1" means master 1 and both its details are gone, while the other
        // master's single detail remains.
        EXPECT_EQ(Rows(c.query), c.rows);
    }
}

// Key 99 matches no row. For every operation that loads an existing record, a single warning is
// shown and the frame closes with 0. The master count of 2 shows nothing was written.
TEST_F(CadTest, ARecordGoneMeanwhileIsNotShown) {
    for (TCadOp op : {coUpdate, coConsult, coDelete}) {
        SCOPED_TRACE(op);
        dialogs.Clear();
        Open(op, 99);
        EXPECT_EQ(dialogs.Texts(mtWarning),
                  std::vector<std::string>{Cp("Este registro não está disponível")});
        EXPECT_FALSE(frame && !frame->Closing());
        TXMainExec::Instance().Drain();
        EXPECT_EQ(closedWith, 0);
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM CADM"), "2");
}

TEST_F(CadTest, OpenedFromOutsideWithItsOperation) {
    // A main window with a tab area as central widget, no destroy wait, and a Terminate that does
    // nothing.
    struct TMain : TFXMain {
        TMain() {
            DestroyWaitMs = 0;
            setCentralWidget(new QTabWidget(this));
        }
        void Terminate() override {}
    };
    auto main = std::make_unique<TMain>();
    main->show();
    WaitFor([] { return TXMainExec::Instance().PendingCount() == 0; }, 5000); // its first logout
    // The frame is built by class name, opened in the panel with its operation, and its panel
    // caption follows that operation.
    frame = static_cast<TTestCad*>(OpenCadFrame("TTestCad", coUpdate, omPanel, panel));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->CadOp(), coUpdate);
    EXPECT_EQ(Text(frame->PCadOp), Cp("Alteração"));
    frame->Close(0, true);

    // The shell's password change opens the screen in change mode through its hook.
    frame = Prepare(new TTestCad(panel));
    EXPECT_EQ(Text(frame->PCadOp), "Modo");
    frame->SetUpdateMode();
    EXPECT_EQ(frame->CadOp(), coUpdate);
    EXPECT_EQ(frame->PCadOp->palette().color(QPalette::Window), QColor(255, 255, 0));
    frame->SetCadOp(9);
    EXPECT_EQ(Text(frame->PCadOp), Cp("Alteração")) << "an unknown operation leaves the panel";

    // Unbalanced AllowConfirm raises.
    EXPECT_EQ(frame->ConfirmDenyCount(), 1);
    // The deny counter starts at 1. One AllowConfirm brings it to 0; a second has no DenyConfirm
    // to match, so it throws.
    frame->AllowConfirm();
    EXPECT_TRUE(frame->BConfirm->isEnabledTo(frame)) << "the frame itself still waits for its session";
    try {
        frame->AllowConfirm();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "AllowConfirm out of DenyConfirm");
    }
    frame->Close(0, true);
    TXMainExec::Instance().Drain();
    // All frames are closed and the queue drained before the main window is destroyed at the end
    // of the scope.
    main->CloseAllFrames();
    TXMainExec::Instance().Drain();
}

// ---- keys --------------------------------------------------------------------------------------------

TEST_F(CadTest, KeyLife) {
    struct TKeyCase {
        const char* name;
        bool duplicateFirst; // the first Confirma breaks the unique index (a ROLLBACK)
        bool confirm;        // else Cancela
        int64_t next;        // the sequence's next value after the frame went
    };
    // The cases share the server's sequence in order. Cancel gives 3 back, so the next key is 3.
    // Confirm keeps 3, so the next is 4. A rollback then cancel gives 4 back, so the next is still
    // 4.
    const TKeyCase cases[] = {
        {"cancel", false, false, 3},
        {"confirm", false, true, 4},
        {"rollback then cancel", true, false, 4}, // the key 3 was confirmed above: this one is 4
    };
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        ASSERT_TRUE(Open(coInsert));
        ASSERT_TRUE(ConfirmReady());
        ASSERT_EQ(frame->AssignedSequences().size(), 1u);
        // The key drawn for the new record. It also names the record, so each case's rows can be
        // told apart.
        const int64_t key = frame->AssignedSequences()[0].Value;
        if (c.duplicateFirst) {
            // A name already stored makes the first Confirma fail in the engine, and the frame
            // stays open.
            frame->DE->SetValue("NOME", S("UM"));
            ConfirmAndWait();
            ASSERT_TRUE(frame && !frame->Closing());
            EXPECT_EQ(dialogs.Texts(mtError).size(), 1u);
        }
        frame->DE->SetValue("NOME", S("NOVO " + std::to_string(key)));
        if (c.confirm)
            ConfirmAndWait();
        else
            frame->BCancel->click();
        TXMainExec::Instance().Drain();
        // The frame pointer is cleared only once the close has been processed.
        ASSERT_FALSE(frame);
        EXPECT_EQ(closedWith, c.confirm ? 1 : 0);
        // Given back, so that the next case starts where the frame left the sequence.
        EXPECT_EQ(NextKey(true), c.next);
    }
}

// The hook deletes the record right after it asks for a key. Once every request has been answered,
// the key is recorded against index -1, no sequence stays assigned, Confirma is enabled, and the
// server gives out that same key next.
TEST_F(CadTest, AKeyNoRecordWaitsForIsGivenBackAndConfirmaStaysUsable) {
    // The record that asked for the key is gone before the reply.
    Open(coInsert, 0, [](TTestCad& f) { f.DE->DeleteRecord(); });
    ASSERT_TRUE(WaitFor([&] { return frame->SequenceRequests().empty(); }, 20000));
    ASSERT_EQ(frame->Assigned.size(), 1u);
    EXPECT_EQ(frame->Assigned[0].first, -1);
    EXPECT_TRUE(frame->AssignedSequences().empty());
    EXPECT_EQ(frame->ConfirmDenyCount(), 0);
    EXPECT_TRUE(frame->BConfirm->isEnabled());
    EXPECT_EQ(NextKey(), frame->Assigned[0].second) << "given back";
}

TEST_F(CadTest, ForcedCloseWhileTheCommitIsBlockedKeepsTheKey) {
    if (!UsePostgres())
        GTEST_SKIP() << "row locks are the PostgreSQL engine's";
    auto otherConn = Connect();
    auto other = OpenSession(*otherConn);
    other->gui.StartTransaction();
    // The other session holds a lock on reference row 1 inside an open transaction. The deferred
    // check of a record that names it must wait for that lock.
    ASSERT_NE(other->Query("SELECT ID FROM CADREF WHERE ID=1 FOR UPDATE"), nullptr) << other->error;

    ASSERT_TRUE(Open(coInsert));
    ASSERT_TRUE(ConfirmReady());
    const int64_t key = frame->AssignedSequences()[0].Value;
    frame->DE->SetValue("NOME", S("BLOQUEADO"));
    frame->DS->SetFieldValue("cadm", "REF", I(1)); // its deferred check waits for the lock at the commit
    frame->BConfirm->click();
    // A 500 ms pump lets the statements and the COMMIT reach the server before the in-flight
    // check.
    Pump(500);
    ASSERT_TRUE(frame && frame->SaveInFlight()) << "the commit waits for the other session";
    // What the main window does when it closes every screen.
    frame->Close(0, true);
    TXMainExec::Instance().Drain();
    ASSERT_FALSE(frame);

    // Committing the lock releases the blocked COMMIT. The row then lands under the frame's key,
    // and that key is not handed out again.
    other->gui.Commit("fim");
    EXPECT_EQ(other->Outcome("fim", "command:"), "");
    EXPECT_TRUE(WaitFor(
        [&] { return Rows("SELECT ID FROM CADM WHERE NOME='BLOQUEADO'") == std::to_string(key); }, 20000))
        << "the commit was sent before the close";
    EXPECT_EQ(NextKey(), key + 1) << "the committed key was not given back";
}

// ---- failing saves -----------------------------------------------------------------------------------

TEST_F(CadTest, AUniqueIndexFailureLeavesTheFrameEditableAndTheFixSaves) {
    // A name already stored fails the INSERT. The frame stays open and enabled with what was
    // typed. A second Confirma with a new name then saves under the key drawn the first time.
    ASSERT_TRUE(Open(coInsert));
    ASSERT_TRUE(ConfirmReady());
    const int64_t key = frame->AssignedSequences()[0].Value;
    frame->DE->SetValue("NOME", S("DOIS"));
    ConfirmAndWait();
    ASSERT_TRUE(frame && !frame->Closing());
    const auto errors = dialogs.Texts(mtError);
    ASSERT_EQ(errors.size(), 1u) << "the statement's error only; the commit's ROLLBACK shows nothing";
    // rfind with position 0 tests that the text starts with the prefix. A CRLF then separates it
    // from the server's text.
    EXPECT_EQ(errors[0].rfind(Cp("Erro durante execução de comando id: velgrath.saving"), 0), 0u)
        << errors[0];
    EXPECT_NE(errors[0].find("\r\n"), std::string::npos);
    EXPECT_EQ(frame->WaitCount(), 0);
    EXPECT_TRUE(frame->DE->Enabled());
    EXPECT_TRUE(frame->BConfirm->isEnabled());
    EXPECT_EQ(FromQString(frame->ENome->text()), "DOIS") << "what was typed is kept";

    dialogs.Clear();
    frame->DE->SetValue("NOME", S("TRES"));
    ConfirmAndWait();
    EXPECT_TRUE(dialogs.Calls.empty()) << Joined(dialogs.Texts(mtError));
    TXMainExec::Instance().Drain();
    EXPECT_EQ(closedWith, 1);
    EXPECT_EQ(Rows("SELECT ID FROM CADM WHERE NOME='TRES'"), std::to_string(key));
}

// REF 99 names no referenced row, so the deferred constraint fails the COMMIT itself. The same
// message is shown and the frame stays editable. REF 1 then saves.
TEST_F(CadTest, ACommitFailingOnADeferredConstraintLeavesTheFrameEditable) {
    ASSERT_TRUE(Open(coUpdate, 2));
    ASSERT_TRUE(ConfirmReady());
    frame->DS->SetFieldValue("cadm", "REF", I(99));
    ConfirmAndWait();
    ASSERT_TRUE(frame && !frame->Closing());
    const auto errors = dialogs.Texts(mtError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(Cp("Erro durante execução de comando id: velgrath.saving\r\n"), 0), 0u)
        << errors[0];
    EXPECT_EQ(frame->WaitCount(), 0);
    EXPECT_TRUE(frame->DE->Enabled());
    EXPECT_TRUE(frame->BConfirm->isEnabled());

    dialogs.Clear();
    frame->DS->SetFieldValue("cadm", "REF", I(1));
    ConfirmAndWait();
    EXPECT_TRUE(dialogs.Calls.empty()) << Joined(dialogs.Texts(mtError));
    EXPECT_EQ(Rows("SELECT REF FROM CADM WHERE ID=2"), "1");
}

TEST_F(CadTest, AFailedDeletionClosesAfterItsMessageAndDeletesNothing) {
    // CADX names the master: its details go first in the same transaction and come back with it.
    ASSERT_EQ(sess->Exec("INSERT INTO CADX (ID, ID_CADM) VALUES (1, 1)"), "");
    // A failed deletion still closes the frame with value 0. The rollback keeps master 1 and both
    // its details.
    ASSERT_TRUE(Open(coDelete, 1));
    ASSERT_TRUE(ConfirmReady());
    ConfirmAndWait();
    const auto errors = dialogs.Texts(mtError);
    ASSERT_EQ(errors.size(), 1u) << Joined(errors);
    EXPECT_EQ(errors[0].rfind(Cp("Erro durante execução de comando id: velgrath.saving"), 0), 0u)
        << errors[0];
    TXMainExec::Instance().Drain();
    EXPECT_EQ(closedWith, 0) << "the selection keeps the row";
    EXPECT_EQ(Rows("SELECT (SELECT COUNT(*) FROM CADM WHERE ID=1) AS A, (SELECT COUNT(*) FROM CADD WHERE "
                   "ID_CADM=1) AS B"),
              "1,2");
}

// Another session deletes or changes the record (or one of its details) while this one edits it. The
// UPDATE or DELETE that finds no row makes the save fail as a whole: the message, nothing written (not
// even the rows that still matched), and the frame open with what was typed. A deletion closes, as every
// failed deletion does.
TEST_F(CadTest, ARecordChangedOrDeletedByAnotherSessionIsNotReportedAsSaved) {
    struct TLostCase {
        const char* name;
        TCadOp op;
        const char* other; // what the other session commits meanwhile
        const char* after; // the rows afterwards
        bool closes;
    };
    // Master 2 with its details, plus any detail whose key became 21. When the master and its
    // details are gone, the result is empty.
    const char* rows = "SELECT M.ID, M.NOME, D.ID AS DID FROM CADM M LEFT JOIN CADD D ON D.ID_CADM = M.ID "
                       "WHERE M.ID = 2 OR D.ID = 21 ORDER BY M.ID, D.ID";
    const TLostCase cases[] = {
        {"master deleted", coUpdate, "DELETE FROM CADD WHERE ID_CADM = 2;DELETE FROM CADM WHERE ID = 2", "",
         false},
        {"detail deleted", coUpdate, "DELETE FROM CADD WHERE ID = 20", "2,DOIS,", false},
        {"detail key changed", coUpdate, "UPDATE CADD SET ID = 21 WHERE ID = 20", "2,DOIS,21", false},
        {"deleted before the deletion", coDelete,
         "DELETE FROM CADD WHERE ID_CADM = 2;DELETE FROM CADM WHERE ID = 2", "", true},
    };
    for (const TLostCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds master 2 with its single detail 20, so an earlier case's changes do
        // not carry over.
        ASSERT_EQ(sess->Exec("DELETE FROM CADD WHERE ID_CADM = 2 OR ID = 21"), "");
        ASSERT_EQ(sess->Exec("DELETE FROM CADM WHERE ID = 2"), "");
        ASSERT_EQ(sess->Exec("INSERT INTO CADM (ID, NOME) VALUES (2, 'DOIS')"), "");
        ASSERT_EQ(sess->Exec("INSERT INTO CADD (ID, ID_CADM, VAL) VALUES (20, 2, 200)"), "");
        dialogs.Clear();
        // -1 separates "not closed yet" from a close with 0 or 1.
        closedWith = -1;
        ASSERT_TRUE(Open(c.op, 2));
        ASSERT_TRUE(ConfirmReady());
        if (c.op == coUpdate) {
            frame->ENome->setFocus();
            frame->ENome->selectAll();
            // Typed keys, not SetValue, so the later checks see what the keys left in both the
            // edit and the record.
            QTest::keyClicks(frame->ENome, "NOVO NOME");
        }
        auto otherConn = Connect();
        auto other = OpenSession(*otherConn);
        std::string text = c.other;
        // Splits the other session's text at each ';' and runs the pieces in turn. The last piece
        // has no ';' after it.
        for (std::string step; !text.empty();) {
            const size_t cut = text.find(';');
            step = text.substr(0, cut);
            text = cut == std::string::npos ? "" : text.substr(cut + 1);
            ASSERT_EQ(other->Exec(step), "") << step;
        }
        other.reset();

        QTest::mouseClick(frame->BConfirm, Qt::LeftButton);
        // Waits until the frame is gone or closing, or until nothing waits and no save is in
        // flight.
        WaitFor(
            [&] { return !frame || frame->Closing() || (frame->WaitCount() == 0 && !frame->SaveInFlight()); },
            20000);
        Pump(20);
        // Exactly one error dialog, with the lost-update text, in every case.
        EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{kLostUpdateText});
        EXPECT_EQ(Rows(rows), c.after) << "nothing of the save was written";
        if (c.closes) {
            TXMainExec::Instance().Drain();
            EXPECT_EQ(closedWith, 0);
            continue;
        }
        ASSERT_TRUE(frame && !frame->Closing());
        EXPECT_EQ(frame->WaitCount(), 0);
        EXPECT_TRUE(frame->DE->Enabled());
        EXPECT_TRUE(frame->BConfirm->isEnabled());
        EXPECT_EQ(FromQString(frame->ENome->text()), "NOVO NOME") << "what was typed is kept";
        EXPECT_EQ(frame->DE->GetValue("NOME").AsString(), "NOVO NOME");
        frame->BCancel->click();
        TXMainExec::Instance().Drain();
        EXPECT_EQ(closedWith, 0);
    }
}

// The hook puts a required-value check on the name edit at exit. Confirma with the name empty
// shows the message, writes nothing and keeps the frame enabled.
TEST_F(CadTest, AFailedFieldCheckKeepsTheFrameEditable) {
    ASSERT_TRUE(Open(coInsert, 0, [](TTestCad& f) {
        f.DE->OnEditExit = [&f](TXDataEntry& de, QWidget* e, bool& valid) {
            if (e == f.ENome)
                valid = f.RequireValue(e, de.GetValue("NOME"), "Nome");
        };
    }));
    ASSERT_TRUE(ConfirmReady());
    ConfirmAndWait();
    ASSERT_TRUE(frame && !frame->Closing());
    EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{"Informe o valor para o campo Nome"});
    EXPECT_EQ(frame->WaitCount(), 0);
    EXPECT_TRUE(frame->DE->Enabled());
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM CADM"), "2");
}

// ---- failures of the load -----------------------------------------------------------------------------

TEST_F(CadTest, LoadFailuresCloseTheFrameWithTheirMessage) {
    struct TLoadCase {
        const char* name;
        TCadOp op;
        std::function<void(TTestCad&)> hook;
        const char* message; // the start of the error shown
    };
    // The first case fails an extra select that the hook starts on the frame's session. The second
    // asks for a sequence under an unknown name. Each must show one error and close with 0.
    const TLoadCase cases[] = {
        {"a select of the first load", coUpdate,
         [](TTestCad& f) {
             f.Session().SQL().SQLText = "SELECT * FROM NAOEXISTE";
             f.Session().Select("extra");
         },
         "Erro durante execução de comando id: extra\r\n"},
        {"a key", coInsert, [](TTestCad& f) { f.RequestSequence(*f.DE, "REF", "id", "naoexiste"); },
         "Erro ao obter seqüência para naoexiste.id:\r\n"},
    };
    for (const TLoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        Open(c.op, 1, c.hook);
        // The wait ends when the frame is gone or closing, or after 20 s.
        WaitFor([&] { return !frame || frame->Closing(); }, 20000);
        const auto errors = dialogs.Texts(mtError);
        ASSERT_EQ(errors.size(), 1u) << Joined(errors);
        EXPECT_EQ(errors[0].rfind(Cp(c.message), 0), 0u) << errors[0];
        TXMainExec::Instance().Drain();
        EXPECT_EQ(closedWith, 0);
    }
}

} // namespace

// A temporary directory becomes the home variable for the run. The platform is offscreen unless
// already set, since overwrite is 0. The application stays alive after its last window closes, so
// frames can close between tests.
int main(int argc, char** argv) {
    QTemporaryDir home;
    setenv("SARVOLENTIS_HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
