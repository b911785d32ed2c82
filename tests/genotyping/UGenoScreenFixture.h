#pragma once
// The genotyping screens against a real data server holding the application's whole schema: a logged-in
// user (a main window with a recording login), a crop, season and agreement, and the screens opened in a
// panel of a window or through the main window.

#include "dataserver/sessions/USessionFixture.h"
#include "support/UAppSchema.h"
#include "foundation/UCp1252.h"
#include "foundation/UXMainExec.h"
#include "server/schema/UXSchemaApplier.h"
#include "shell/UAppUser.h"
#include "shell/UFXFrame.h"
#include "shell/mainwindow/UMainWindowTest.h"
#include "sql/UTBStruct_App.h"
#include "sql/UXDBDataBaseStructure.h"
#include "support/UWaitFor.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>

class GenoScreenTest : public SessionsTest {
protected:
    void SetUp() override {
        SessionsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(ApplyAppSchema(*sess, UsePostgres()), "");
        conn->dc.DefaultCFG = "SARVOLENTIS";
        Exec("INSERT INTO cultura (id, nome) VALUES (1, 'SOJA'), (2, 'MILHO')");
        Exec("INSERT INTO convenio (id, nome) VALUES (1, 'PROPRIO')");
        Exec("INSERT INTO safra (id, codigo, aberta, id_cultura) VALUES (1, '24/25', 'S', 1), "
             "(2, '25/26', 'S', 1)");
        Exec("INSERT INTO pessoa (id, nome, usuario) VALUES (7, 'ANA SOUZA', 'S')");
        Exec("INSERT INTO usuario (id, codigo, usercultura, usersafra, userconvenio) VALUES (7, 'ANA', 1, 1, "
             "1)");
        Exec("INSERT INTO usuariocultura (id_cultura, id_usuario) VALUES (1, 7), (2, 7)");
        Exec("INSERT INTO conveniocultura (id_convenio, id_cultura) VALUES (1, 1), (1, 2)");
        Exec("INSERT INTO convenioculturausuario (id_convenio, id_cultura, id_pessoa) VALUES (1, 1, 7)");

        // A logged-in user: the main window asks its login, which accepts at once.
        ShellHooks().CreateUser = [] { return std::unique_ptr<TXShellUser>(new TAppUser); };
        main = std::make_unique<TestMain>();
        TestLogin* login = ShowUntilLogin(*main, hook);
        ASSERT_NE(login, nullptr);
        auto* user = dynamic_cast<TAppUser*>(main->User());
        ASSERT_NE(user, nullptr);
        user->SetId(7);
        user->SetLoginCode("ANA");
        user->SetCultureId(1);
        user->SetSeasonId(1);
        user->SetAgreementId(1);
        login->Accept("ANA", 7);
        UserRights().ClearRights();

        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        panel = new QWidget(window.get());
        layout->addWidget(panel);
        window->resize(900, 700);
        window->show();
        dialogs.Clear();
    }
    void TearDown() override {
        TXMainExec::Instance().Drain();
        window.reset();
        if (main)
            main->CloseAllFrames();
        TXMainExec::Instance().Drain();
        main.reset();
        ShellHooks().CreateUser = nullptr;
        UserRights().ClearRights();
        SessionsTest::TearDown();
    }

    void Exec(const std::string& sql) { ASSERT_EQ(sess->Exec(sql), "") << sql; }
    // The rows of a query as "a,b;c,d" (nulls empty).
    std::string Rows(const std::string& sql) { return sess->Rows(sql); }

    // Every text shown so far (UTF-8), joined by "|".
    std::string Shown() const {
        std::string all;
        for (const auto& c : dialogs.Calls)
            if (c.Kind == TXScriptedDialogs::dkMessage || c.Kind == TXScriptedDialogs::dkAsk)
                all += (all.empty() ? "" : "|") + Cp1252ToUtf8(c.Text);
        return all;
    }

    // Focuses edit (as a click would) and types text over what it holds.
    static void Type(QWidget* edit, const char* text) {
        QApplication::setActiveWindow(edit->window());
        edit->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        if (auto* line = qobject_cast<QLineEdit*>(edit))
            line->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }

    // Waits until a frame no longer waits (its loads and waits ended).
    static bool Settled(TFXFrame* f, int ms = 20000) {
        return WaitFor([f] { return f->WaitCount() == 0; }, ms);
    }

    TXScriptedDialogs dialogs;
    TXDialogServiceScope dialogScope{dialogs};
    LoginHook hook;
    std::unique_ptr<TestMain> main;
    std::unique_ptr<QWidget> window;
    QWidget* panel = nullptr;
};
