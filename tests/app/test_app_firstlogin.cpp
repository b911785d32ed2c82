// The README's first login on a fresh data server, through the real main window, login and screens,
// driven with keys and clicks: the database upgrade, the login the empty user table lets in, a right
// code, a group with global rights, a person and a user whose password was typed in lower case, then
// logout and login as that user, the menu the group allows, and a second logout/login cycle. Over SQLite,
// and over PostgreSQL with SV_SESSIONS_ENGINE=postgres (skipped without SV_PG_CONNINFO).

#include "exchange/UFMDBFile.h"
#include "exchange/UXMDBConnection.h"
#include "exchange/UXMDBQuery.h"
#include "exchange/UXMDBSQL.h"
#include "foundation/UCp1252.h"
#include "foundation/UXAppFolder.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "foundation/UXQtText.h"
#include "frames/UFSearchPageControl.h"
#include "frames/UFXCad.h"
#include "frames/UFXSel.h"
#include "frames/UXDataEntry.h"
#include "frames/UXGridDE.h"
#include "frames/UXLookUpComboBox.h"
#include "frames/UXSQLGrid.h"
#include "genotyping/UFGenotipagemCad.h"
#include "genotyping/UFGenotipagemSel.h"
#include "genotyping/UFModGabaritoCad.h"
#include "genotyping/UFModGabaritoSel.h"
#include "genotyping/UGenotypingScreens.h"
#include "genotyping/UXModGabarito.h"
#include "screens/registry/UFConvenioCad.h"
#include "screens/registry/UFCulturaCombo.h"
#include "screens/registry/UFCulturaSafraConvenioCombo.h"
#include "screens/registry/UFDireitoCad.h"
#include "screens/registry/UFDireitoSel.h"
#include "screens/registry/UFGrUsuarioCad.h"
#include "screens/registry/UFGrUsuarioSel.h"
#include "screens/registry/UFMunicipioCad.h"
#include "screens/registry/UFPessoaCad.h"
#include "screens/registry/UFPessoaSel.h"
#include "screens/registry/UFRegistryCad.h"
#include "screens/registry/UFRegistrySel.h"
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
#include "sql/UXSQL.h"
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
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The PostgreSQL engine is used only when the variable is exactly "postgres". Any other value, or
// none, means SQLite.
bool UsePostgres() {
    const char* engine = std::getenv("SV_SESSIONS_ENGINE");
    return engine && std::string(engine) == "postgres";
}

// Menu texts and typed strings in this file are UTF-8 literals. They pass through this before
// being compared with Qt texts or typed into widgets.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class FirstLogin : public testing::Test {
protected:
    void SetUp() override {
        // The PostgreSQL variant needs a connection string; without one the test is skipped rather
        // than failed.
        if (UsePostgres() && !std::getenv("SV_PG_CONNINFO"))
            GTEST_SKIP() << "SV_PG_CONNINFO is not set";
        nlohmann::json cfg{{"name", "SARVOLENTIS"}, {"password", ""}};
        if (UsePostgres()) {
            // A database of its own becomes the configuration's location. The empty password
            // matches the one in the login settings written below.
            pg = std::make_unique<TPgDatabase>("sv_firstlogin");
            cfg["engine"] = "postgres";
            cfg["location"] = pg->Conninfo();
        } else {
            cfg["engine"] = "sqlite";
            cfg["location"] = "SARVOLENTIS.db";
        }
        DataServerOptions o;
        o.configJson = nlohmann::json{{"configurations", nlohmann::json::array({cfg})}}.dump();
        // The server must be running before its port can go into the login settings.
        server = std::make_unique<DataServerProcess>(o);
        // What "DB Config" would hold after the first start: this server, its one configuration.
        TXLoginSettings s;
        s.IP = "127.0.0.1";
        s.Port = std::to_string(server->Port());
        // With the seek turned off, the login window connects straight to the stored IP and port.
        s.UseIPSeek = false;
        s.Configurations = {{"SARVOLENTIS", ""}};
        ASSERT_TRUE(s.Save(TXLoginSettings::FilePath(AppFolder(), "SARVOLENTIS")));

        // The login, the screen registries and the cleared rights are set up before TFMain is
        // built. The window therefore starts with the screens registered and no rights left over
        // from an earlier test.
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
            // Frames are closed and queued main-thread work drained before the window is
            // destroyed, then drained again for work the destruction queued. The server is
            // released before the PostgreSQL database it uses.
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
        // WaitFor's result is ignored; the return checks again and gives null when no enabled
        // login window appeared within 30000.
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
        // Keys reach the login window only once it is active. selectAll makes the typed code
        // replace any text left in the field.
        QApplication::setActiveWindow(login);
        login->UserEdit()->setFocus(Qt::OtherFocusReason);
        login->UserEdit()->selectAll();
        QTest::keyClicks(login->UserEdit(), Q(code));
        QTest::keyClick(login->UserEdit(), Qt::Key_Return);
        login->PasswordEdit()->selectAll();
        QTest::keyClicks(login->PasswordEdit(), Q(password));
        QTest::keyClick(login->PasswordEdit(), Qt::Key_Return);
        // Logged in means the main window has dropped its login and holds a logged user.
        return WaitFor([&] { return !main->Login() && main->User() && main->User()->Logged(); }, 30000);
    }

    // ---- the menu as drawn in the menu bar ("&" of accelerators ignored)
    QAction* MenuEntry(std::vector<const char*> path) const {
        // Walks the menu bar level by level, comparing texts with '&' removed, so "Outros" finds
        // "&Outros". At each level the last match wins. A missing level, or a level past an entry
        // with no submenu, gives null.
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
        // Only visibility is checked here, not whether the entry is enabled.
        return a && a->isVisible();
    }
    void Choose(std::vector<const char*> path) {
        QAction* a = MenuEntry(path);
        // An ASSERT here returns from Choose only; callers notice the failure through their own
        // checks afterwards.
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
    // A frame of that class that is not among before.
    template <class T>
    T* NewFrame(const QList<TFXFrame*>& before) const {
        // Frames present before the action, and frames being closed, are skipped. So opening a
        // second list of a class already open yields the new one.
        for (TFXFrame* f : main->findChildren<TFXFrame*>())
            if (auto* t = dynamic_cast<T*>(f); t && !f->Closing() && !before.contains(f))
                return t;
        return nullptr;
    }
    template <class T>
    T* OpenList(std::vector<const char*> path) {
        // The snapshot must be taken before Choose, or the list the menu opens could not be told
        // apart from the ones already open.
        const QList<TFXFrame*> before = main->findChildren<TFXFrame*>();
        Choose(path);
        T* sel = nullptr;
        // Ready means no search is being refused and the search button is enabled. After the 30000
        // wait, sel holds whatever the last check found, or null if no new frame appeared.
        WaitFor(
            [&] {
                return (sel = NewFrame<T>(before)) && sel->SearchDenyCount() == 0 &&
                       sel->BSearch->isEnabled();
            },
            30000);
        return sel;
    }
    // A registration opened from a list's "Incluir" (in the list's panel or a tab of its own), filled
    // and saved; the new record's id.
    template <class T>
    std::string Include(TFXSel* list, const std::function<void(T*)>& fill) {
        const QList<TFXFrame*> before = main->findChildren<TFXFrame*>();
        QTest::mouseClick(list->BInsert, Qt::LeftButton);
        T* cad = nullptr;
        WaitFor(
            [&] {
                // Ready means no pending wait, the initial load done and Confirma enabled.
                return (cad = NewFrame<T>(before)) && cad->WaitCount() == 0 && !cad->InitialLoad() &&
                       cad->BConfirm->isEnabled();
            },
            30000);
        // EXPECT rather than ASSERT, so the caller keeps going with an empty id.
        EXPECT_NE(cad, nullptr) << LastError();
        if (!cad)
            return {};
        // The id is read from the data entry before fill runs and before saving. It is the new
        // record's id once Confirm succeeds.
        const std::string id = cad->DE->GetValue("id").AsString();
        fill(cad);
        EXPECT_TRUE(Confirm(cad)) << LastError();
        return id;
    }
    // The lookup a button or F9 opened from caller: searched, every row marked (or the highlighted
    // one taken) and returned with "Selecionar".
    void PickAll(TFXFrame* caller) {
        TFXSel* pick = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                // Only caller's children are searched, and the wait follows the first lookup
                // found.
                for (TFXFrame* f : caller->Children())
                    if ((pick = dynamic_cast<TFXSel*>(f)))
                        return pick->SearchDenyCount() == 0 && pick->BSearch->isEnabled();
                return false;
            },
            20000))
            << LastError();
        // A lookup that did not search by itself is searched now, and it must bring at least one
        // row.
        if (pick->SG->RowCount() == 0) {
            QTest::mouseClick(pick->BSearch, Qt::LeftButton);
            ASSERT_TRUE(
                WaitFor([&] { return pick->SearchDenyCount() == 0 && pick->SG->RowCount() > 0; }, 20000));
        }
        // Single-select grids are not marked; Selecionar then takes the highlighted row.
        if (pick->SG->MultiSelect())
            MarkAll(pick->SG);
        QTest::mouseClick(pick->BSelect, Qt::LeftButton);
        // Once the lookup closes it is no longer among caller's children, which is what this waits
        // for.
        ASSERT_TRUE(WaitFor([&] { return caller->Children().empty(); }, 20000)) << LastError();
    }
    // The first item of a chooser's list, picked with the keyboard when nothing is chosen.
    static void ChooseFirst(TXLookUpComboBox* box) {
        // The list must have arrived before the box is read, and a value already chosen is kept.
        ASSERT_TRUE(WaitFor([&] { return box->ListReceived() && box->count() > 0; }, 20000));
        if (!box->GetValue().IsEmptyOrNull())
            return;
        Focus(box);
        // With nothing chosen, Down takes the first item.
        QTest::keyClick(box, Qt::Key_Down);
        ASSERT_FALSE(box->GetValue().IsEmptyOrNull());
    }

    template <class T>
    static T* Registration(TFXFrame* from, QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        T* cad = nullptr;
        WaitFor(
            [&] {
                // Unlike Include, only the frames opened from from are searched. The last one
                // found is returned even when the 30000 wait ran out.
                for (TFXFrame* f : from->Children())
                    if ((cad = dynamic_cast<T*>(f)))
                        return cad->WaitCount() == 0 && !cad->InitialLoad() && cad->BConfirm->isEnabled();
                return false;
            },
            30000);
        return cad;
    }
    // Focus as a click gives it, in the active window.
    static void Focus(QWidget* w) {
        // Focus in a window that is not active does not count as hasFocus, so the window is
        // activated first. The wait gives up after 5000 without failing.
        QApplication::setActiveWindow(w->window());
        w->setFocus(Qt::MouseFocusReason);
        WaitFor([&] { return w->hasFocus(); }, 5000);
    }
    static void Type(QWidget* edit, const char* text) {
        QApplication::setActiveWindow(edit->window());
        edit->setFocus(Qt::MouseFocusReason);
        // Events are processed so focus settles before keys are sent. selectAll makes the text
        // replace a line edit's content; other widgets get the keys as they are.
        QApplication::processEvents();
        if (auto* line = qobject_cast<QLineEdit*>(edit))
            line->selectAll();
        QTest::keyClicks(edit, Q(text));
    }
    // "Confirma" clicked; true when the registration closed (saved).
    bool Confirm(TFXCad* cad) {
        // The QPointer turns null if the registration is deleted on closing, so a frame that is
        // either deleted or closing counts as saved.
        QPointer<TFXCad> alive(cad);
        QTest::mouseClick(cad->BConfirm, Qt::LeftButton);
        return WaitFor([&] { return !alive || alive->Closing(); }, 30000);
    }
    // Marks every row of a list that takes marks, from the top, with the keyboard.
    static void MarkAll(TXCustomGrid* grid) {
        QWidget* surface = grid->Surface();
        surface->setFocus(Qt::OtherFocusReason);
        // Ctrl+Home puts the cursor on the first row. Then each Space marks the current row and
        // Down moves on, RowCount times.
        QTest::keyClick(surface, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < grid->RowCount(); ++i) {
            QTest::keyClick(surface, Qt::Key_Space);
            QTest::keyClick(surface, Qt::Key_Down);
        }
    }
    std::string LastError() const {
        const auto errors = dialogs.Texts(mtError);
        // The dialog texts are Cp1252, so the last one is converted to UTF-8 for messages and
        // comparisons.
        return errors.empty() ? std::string() : Cp1252ToUtf8(errors.back());
    }

    TXScriptedDialogs dialogs;
    // Declared after dialogs, so it is built after the service it refers to and destroyed before
    // it.
    TXDialogServiceScope scope{dialogs};
    std::unique_ptr<TPgDatabase> pg;
    std::unique_ptr<DataServerProcess> server;
    std::unique_ptr<TFMain> main;
};

TEST_F(FirstLogin, TheReadmesFirstLoginThroughTheWindows) {
    // A fresh database: the upgrade opens by itself and creates the tables.
    TFXDBUpdate* upgrade = nullptr;
    // A fresh database opens the upgrade screen by itself; the 120000 limit covers creating every
    // table.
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
    Focus(right->ETipo);
    // Down is pressed until the type reads Menu, at most once per item, so a missing item ends the
    // loop and the ASSERT fails.
    for (int i = 0; i < right->ETipo->count() && right->ETipo->currentText() != Q("Menu"); ++i)
        QTest::keyClick(right->ETipo, Qt::Key_Down);
    ASSERT_EQ(right->ETipo->currentText(), Q("Menu"));
    // The code follows from the chosen type without being typed.
    EXPECT_EQ(right->ECodigo->text(), "MEN");
    Type(right->ENome, "menu");
    ASSERT_TRUE(Confirm(right)) << LastError();

    // 2. A group with every global right.
    auto* groups = OpenList<TFGrUsuarioSel>({"Segurança", "Grupo de Usuário"});
    ASSERT_NE(groups, nullptr);
    auto* group = Registration<TFGrUsuarioCad>(groups, groups->BInsert);
    ASSERT_NE(group, nullptr) << LastError();
    Type(group->ENome, "admin");
    // The seven global rights are the program's six plus the MEN code just made. MarkAll then
    // grants all of them to the group.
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
    // The person is found again with a search on the name page, where % matches the rest of the
    // name. The list then holds only that row for BUsuario.
    people->SPC->SetActivePage(people->SPC->TSNome);
    Type(people->SPC->ESearchNome, "ana%");
    QTest::mouseClick(people->BSearch, Qt::LeftButton);
    ASSERT_TRUE(
        WaitFor([&] { return people->SearchDenyCount() == 0 && people->SG->RowCount() == 1; }, 20000));
    auto* account = Registration<TFUsuarioCad>(people, people->BUsuario);
    ASSERT_NE(account, nullptr) << LastError();
    // The click lands 6 pixels in, on the check box itself, which must then be checked.
    QTest::mouseClick(account->EUsuario, Qt::LeftButton, {}, QPoint(6, account->EUsuario->height() / 2));
    EXPECT_TRUE(account->EUsuario->isChecked());
    Type(account->ECodigo, "ana");
    Type(account->ESenha, "abc123");
    // The password edit upper-cases what is typed.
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
    // The group made above is the only one, so its single row is marked and selected.
    ASSERT_TRUE(WaitFor([&] { return pick->SearchDenyCount() == 0 && pick->SG->RowCount() == 1; }, 20000));
    MarkAll(pick->SG);
    QTest::mouseClick(pick->BSelect, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return account->Children().empty(); }, 20000));
    ASSERT_TRUE(Confirm(account)) << LastError();

    // 4. Logout, and the new user's login; twice more, so a logout never leaves a dead login.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Choose({"Outros", "Logout"});
        // Logout brings back the login window; the user object stays but is no longer logged.
        ASSERT_TRUE(WaitFor([&] { return main->Login() != nullptr; }, 10000));
        EXPECT_FALSE(main->User()->Logged());
        // Warnings are cleared so the check below sees only this login's warnings.
        dialogs.Clear();
        ASSERT_TRUE(LogIn("ana", "abc123")) << LastError();
        EXPECT_EQ(main->User()->Code(), "ANA");
        EXPECT_TRUE(dialogs.Texts(mtWarning).empty()) << "users exist: no free entry";
        // The entries the group's rights allow must be visible to the new user.
        for (std::vector<const char*> entry : {std::vector<const char*>{"Cadastros", "Cultura"},
                                               {"Segurança", "Grupo de Usuário"},
                                               {"Genotipagem", "Genotipagem", "Genotipagem / Proj."},
                                               {"Outros", "Logout"}})
            EXPECT_TRUE(Shown(entry)) << entry.back();
    }

    // ---- From the empty database to a first project, as the README's second walk-through goes.
    // A crop, granted to the user on the user registration.
    auto* crops = OpenList<TFRegistrySel>({"Cadastros", "Cultura"});
    ASSERT_NE(crops, nullptr);
    // The crop's id is not needed later, so the result of Include is dropped.
    Include<TFRegistryCad>(crops, [](TFRegistryCad* cad) { Type(cad->Edit("nome"), "soja"); });
    people = OpenList<TFPessoaSel>({"Cadastros", "Pessoa/Usuário"});
    ASSERT_NE(people, nullptr);
    people->SPC->SetActivePage(people->SPC->TSNome);
    Type(people->SPC->ESearchNome, "ana%");
    QTest::mouseClick(people->BSearch, Qt::LeftButton);
    ASSERT_TRUE(
        WaitFor([&] { return people->SearchDenyCount() == 0 && people->SG->RowCount() == 1; }, 20000));
    account = Registration<TFUsuarioCad>(people, people->BUsuario);
    ASSERT_NE(account, nullptr) << LastError();
    // The crops lookup is opened from the user registration, and every crop is granted to the
    // user.
    QTest::mouseClick(account->BCultura, Qt::LeftButton);
    PickAll(account);
    ASSERT_TRUE(Confirm(account)) << LastError();

    // A season of the crop; an agreement of the crop with the user under it.
    auto* seasons = OpenList<TFRegistrySel>({"Cadastros", "Safra"});
    ASSERT_NE(seasons, nullptr);
    // Seasons belong to a crop, so a crop is chosen in the list before including.
    ChooseFirst(seasons->CropChooser()->ECultura());
    Include<TFRegistryCad>(seasons, [](TFRegistryCad* cad) { Type(cad->Edit("codigo"), "2025/26"); });
    auto* agreements = OpenList<TFRegistrySel>({"Cadastros", "Convênio"});
    ASSERT_NE(agreements, nullptr);
    Include<TFConvenioCad>(agreements, [&](TFConvenioCad* cad) {
        Type(cad->Edit("nome"), "proprio");
        QTest::mouseClick(cad->BSelecionarCulturas, Qt::LeftButton);
        PickAll(cad);
        QTest::mouseClick(cad->BSelecionarPessoas, Qt::LeftButton);
        PickAll(cad);
    });

    // A result list for the genes, and two genes of the crop.
    auto* listGroups = OpenList<TFRegistrySel>({"Genotipagem", "Lista", "Grupo Lista"});
    ASSERT_NE(listGroups, nullptr);
    // Ids returned by Include are typed into the key fields of later records, as list, town, place
    // and model are below.
    const std::string listGroup =
        Include<TFRegistryCad>(listGroups, [](TFRegistryCad* cad) { Type(cad->Edit("nome"), "conversao"); });
    auto* lists = OpenList<TFRegistrySel>({"Genotipagem", "Lista", "Lista"});
    ASSERT_NE(lists, nullptr);
    const std::string list = Include<TFRegistryCad>(lists, [&](TFRegistryCad* cad) {
        Type(cad->Edit("nome"), "snp");
        Type(cad->Edit("id_grupolista"), listGroup.c_str());
    });
    auto* genes = OpenList<TFRegistrySel>({"Genotipagem", "Gene a Analisar"});
    ASSERT_NE(genes, nullptr);
    ChooseFirst(genes->CropChooser()->ECultura());
    for (const char* gene : {"rr", "bt"})
        Include<TFRegistryCad>(genes, [&](TFRegistryCad* cad) {
            Type(cad->Edit("codigo_lab"), gene);
            Type(cad->Edit("nome"), gene);
            Type(cad->Edit("id_lista"), list.c_str());
        });

    // Where the samples come from: country, state and municipality before the planting place.
    auto* countries = OpenList<TFRegistrySel>({"Genotipagem", "Local de Plantio", "País"});
    ASSERT_NE(countries, nullptr);
    const std::string country =
        Include<TFRegistryCad>(countries, [](TFRegistryCad* cad) { Type(cad->Edit("nome"), "brasil"); });
    auto* states = OpenList<TFRegistrySel>({"Genotipagem", "Local de Plantio", "UF"});
    ASSERT_NE(states, nullptr);
    Include<TFRegistryCad>(states, [](TFRegistryCad* cad) {
        Type(cad->Edit("codigo"), "pr");
        Type(cad->Edit("nome"), "parana");
    });
    auto* towns = OpenList<TFRegistrySel>({"Genotipagem", "Local de Plantio", "Município"});
    ASSERT_NE(towns, nullptr);
    const std::string town = Include<TFMunicipioCad>(towns, [&](TFMunicipioCad* cad) {
        Type(cad->Edit("nome"), "londrina");
        Focus(cad->EUF());
        // Down picks a state only when none is chosen yet.
        if (cad->EUF()->currentIndex() < 0)
            QTest::keyClick(cad->EUF(), Qt::Key_Down);
        Type(cad->Edit("id_pais"), country.c_str());
    });
    auto* places = OpenList<TFRegistrySel>({"Genotipagem", "Local de Plantio", "Local de Plantio"});
    ASSERT_NE(places, nullptr);
    const std::string place = Include<TFRegistryCad>(places, [&](TFRegistryCad* cad) {
        Type(cad->Edit("codigo"), "lda01");
        Type(cad->Edit("nome"), "fazenda");
        Type(cad->Edit("regiao"), "norte");
        Type(cad->Edit("id_municipio"), town.c_str());
    });

    // Purpose, test type and sample type of a project.
    std::vector<std::string> details;
    for (const char* entry : {"Finalidade", "Tipo de Teste", "Amostra"}) {
        auto* sel = OpenList<TFRegistrySel>({"Genotipagem", "Genotipagem", entry});
        ASSERT_NE(sel, nullptr) << entry;
        details.push_back(
            Include<TFRegistryCad>(sel, [](TFRegistryCad* cad) { Type(cad->Edit("nome"), "primeiro"); }));
    }

    // A template model from the file "Modelo MDB" writes, filled with three treatment wells.
    const std::string file = (std::filesystem::path(AppFolder()) / "MODELO.MDB").string();
    {
        // An empty model file is created, then three rows are added directly with MDB SQL: plate
        // 1, row 1, columns 1 to 3, wells A1 to A3, each with sample 'T'.
        TXModGabarito empty;
        ASSERT_TRUE(empty.CreateEmptyFile(file));
        TXMDBConnection c;
        c.Open("Data Source=" + file + ";");
        for (int i = 1; i <= 3; ++i) {
            auto ins = MDBPrepareSQL(&c, "INSERT INTO Mod_Gabarito (PLACA, SEQUENCIA_COLETA, LINHA, COLUNA, "
                                         "POCO, AMOSTRA) VALUES (1, :seq, 1, :coluna, :poco, 'T')");
            ins->SetInteger("seq", i);
            ins->SetInteger("coluna", i);
            ins->SetText("poco", "A" + std::to_string(i));
            ins->ExecSQL();
        }
        c.Close();
    }
    auto* models = OpenList<TFModGabaritoSel>({"Genotipagem", "Modelo de Gabarito"});
    ASSERT_NE(models, nullptr);
    ChooseFirst(models->Combo()->ECultura());
    const std::string model = Include<TFModGabaritoCad>(models, [&](TFModGabaritoCad* cad) {
        Type(cad->ENome(), "tres pocos");
        QTest::mouseClick(cad->BCarregar(), Qt::LeftButton);
        auto* screen = qobject_cast<TFMDBFile*>(cad->FileScreen());
        ASSERT_NE(screen, nullptr);
        // The queued path answers the file dialog that FileButton opens, so no real dialog is
        // shown.
        dialogs.PushPath(file);
        QTest::mouseClick(screen->FileButton(), Qt::LeftButton);
        QTest::mouseClick(screen->ConfirmButton(), Qt::LeftButton);
        // Done when the file screen has closed and the registration has no wait left after loading
        // the wells.
        ASSERT_TRUE(WaitFor([&] { return !cad->FileScreen() && cad->WaitCount() == 0; }, 20000));
    });

    // The project, with two genes picked through "+"; then found in the project list.
    auto* projects = OpenList<TFGenotipagemSel>({"Genotipagem", "Genotipagem", "Genotipagem / Proj."});
    ASSERT_NE(projects, nullptr);
    ChooseFirst(projects->Combo()->ECultura());
    ChooseFirst(projects->Combo()->ESafra());
    ChooseFirst(projects->Combo()->EConvenio());
    const std::string project = Include<TFGenotipagemCad>(projects, [&](TFGenotipagemCad* cad) {
        // An ASSERT inside set returns from set only, and Type is then skipped for that field.
        const auto set = [&](const char* field, const std::string& text) {
            QWidget* c = cad->Control(field);
            ASSERT_NE(c, nullptr) << field;
            Type(c, text.c_str());
        };
        set("projeto_codigo", "prj1");
        set("sequencia_inicial", "1");
        set("digito_placa", "3");
        auto* kind = qobject_cast<QComboBox*>(cad->Control("tipo_coleta"));
        ASSERT_NE(kind, nullptr);
        Focus(kind);
        // Down is pressed until an item past the first is chosen, at most three times.
        for (int i = 0; i < 3 && kind->currentIndex() < 1; ++i)
            QTest::keyClick(kind, Qt::Key_Down);
        set("total_placa", "1");
        set("pesquisador_responsavel", "ana");
        set("responsavel_coleta", "joao");
        set("data_envio", "01022027");
        set("data_resultado", "01032027");
        set("id_finalidade", details[0]);
        set("id_tipo_teste", details[1]);
        set("id_tipo_amostra", details[2]);
        set("id_codlocal", place);
        set("id_gabarito", model);
        set("projeto_codigo", "prj1"); // leaves the template: its check runs
        QTest::mouseClick(cad->BGeneAdd(), Qt::LeftButton);
        PickAll(cad);
        // PickAll marks every gene of the crop, which are the two included above.
        EXPECT_EQ(cad->DEGene()->RecordCount(), 2);
    });
    ASSERT_FALSE(project.empty());
    // The search runs after the project is saved and must find exactly one row, whose code comes
    // back upper-cased.
    QTest::mouseClick(projects->BSearch, Qt::LeftButton);
    ASSERT_TRUE(WaitFor(
        [&] {
            return projects->SearchDenyCount() == 0 && projects->SG->SQL() && projects->SG->RowCount() == 1;
        },
        20000))
        << LastError();
    EXPECT_EQ(projects->SG->SQL()->FieldValueAt(0, "projeto_codigo").AsString(), "PRJ1");

    // A wrong password is refused now that users exist.
    Choose({"Outros", "Logout"});
    TFXLogin* login = ReadyLogin();
    ASSERT_NE(login, nullptr);
    dialogs.Clear();
    login->UserEdit()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(login->UserEdit(), Q("ana"));
    QTest::keyClick(login->UserEdit(), Qt::Key_Return);
    // One character short of the password set above. Now that users exist, the login must refuse
    // it with an error.
    QTest::keyClicks(login->PasswordEdit(), Q("abc12"));
    QTest::keyClick(login->PasswordEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Texts(mtError).empty(); }, 20000));
    EXPECT_EQ(LastError(), "Login rejeitado");
    EXPECT_FALSE(main->User()->Logged());
}

} // namespace

int main(int argc, char** argv) {
    // QApplication rather than QCoreApplication, because these tests drive real widgets.
    return RunQtTests<QApplication>(argc, argv);
}
