#pragma once
// Registry screens against a real data server holding the application's schema (applied once per test
// program by sarvolentis-admin upgrade), over SQLite or, with SV_SESSIONS_ENGINE=postgres, a throwaway
// PostgreSQL database (skipped without SV_PG_CONNINFO). Each test starts from empty reference tables,
// a logged-in connection that is the default data client, a helper session, a panel to hold the
// screen under test and the scripted dialog service.

#include "admin/UAdminRun.h"
#include "dataserver/sessions/USessionFixture.h"

#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "frames/UFXCad.h"
#include "frames/UXSQLGrid.h"
#include "screens/registry/UFRegistryCad.h"
#include "screens/registry/UFRegistrySel.h"
#include "screens/registry/UXRegistryUser.h"
#include "shell/UAppUser.h"
#include "shell/UFXFrame.h"
#include "shell/UFXMain.h"
#include "shell/UXUserRights.h"
#include "sql/UXSQL.h"
#include "support/UWaitFor.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

inline std::string Cp(const char* utf8) {
    return Utf8ToCp1252(utf8);
}

// A main window that opens screens in its tabs and never asks for a login.
class TRegistryMain : public TFXMain {
public:
    TRegistryMain() {
        DestroyWaitMs = 0;
        Pages = new QTabWidget(this);
        setCentralWidget(Pages);
        resize(900, 650);
    }
    QTabWidget* GetPageControl() const override { return Pages; }
    void Terminate() override {}
    void Logout() override {}
    QTabWidget* Pages;
};

class RegistryTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (UsePostgres() && !std::getenv("SV_PG_CONNINFO"))
            return;
        DataServerOptions o;
        nlohmann::json cfg{{"name", "SARVOLENTIS"}, {"password", ""}};
        if (UsePostgres()) {
            Pg() = std::make_unique<TPgDatabase>("sv_registry");
            cfg["engine"] = "postgres";
            cfg["location"] = Pg()->Conninfo();
        } else {
            cfg["engine"] = "sqlite";
            cfg["location"] = "SARVOLENTIS.db";
        }
        o.configJson = nlohmann::json{{"configurations", nlohmann::json::array({cfg})}}.dump();
        Server() = std::make_unique<DataServerProcess>(o);
        const TRun r = RunAdmin(
            {"upgrade", "--server", "127.0.0.1:" + std::to_string(Server()->Port()), "--timeout", "300"},
            300000);
        SchemaError() = r.status == 0 ? std::string() : "schema upgrade failed: " + r.out + r.err;
    }
    static void TearDownTestSuite() {
        Server().reset();
        Pg().reset();
    }

    void SetUp() override {
        if (UsePostgres() && !std::getenv("SV_PG_CONNINFO"))
            GTEST_SKIP() << "SV_PG_CONNINFO is not set";
        ASSERT_TRUE(Server());
        ASSERT_EQ(SchemaError(), "");
        conn = std::make_unique<TConn>();
        conn->dc.DefaultCFG = "SARVOLENTIS";
        ASSERT_TRUE(conn->Open(Server()->Port()));
        sess = std::make_unique<TSess>(&conn->dc);
        ASSERT_TRUE(sess->Open());
        // Reference data of earlier tests goes, children first.
        for (const char* table : {"convenioculturausuario",
                                  "conveniocultura",
                                  "usuariocultura",
                                  "usuariogrusuario",
                                  "usuario",
                                  "listaitem",
                                  "gene",
                                  "controle",
                                  "item",
                                  "lista",
                                  "grupolista",
                                  "safra",
                                  "convenio",
                                  "codlocal",
                                  "municipio",
                                  "uf",
                                  "pais",
                                  "finalidade",
                                  "tipo_teste",
                                  "tipo_amostra",
                                  "pessoa",
                                  "cultura"})
            ASSERT_EQ(sess->Exec(std::string("delete from ") + table), "") << table;
        RegistryUser().Clear();
        window = std::make_unique<QWidget>();
        new QVBoxLayout(window.get());
        window->resize(640, 480);
        window->show();
    }
    // The main window screens open in (made after the connection, whose data client stays the default).
    TRegistryMain& Main() {
        if (!main) {
            UserRights().ClearRights();
            UserRights().GrantAll();
            main = std::make_unique<TRegistryMain>();
            main->show();
            main->activateWindow();
            WaitFor([&] { return main->isActiveWindow(); }, 2000);
            WaitFor([] { return TXMainExec::Instance().PendingCount() == 0; }, 5000);
        }
        return *main;
    }

    // ---- screens opened and driven the way a user does, in the main window
    TFRegistrySel* OpenSel(const char* cls) {
        auto* sel = dynamic_cast<TFRegistrySel*>(Main().OpenFrame(cls, nullptr, nullptr, nullptr, omTab));
        EXPECT_NE(sel, nullptr) << cls;
        if (sel) {
            EXPECT_TRUE(WaitFor([&] { return sel->SearchDenyCount() == 0; }, 20000)) << "session ready";
        }
        Pump(20);
        return sel;
    }
    // Waits until the list's search ended.
    static bool Listed(TFRegistrySel* sel) {
        return WaitFor(
            [&] {
                return sel->SearchDenyCount() == 0 && sel->SG->SQL() && sel->SG->SQL()->Records().Complete;
            },
            20000);
    }
    static std::vector<std::string> Rows(TFRegistrySel* sel, const char* field) {
        std::vector<std::string> out;
        if (TXSQL* q = sel->SG->SQL())
            for (int i = 0; i < q->RecordCount(); ++i)
                out.push_back(q->FieldValueAt(i, field).AsString());
        return out;
    }
    // Clicks a button of the list and returns the registration it opened, its first load done.
    static TFRegistryCad* OpenCad(TFRegistrySel* sel, QPushButton* button) {
        button->click();
        TFRegistryCad* cad = nullptr;
        WaitFor(
            [&] {
                for (TFXFrame* f : sel->Children())
                    if ((cad = dynamic_cast<TFRegistryCad*>(f)))
                        return cad->WaitCount() == 0 && !cad->InitialLoad();
                return false;
            },
            20000);
        return cad;
    }
    // Types text into the field's edit as a user does.
    static void Type(TFRegistryCad* cad, const char* field, const char* text) {
        QLineEdit* edit = cad->Edit(field);
        ASSERT_NE(edit, nullptr) << field;
        edit->setFocus();
        QApplication::processEvents();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }

    void TearDown() override {
        if (main) {
            main->CloseAllFrames();
            TXMainExec::Instance().Drain();
            main.reset();
            UserRights().ClearRights();
        }
        for (auto& frame : frames)
            if (frame && !frame->Closing())
                frame->Close(0, true);
        TXMainExec::Instance().Drain();
        Pump(10);
        window.reset();
        sess.reset();
        conn.reset();
        RegistryUser().Clear();
    }

    // A panel in the test window to install a frame in.
    QWidget* Place() {
        auto* place = new QWidget(window.get());
        window->layout()->addWidget(place);
        return place;
    }
    // Creates a frame in a new panel (setup runs before its session opens) and waits for its session.
    template <class T, class F>
    T* Open(F setup) {
        T* frame = new T(Place());
        frames.emplace_back(frame);
        setup(*frame);
        EXPECT_TRUE(WaitFor([&] { return frame->Session().Ready(); }, 20000));
        return frame;
    }
    template <class T>
    T* Open() {
        return Open<T>([](T&) {});
    }

    // Opens registration T with op and the parameters (as a selection screen gives them, as text); waits
    // until its first load ended or it closed.
    template <class T>
    T* OpenCad(TCadOp op, std::vector<std::pair<std::string, std::string>> params = {}) {
        T* frame = new T(Place());
        frames.emplace_back(frame);
        frame->SetCadOp(op);
        for (const auto& [name, value] : params)
            frame->Params().ValueOf(name).SetString(value);
        QPointer<T> alive(frame);
        WaitFor(
            [&] { return !alive || alive->Closing() || (alive->WaitCount() == 0 && !alive->InitialLoad()); },
            20000);
        return alive;
    }
    // Clicks "Confirma" once it is usable and waits for the save to end: true when the screen closed.
    bool ConfirmCad(TFXCad* frame) {
        QPointer<TFXCad> alive(frame);
        if (!WaitFor([&] { return alive && alive->BConfirm->isEnabled(); }, 20000))
            return false;
        const size_t shown = dialogs.Calls.size();
        alive->BConfirm->click();
        // A save ends by closing the screen or by saying why it did not; a save deferred behind a field
        // check starts later, so an idle screen alone is no outcome.
        WaitFor([&] { return !alive || alive->Closing() || dialogs.Calls.size() > shown; }, 20000);
        WaitFor(
            [&] { return !alive || alive->Closing() || (alive->WaitCount() == 0 && !alive->SaveInFlight()); },
            20000);
        Pump(20);
        return !alive || alive->Closing();
    }

    void Exec(const std::string& sql) { ASSERT_EQ(sess->Exec(sql), "") << sql; }
    // The first column of every row, joined by ",", in the order of the query.
    std::string Column(const std::string& sql) {
        TXSQL* q = sess->Query(sql);
        if (!q)
            return "ERR:" + sess->error;
        std::string out;
        for (q->First(); !q->Eof(); q->Next())
            out += (out.empty() ? "" : ",") + q->FieldValue(q->Struct().Field(0).Name).AsString();
        sess->gui.FreeSQL(sess->lastId);
        return out;
    }

    // The logged-in user: person and user rows, and the application user's values.
    void LogIn(int id, const std::string& code, int crop, int season, int agreement) {
        TAppUser& u = RegistryUser();
        u.SetId(id);
        u.SetLoginCode(code);
        u.SetName("Ana");
        u.SetCultureId(crop);
        u.SetSeasonId(season);
        u.SetAgreementId(agreement);
        u.SetLogged(true);
    }

    std::vector<std::string> Errors() const { return dialogs.Texts(mtError); }

    static std::unique_ptr<DataServerProcess>& Server() {
        static std::unique_ptr<DataServerProcess> s;
        return s;
    }
    static std::unique_ptr<TPgDatabase>& Pg() {
        static std::unique_ptr<TPgDatabase> p;
        return p;
    }
    static std::string& SchemaError() {
        static std::string e;
        return e;
    }

    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope{dialogs};
    std::unique_ptr<TConn> conn;
    std::unique_ptr<TSess> sess;
    std::unique_ptr<QWidget> window;
    std::vector<QPointer<TFXFrame>> frames;
    std::unique_ptr<TRegistryMain> main;
};
