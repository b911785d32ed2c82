#pragma once
// A small registration screen on a real data server: a master CADM (key from the sequence cadm.id, a
// unique NOME, REF with a deferred foreign key so its failure comes at the commit) with its details
// CADD, and CADX whose immediate foreign key refuses the deletion of a master it names.
// TTestCad is registered as "TTestCad" (kind fkCad) on the fixture's connection.

#include "dataserver/sessions/USessionFixture.h"
#include "foundation/UCp1252.h"
#include "foundation/UXMainExec.h"
#include "frames/UFXCad.h"
#include "frames/UXDataEntry.h"
#include "frames/UXDataSource.h"
#include "shell/UFXMain.h"
#include "shell/UXFrameClasses.h"
#include "shell/UXFrameControl.h"
#include "support/UWaitFor.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class TTestCad : public TFXCad {
public:
    explicit TTestCad(QWidget* container) : TFXCad(container) {
        MainTable = "cadm";
        DS->Script = {
            "ID cadm TABLE CADM (ID sftInteger /key, NOME sftString, REF sftInteger);",
            "ID cadd TABLE CADD = cadm (ID sftInteger /key, ID_CADM = ID sftInteger, VAL sftInteger);"};
        EId = new QLineEdit;
        EId->setReadOnly(true);
        AddControl(QStringLiteral("Id"), EId, "ID");
        ENome = new QLineEdit;
        AddControl(QStringLiteral("Nome"), ENome, "NOME");
        DED = NewDataEntry("DED", "cadd", DE);
        DED->SetEditList({"/ID", "/ID_CADM", "/VAL"});
        CadControl->FirstControl = ENome;
    }
    ~TTestCad() override {
        if (ClosedWith)
            *ClosedWith = CloseValue();
    }

    // Runs the usual load, then the screen's extra step (a test's hook).
    void LoadRecords() override {
        TFXCad::LoadRecords();
        if (CadOp() != coInsert && CadOp() != coNone)
            SelectById(*DED, "SELECT * FROM CADD WHERE ID_CADM=:id ORDER BY ID");
        if (AfterLoadRecords)
            AfterLoadRecords(*this);
    }
    void SequenceAssigned(TXDataEntry& de, int index, int64_t value, const std::string& column,
                          const std::string& table, const std::string& field) override {
        Assigned.push_back({index, value});
        TFXCad::SequenceAssigned(de, index, value, column, table, field);
    }

    QLineEdit* EId;
    QLineEdit* ENome;
    TXDataEntry* DED;
    std::function<void(TTestCad&)> AfterLoadRecords;
    int* ClosedWith = nullptr;                     // receives the close value when the frame goes
    std::vector<std::pair<int, int64_t>> Assigned; // (record index, value) of every key reply
};

class CadTest : public SessionsTest {
protected:
    void SetUp() override {
        SessionsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(sess->Exec("CREATE TABLE CADREF (ID INTEGER NOT NULL PRIMARY KEY)"), "");
        ASSERT_EQ(
            sess->Exec("CREATE TABLE CADM (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), REF INTEGER "
                       "REFERENCES CADREF (ID) DEFERRABLE INITIALLY DEFERRED)"),
            "");
        ASSERT_EQ(sess->Exec("CREATE UNIQUE INDEX CADM_NOME ON CADM (NOME)"), "");
        ASSERT_EQ(sess->Exec("CREATE TABLE CADD (ID INTEGER NOT NULL PRIMARY KEY, ID_CADM INTEGER NOT NULL "
                             "REFERENCES CADM (ID), VAL INTEGER)"),
                  "");
        ASSERT_EQ(sess->Exec("CREATE TABLE CADX (ID INTEGER NOT NULL PRIMARY KEY, ID_CADM INTEGER REFERENCES "
                             "CADM (ID))"),
                  "");
        ASSERT_EQ(sess->Exec("INSERT INTO CADREF (ID) VALUES (1)"), "");
        ASSERT_EQ(sess->Exec("INSERT INTO CADM (ID, NOME, REF) VALUES (1, 'UM', 1), (2, 'DOIS', NULL)"), "");
        ASSERT_EQ(sess->Exec("INSERT INTO CADD (ID, ID_CADM, VAL) VALUES (10, 1, 100), (11, 1, 110), "
                             "(20, 2, 200)"),
                  "");
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        panel = new QWidget(window.get());
        layout->addWidget(panel);
        window->resize(500, 300);
        window->show();
        RegisterFrameClass({"TTestCad", fkCad, [this](QWidget* c) { return Prepare(new TTestCad(c)); }});
    }
    void TearDown() override {
        UnregisterFrameClass("TTestCad");
        if (frame && !frame->Closing())
            frame->Close(0, true);
        TXMainExec::Instance().Drain();
        window.reset();
        SessionsTest::TearDown();
    }

    TTestCad* Prepare(TTestCad* f) {
        f->Session().DC = &conn->dc;
        f->Session().CFG = "SARVOLENTIS";
        closedWith = -1;
        f->ClosedWith = &closedWith;
        return f;
    }

    // Opens the screen in the fixture's panel with op and the key id (as a selection frame passes it,
    // as text); hook runs after its load started. Waits until the first load ended or it closed.
    TTestCad* Open(TCadOp op, int id = 0, std::function<void(TTestCad&)> hook = {}) {
        frame = Prepare(new TTestCad(panel));
        frame->AfterLoadRecords = std::move(hook);
        frame->SetCadOp(op);
        if (op != coInsert)
            frame->Params().ValueOf("id").SetString(std::to_string(id));
        WaitFor(
            [&] { return !frame || frame->Closing() || (frame->WaitCount() == 0 && !frame->InitialLoad()); },
            20000);
        return frame;
    }
    // Waits for the confirm button (false when it never came).
    bool ConfirmReady() {
        return WaitFor([&] { return frame && !frame->Closing() && frame->BConfirm->isEnabled(); }, 20000);
    }
    // Clicks Confirma and waits for the save to end: closed, or editable again.
    void ConfirmAndWait() {
        frame->BConfirm->click();
        WaitFor(
            [&] { return !frame || frame->Closing() || (frame->WaitCount() == 0 && !frame->SaveInFlight()); },
            20000);
        Pump(20);
    }
    // Waits until the connection's earlier requests outside the sessions (the key values given back)
    // were done: the server answers a version request only after them.
    void SyncServer() {
        bool answered = false;
        conn->dc.OnCFGVersion = [&](const std::string&, const TXVersion&) { answered = true; };
        conn->dc.RequestVersion("SARVOLENTIS");
        WaitFor([&] { return answered; }, 20000);
        conn->dc.OnCFGVersion = nullptr;
    }
    // The next value the sequence table.id hands out once what went before was done; giveBack hands it
    // back at once (-1 when the server refused).
    int64_t NextKey(bool giveBack = false, const std::string& table = "cadm") {
        SyncServer();
        sess->log.clear();
        sess->gui.Sequence("next", table, "id", 1);
        const std::string line = sess->WaitLine({"sequence:next", "sequenceerror:next"});
        if (line.rfind("sequence:", 0) != 0)
            return -1;
        const int64_t value = sess->lastValue;
        if (giveBack) {
            sess->gui.FreeSequence(table, "id", value, 1);
            SyncServer();
        }
        return value;
    }
    std::string Rows(const std::string& sql) { return sess->Rows(sql); }

    static TXVariant I(int v) { return TXVariant::FromInt(v); }
    static TXVariant S(std::string v) { return TXVariant::FromString(std::move(v)); }

    TXScriptedDialogs dialogs;
    TXDialogServiceScope dialogScope{dialogs};
    std::unique_ptr<QWidget> window;
    QWidget* panel = nullptr;
    QPointer<TTestCad> frame;
    int closedWith = -1; // the close value of the last frame, once freed
};
