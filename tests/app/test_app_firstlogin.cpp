// The README's first login on a fresh data server, through the real main window, login and screens,
// driven with keys and clicks: the database upgrade, the login the empty user table lets in, a right
// code, a group with global rights, a person and a user whose password was typed in lower case, then
// logout and login as that user, the menu the group allows, and a second logout/login cycle. Over SQLite,
// and over PostgreSQL with SV_SESSIONS_ENGINE=postgres (skipped without SV_PG_CONNINFO).

#include "foundation/UCp1252.h"
#include "foundation/UXAppFolder.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "foundation/UXQtText.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UFXCad.h"
#include "frames/UFXSel.h"
#include "frames/UXGridDE.h"
#include "frames/UXSQLGrid.h"
#include "genotyping/UGenotypingScreens.h"
#include "screens/registry/UFDireitoCad.h"
#include "screens/registry/UFDireitoSel.h"
#include "screens/registry/UFGrUsuarioCad.h"
#include "screens/registry/UFGrUsuarioSel.h"
#include "screens/registry/UFPessoaCad.h"
#include "screens/registry/UFPessoaSel.h"
#include "screens/registry/UFUsuarioCad.h"
#include "screens/registry/URegistryScreens.h"
#include "screens/registry/URightsScreens.h"
#include "shell/UFLogin.h"
#include "shell/UFMain.h"
#include "shell/UFXDBUpdate.h"
#include "shell/UXDBUpgrade.h"
#include "shell/UXLoginSettings.h"
#include "shell/UXShellUser.h"
#include "shell/UXUserRights.h"
#include "support/UDataServerProcess.h"
#include "support/UPgDatabase.h"
#include "support/UTestMain.h"
#include "support/UWaitFor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

bool UsePostgres() {
    const char* engine = std::getenv("SV_SESSIONS_ENGINE");
    return engine && std::string(engine) == "postgres";
}

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class FirstLogin : public testing::Test {
protected:
    void SetUp() override {
        if (UsePostgres() && !std::getenv("SV_PG_CONNINFO"))
            GTEST_SKIP() << "SV_PG_CONNINFO is not set";
        nlohmann::json cfg{{"name", "SARVOLENTIS"}, {"password", ""}};
        if (UsePostgres()) {
            pg = std::make_unique<TPgDatabase>("sv_firstlogin");
            cfg["engine"] = "postgres";
            cfg["location"] = pg->Conninfo();
        } else {
            cfg["engine"] = "sqlite";
            cfg["location"] = "SARVOLENTIS.db";
        }
        DataServerOptions o;
        o.configJson = nlohmann::json{{"configurations", nlohmann::json::array({cfg})}}.dump();
        server = std::make_unique<DataServerProcess>(o);
        // What "DB Config" would hold after the first start: this server, its one configuration.
        TXLoginSettings s;
        s.IP = "127.0.0.1";
        s.Port = std::to_string(server->Port());
        s.UseIPSeek = false;
        s.Configurations = {{"SARVOLENTIS", ""}};
        ASSERT_TRUE(s.Save(TXLoginSettings::FilePath(AppFolder(), "SARVOLENTIS")));

        InstallLogin();
        RegisterRegistryScreens();
        RegisterRightsScreens();
        RegisterGenotypingScreens();
        UserRights().ClearRights();
        main = std::make_unique<TFMain>();
        main->show();
    }
    void TearDown() override {
        if (main) {
            main->CloseAllFrames();
            TXMainExec::Instance().Drain();
            main.reset();
        }
        TXMainExec::Instance().Drain();
        UserRights().ClearRights();
        server.reset();
        pg.reset();
    }

    // ---- the login window
    TFXLogin* ReadyLogin() {
        TFXLogin* login = nullptr;
        WaitFor(
            [&] {
                login = TFXLogin::Current();
                return login && login->isVisible() && login->LoginButton()->isEnabled();
            },
            30000);
        return login && login->LoginButton()->isEnabled() ? login : nullptr;
    }
    // Types code and password as a user does, Return after each, and waits for the main window.
    bool LogIn(const char* code, const char* password) {
        TFXLogin* login = ReadyLogin();
        if (!login)
            return false;
        QApplication::setActiveWindow(login);
        login->UserEdit()->setFocus(Qt::OtherFocusReason);
        login->UserEdit()->selectAll();
        QTest::keyClicks(login->UserEdit(), Q(code));
        QTest::keyClick(login->UserEdit(), Qt::Key_Return);
        login->PasswordEdit()->selectAll();
        QTest::keyClicks(login->PasswordEdit(), Q(password));
        QTest::keyClick(login->PasswordEdit(), Qt::Key_Return);
        return WaitFor([&] { return !main->Login() && main->User() && main->User()->Logged(); }, 30000);
    }

    // ---- the menu as drawn in the menu bar ("&" of accelerators ignored)
    QAction* MenuEntry(std::vector<const char*> path) const {
        QList<QAction*> actions = main->menuBar()->actions();
        QAction* found = nullptr;
        for (const char* level : path) {
            found = nullptr;
            for (QAction* a : actions)
                if (a->text().remove(QLatin1Char('&')) == Q(level))
                    found = a;
            if (!found)
                return nullptr;
            actions = found->menu() ? found->menu()->actions() : QList<QAction*>();
        }
        return found;
    }
    bool Shown(std::vector<const char*> path) const {
        QAction* a = MenuEntry(std::move(path));
        return a && a->isVisible();
    }
    void Choose(std::vector<const char*> path) {
        QAction* a = MenuEntry(path);
        ASSERT_NE(a, nullptr) << path.back();
        ASSERT_TRUE(a->isVisible() && a->isEnabled()) << path.back();
        a->trigger();
    }

    // ---- screens
    template <class T>
    T* Frame() const {
        for (TFXFrame* f : main->findChildren<TFXFrame*>())
            if (auto* t = dynamic_cast<T*>(f); t && !f->Closing())
                return t;
        return nullptr;
    }
    // The list of that class, open and searched when it searches by itself.
    template <class T>
    T* OpenList(std::vector<const char*> path) {
        Choose(path);
        T* sel = nullptr;
        WaitFor(
            [&] { return (sel = Frame<T>()) && sel->SearchDenyCount() == 0 && sel->BSearch->isEnabled(); },
            30000);
        return sel;
    }
    template <class T>
    static T* Registration(TFXFrame* from, QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        T* cad = nullptr;
        WaitFor(
            [&] {
                for (TFXFrame* f : from->Children())
                    if ((cad = dynamic_cast<T*>(f)))
                        return cad->WaitCount() == 0 && !cad->InitialLoad() && cad->BConfirm->isEnabled();
                return false;
            },
            30000);
        return cad;
    }
    static void Type(QWidget* edit, const char* text) {
        QApplication::setActiveWindow(edit->window());
        edit->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        if (auto* line = qobject_cast<QLineEdit*>(edit))
            line->selectAll();
        QTest::keyClicks(edit, Q(text));
    }
    // "Confirma" clicked; true when the registration closed (saved).
    bool Confirm(TFXCad* cad) {
        QPointer<TFXCad> alive(cad);
        QTest::mouseClick(cad->BConfirm, Qt::LeftButton);
        return WaitFor([&] { return !alive || alive->Closing(); }, 30000);
    }
    // Marks every row of a list that takes marks, from the top, with the keyboard.
    static void MarkAll(TXCustomGrid* grid) {
        QWidget* surface = grid->Surface();
        surface->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(surface, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < grid->RowCount(); ++i) {
            QTest::keyClick(surface, Qt::Key_Space);
            QTest::keyClick(surface, Qt::Key_Down);
        }
    }
    std::string LastError() const {
        const auto errors = dialogs.Texts(mtError);
        return errors.empty() ? std::string() : Cp1252ToUtf8(errors.back());
    }

    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope{dialogs};
    std::unique_ptr<TPgDatabase> pg;
    std::unique_ptr<DataServerProcess> server;
    std::unique_ptr<TFMain> main;
};

TEST_F(FirstLogin, TheReadmesFirstLoginThroughTheWindows) {
    // A fresh database: the upgrade opens by itself and creates the tables.
    TFXDBUpdate* upgrade = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            TFXLogin* login = TFXLogin::Current();
            return login && (upgrade = login->UpgradeScreen()) && upgrade->Logic().Finished();
        },
        120000))
        << LastError();
    EXPECT_EQ(upgrade->Logic().Row(0).Status, TXDBUpgrade::kTerminado);
    QTest::mouseClick(upgrade->ExitButton(), Qt::LeftButton);

    // No user yet: any code gets in, with every right.
    ASSERT_TRUE(LogIn("admin", "x")) << LastError();
    EXPECT_EQ(dialogs.Texts(mtWarning), std::vector<std::string>{Utf8ToCp1252(
                                            "Login permitido devido à falta de usuários cadastrados")});

    // 1. The right code the menus ask for.
    auto* rights = OpenList<TFDireitoSel>({"Segurança", "Direito"});
    ASSERT_NE(rights, nullptr);
    auto* right = Registration<TFDireitoCad>(rights, rights->BInsert);
    ASSERT_NE(right, nullptr) << LastError();
    right->ETipo->setFocus(Qt::MouseFocusReason);
    for (int i = 0; i < right->ETipo->count() && right->ETipo->currentText() != Q("Menu"); ++i)
        QTest::keyClick(right->ETipo, Qt::Key_Down);
    ASSERT_EQ(right->ETipo->currentText(), Q("Menu"));
    EXPECT_EQ(right->ECodigo->text(), "MEN");
    Type(right->ENome, "menu");
    ASSERT_TRUE(Confirm(right)) << LastError();

    // 2. A group with every global right.
    auto* groups = OpenList<TFGrUsuarioSel>({"Segurança", "Grupo de Usuário"});
    ASSERT_NE(groups, nullptr);
    auto* group = Registration<TFGrUsuarioCad>(groups, groups->BInsert);
    ASSERT_NE(group, nullptr) << LastError();
    Type(group->ENome, "admin");
    ASSERT_TRUE(WaitFor([&] { return group->GridGlobal->RowCount() == 7; }, 20000))
        << "the six rights of the program and MEN";
    MarkAll(group->GridGlobal);
    ASSERT_TRUE(Confirm(group)) << LastError();

    // 3. A person, and the user of that person in the group, the password typed in lower case.
    auto* people = OpenList<TFPessoaSel>({"Cadastros", "Pessoa/Usuário"});
    ASSERT_NE(people, nullptr);
    auto* person = Registration<TFPessoaCad>(people, people->BInsert);
    ASSERT_NE(person, nullptr) << LastError();
    Type(person->ENome, "ana souza");
    ASSERT_TRUE(Confirm(person)) << LastError();
    people->SPC->SetActivePage(people->SPC->TSNome);
    Type(people->SPC->ESearchNome, "ana");
    QTest::mouseClick(people->BSearch, Qt::LeftButton);
    ASSERT_TRUE(
        WaitFor([&] { return people->SearchDenyCount() == 0 && people->SG->RowCount() == 1; }, 20000));
    auto* account = Registration<TFUsuarioCad>(people, people->BUsuario);
    ASSERT_NE(account, nullptr) << LastError();
    QTest::mouseClick(account->EUsuario, Qt::LeftButton);
    EXPECT_TRUE(account->EUsuario->isChecked());
    Type(account->ECodigo, "ana");
    Type(account->ESenha, "abc123");
    EXPECT_EQ(account->ESenha->text(), "ABC123");
    QTest::mouseClick(account->BGrupos, Qt::LeftButton);
    TFGrUsuarioSel* pick = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (TFXFrame* f : account->Children())
                if ((pick = dynamic_cast<TFGrUsuarioSel*>(f)))
                    return pick->SearchDenyCount() == 0 && pick->BSearch->isEnabled();
            return false;
        },
        20000));
    QTest::mouseClick(pick->BSearch, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return pick->SearchDenyCount() == 0 && pick->SG->RowCount() == 1; }, 20000));
    MarkAll(pick->SG);
    QTest::mouseClick(pick->BSelect, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return account->Children().empty(); }, 20000));
    ASSERT_TRUE(Confirm(account)) << LastError();

    // 4. Logout, and the new user's login; twice more, so a logout never leaves a dead login.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Choose({"Outros", "Logout"});
        ASSERT_TRUE(WaitFor([&] { return main->Login() != nullptr; }, 10000));
        EXPECT_FALSE(main->User()->Logged());
        dialogs.Clear();
        ASSERT_TRUE(LogIn("ana", "abc123")) << LastError();
        EXPECT_EQ(main->User()->Code(), "ANA");
        EXPECT_TRUE(dialogs.Texts(mtWarning).empty()) << "users exist: no free entry";
        for (std::vector<const char*> entry : {std::vector<const char*>{"Cadastros", "Cultura"},
                                               {"Segurança", "Grupo de Usuário"},
                                               {"Genotipagem", "Genotipagem", "Genotipagem / Proj."},
                                               {"Outros", "Logout"}})
            EXPECT_TRUE(Shown(entry)) << entry.back();
    }

    // A wrong password is refused now that users exist.
    Choose({"Outros", "Logout"});
    TFXLogin* login = ReadyLogin();
    ASSERT_NE(login, nullptr);
    dialogs.Clear();
    login->UserEdit()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(login->UserEdit(), Q("ana"));
    QTest::keyClick(login->UserEdit(), Qt::Key_Return);
    QTest::keyClicks(login->PasswordEdit(), Q("abc12"));
    QTest::keyClick(login->PasswordEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Texts(mtError).empty(); }, 20000));
    EXPECT_EQ(LastError(), "Login rejeitado");
    EXPECT_FALSE(main->User()->Logged());
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
