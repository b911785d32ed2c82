// The login window against a real data server: first run with the upgrade, users and rights,
// configuration passwords, the connection steps and the settings file.

#include "foundation/UCp1252.h"
#include "foundation/UXCipher.h"
#include "foundation/UXData.h"
#include "foundation/UXDialogs.h"
#include "shell/UAppUser.h"
#include "shell/UFLogin.h"
#include "shell/UFXDBUpdate.h"
#include "shell/UXDBUpgrade.h"
#include "shell/UXUserRights.h"
#include "shell/login/UShellServer.h"
#include "sql/UTBStruct_App.h"
#include "sql/UXDBDataBaseStructure.h"
#include "support/UTestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Fixture around one login window: SetUp prepares the shared services the window reads, Open
// builds the window with callbacks that record into the fixture's fields, and the helpers drive
// its inputs. Each test gets its own temporary folder, so settings files never carry over between
// tests.
class LoginTest : public testing::Test {
protected:
    // Rights live in the shared UserRights() object, so they are cleared here. A right left by an
    // earlier test's login would otherwise make the HasRight checks pass or fail for the wrong
    // reason.
    void SetUp() override {
        SetDialogService(&dialogs);
        SetupAppStructure(structure);
        UserRights().ClearRights();
    }
    // The window is destroyed while the scripted dialogs are still installed, so anything it
    // raises while closing still goes to them.
    void TearDown() override {
        login.reset();
        SetDialogService(nullptr);
    }

    // Writes the configuration's settings file in the test folder, pointing at the given port with
    // address search off, so the login tries only ip. cfgPassword is the configuration password
    // the login sends. The ASSERT inside this void helper ends only the helper, so a failed save
    // is reported but the calling test goes on.
    void WriteSettings(uint16_t port, const std::string& cfgPassword = "",
                       const std::string& ip = "127.0.0.1") {
        TXLoginSettings s;
        s.IP = ip;
        s.Port = std::to_string(port);
        s.UseIPSeek = false;
        s.Configurations = {{"SARVOLENTIS", cfgPassword}};
        ASSERT_TRUE(s.Save(TXLoginSettings::FilePath(Folder(), "SARVOLENTIS")));
    }
    // FilePath is given folders that end in a slash, as "/x/" giving "/x/Default.lgn" in the
    // settings test shows.
    std::string Folder() const { return dir.path().toStdString() + "/"; }

    // Builds a login window linked to the fixture's connection, user and callbacks. program lets a
    // test pass a structure with its own version, as UsersTest and the configuration-password test
    // do with 0.0.0. Otherwise the fixture's structure is used, which on an empty database leads
    // to the upgrade. The callbacks capture this, so the window must go before the fixture does,
    // which TearDown and login.reset() ensure.
    TFLogin& Open(TXDBDataBaseStructure* program = nullptr) {
        TXLoginLinks links;
        links.DataClient = &conn.dc;
        links.AppUser = &user;
        links.Structure = program ? program : &structure;
        // fatal changes only through SetFatal; the closing test reads it to see that Yes ends the
        // application.
        links.IsFatal = [this] { return fatal; };
        links.SetFatal = [this] { fatal = true; };
        // closed counts OnClosed calls; tests wait for it to reach 1 as the sign that a login went
        // through.
        links.OnClosed = [this](TFXLogin&) { ++closed; };
        login = std::make_unique<TFLogin>(links);
        login->SettingsFolder = Folder();
        login->ConfigAllowed = true;
        login->BindEvents();
        login->show();
        return *login;
    }
    // Sets both texts directly and clicks the button. Key handling, such as Return moving between
    // fields, is exercised only where QTest types the keys.
    void TypeLogin(const std::string& code, const std::string& password) {
        login->UserEdit()->setText(QString::fromStdString(code));
        login->PasswordEdit()->setText(QString::fromStdString(password));
        login->LoginButton()->click();
    }
    // The login disables these while a step runs. Waiting for both to be enabled therefore waits
    // for the connection steps or a rejected login to finish.
    bool InputsEnabled() const { return login->LoginButton()->isEnabled() && login->UserEdit()->isEnabled(); }

    QTemporaryDir dir;
    TXScriptedDialogs dialogs;
    TXDBDataBaseStructure structure;
    // conn.dc is the data client handed to the login, and conn.pack is its connection, which the
    // first-run test deactivates before it opens a second window.
    TShellConn conn;
    TAppUser user;
    bool fatal = false;
    int closed = 0;
    std::unique_ptr<TFLogin> login;
};

// Runs the first login on a fresh database: the upgrade to the script's version, then the login
// that the empty user table lets through.
void FirstRun(TFLogin& l) {
    // The upgrade screen opens only after the connection steps reach the database, so a timeout
    // here points at the connection. The window title in the failure message shows where the steps
    // stopped.
    ASSERT_TRUE(WaitFor([&] { return l.UpgradeScreen() != nullptr; }, 15000))
        << l.windowTitle().toStdString();
    TFXDBUpdate& up = *l.UpgradeScreen();
    // Waiting for Fatal too ends the wait as soon as the upgrade fails, so the assertion below
    // reports row 0's status instead of running into the 30-second timeout.
    ASSERT_TRUE(WaitFor([&] { return up.Logic().Finished() || up.Logic().Fatal(); }, 30000))
        << up.Logic().Row(0).Status;
    ASSERT_TRUE(up.Logic().Finished()) << up.Logic().Row(0).Status;
    EXPECT_EQ(up.Logic().Row(0).Status, TXDBUpgrade::kTerminado);
    EXPECT_EQ(up.ExitButton()->text(), "Terminado");
    // Leaving the upgrade screen returns to the login, whose inputs are then enabled for the first
    // login.
    up.ExitButton()->click();
    ASSERT_TRUE(WaitFor([&] { return l.LoginButton()->isEnabled(); }));
}

TEST_F(LoginTest, FirstRunUpgradesTheEmptyDatabaseAndLetsTheFirstUserInWithEveryRight) {
    DataServerProcess server;
    WriteSettings(server.Port());
    TFLogin& l = Open();
    FirstRun(l);
    // "*" is the status the configuration row shows once the configuration is open; the
    // wrong-password test sees "er" in the same place.
    EXPECT_EQ(l.CFGStatus(0), "*");
    EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{});

    // The user table is still empty, so any code and password pass with a warning. That first user
    // gets every right, shown by both a menu right and the ADM right of the user screen.
    TypeLogin("ADMIN", "X");
    ASSERT_TRUE(WaitFor([&] { return closed == 1; }, 15000));
    EXPECT_TRUE(user.Logged());
    EXPECT_EQ(user.LoginCode(), "ADMIN");
    EXPECT_EQ(dialogs.Texts(mtWarning), std::vector<std::string>{Utf8ToCp1252(
                                            "Login permitido devido à falta de usuários cadastrados")});
    EXPECT_TRUE(UserRights().HasRight("LCULTURA", "MEN"));
    EXPECT_TRUE(UserRights().HasRight("TFUsuarioSel", "ADM"));

    // The stored version now matches: the next login needs no upgrade.
    login.reset();
    // The window is gone, but the connection it opened is still active. Deactivating it makes the
    // second window run the connection steps from the start.
    conn.pack.Deactivate();
    TFLogin& second = Open();
    ASSERT_TRUE(WaitFor([&] { return InputsEnabled(); }, 15000));
    EXPECT_EQ(second.UpgradeScreen(), nullptr);
}

// A database carrying just the tables the user login reads, at the program's own version.
class UsersTest : public LoginTest {
protected:
    // The program structure reports 0.0.0, the version the hand-made database reports, so no
    // upgrade runs and the login goes straight to the user check against the tables created below.
    // User 5 belongs to group 1, which grants GLB on every option, and to group 2, which grants
    // MEN and INC on LCULTURA.
    void SetUp() override {
        LoginTest::SetUp();
        program.SetVersion("0.0.0"); // what an empty database reports
        // A separate connection fills the database, which leaves conn untouched for the login.
        TShellConn setup;
        ASSERT_TRUE(setup.Open(server.Port()));
        TShellSQL sql(setup.dc);
        for (const char* ddl :
             {"CREATE TABLE pessoa (id INTEGER PRIMARY KEY, nome VARCHAR(60), usuario CHAR(1))",
              "CREATE TABLE usuario (id INTEGER PRIMARY KEY, codigo VARCHAR(15), senha VARCHAR(200), "
              "favoritos BLOB, "
              "usercultura INTEGER, usersafra INTEGER, userconvenio INTEGER)",
              "CREATE TABLE cultura (id INTEGER PRIMARY KEY, nome VARCHAR(30))",
              "CREATE TABLE safra (id INTEGER PRIMARY KEY, codigo VARCHAR(10))",
              "CREATE TABLE convenio (id INTEGER PRIMARY KEY, nome VARCHAR(30))",
              "CREATE TABLE usuariogrusuario (id_usuario INTEGER, id_grusuario INTEGER)",
              "CREATE TABLE grusuariodireito (id_grusuario INTEGER, opcao VARCHAR(30), direitos BLOB)",
              "INSERT INTO pessoa VALUES (5, 'JOAO DA SILVA', 'S')", "INSERT INTO cultura VALUES (3, 'SOJA')",
              "INSERT INTO safra VALUES (4, '24/25')", "INSERT INTO usuariogrusuario VALUES (5, 1)",
              "INSERT INTO usuariogrusuario VALUES (5, 2)",
              "INSERT INTO grusuariodireito VALUES (1, '*', 'GLB')",
              "INSERT INTO grusuariodireito VALUES (2, 'LCULTURA', 'MEN;INC')"})
            ASSERT_EQ(sql.Exec(ddl), "") << ddl;
        // The password is stored encrypted with kUserPasswordKey and passed as a parameter.
        // userconvenio stays null, which the login reports as AgreementId -1.
        ASSERT_EQ(sql.Exec("INSERT INTO usuario (id, codigo, senha, usercultura, usersafra) VALUES (5, "
                           "'JOAO', :s, 3, 4)",
                           [](TXSQL& q) { q.ParamString("s", EncryptText("SEGREDO", kUserPasswordKey)); }),
                  "");
    }
    // Members are built before SetUp runs, so the server is already listening when SetUp connects
    // to it.
    DataServerProcess server;
    TXDBDataBaseStructure program;
};

TEST_F(UsersTest, WrongPasswordsAreRejectedAndTheRightOneLoadsUserAndGroupRights) {
    // The zero-padded address checks that the login normalises what was typed before it connects.
    WriteSettings(server.Port(), "", "127.000.000.001");
    TFLogin& l = Open(&program);
    ASSERT_TRUE(WaitFor([&] { return InputsEnabled(); }, 15000)) << l.windowTitle().toStdString();
    EXPECT_EQ(conn.pack.IP, "127.0.0.1"); // the typed address, normalised
    EXPECT_EQ(l.windowTitle(), "Login");

    // The rejected cases are a wrong password, the right password with one more character, and a
    // code that has no account. Each must show exactly one error and leave the user logged out.
    struct Case {
        const char* code;
        const char* password;
    } rejected[] = {{"JOAO", "ERRADA"}, {"JOAO", "SEGREDO1"}, {"MARIA", "SEGREDO"}};
    for (const auto& c : rejected) {
        dialogs.Clear();
        TypeLogin(c.code, c.password);
        // Waiting for the inputs to come back marks the end of each attempt before the dialogs are
        // read.
        ASSERT_TRUE(WaitFor([&] { return InputsEnabled(); }, 15000)) << c.code;
        EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{"Login rejeitado"})
            << c.code << c.password;
        EXPECT_FALSE(user.Logged());
        EXPECT_EQ(closed, 0);
    }
    dialogs.Clear();
    TypeLogin("JOAO", "SEGREDO");
    ASSERT_TRUE(WaitFor([&] { return closed == 1; }, 15000)) << dialogs.Texts(mtError).size();
    EXPECT_TRUE(user.Logged());
    EXPECT_EQ(user.Id(), 5);
    EXPECT_EQ(user.Name(), "JOAO DA SILVA");
    EXPECT_EQ(user.CultureId(), 3);
    EXPECT_EQ(user.CultureName(), "SOJA");
    EXPECT_EQ(user.SeasonCode(), "24/25");
    EXPECT_EQ(user.AgreementId(), -1);
    // Group 1's '*' row grants GLB for any option name; group 2 adds MEN and INC on LCULTURA but
    // not EXC.
    EXPECT_TRUE(UserRights().HasRight("QUALQUER", "GLB"));
    EXPECT_TRUE(UserRights().HasRight("LCULTURA", "INC"));
    EXPECT_FALSE(UserRights().HasRight("LCULTURA", "EXC"));
    EXPECT_FALSE(UserRights().HasRight("QUALQUER", "ADM")); // users exist: no grant for all
    EXPECT_TRUE(dialogs.Texts(mtWarning).empty());
}

// The account's password is stored as "abc123", while the edits upper-case what is typed; the
// login still succeeds with "ABC123".
TEST_F(UsersTest, TypedPasswordsAreUpperCaseAndReturnInSenhaOnlyLogsIn) {
    {
        // An account stored with lower-case letters, as the user registration once did.
        TShellConn setup;
        // The enclosing block closes this connection before the login opens its own.
        ASSERT_TRUE(setup.Open(server.Port()));
        TShellSQL sql(setup.dc);
        ASSERT_EQ(sql.Exec("INSERT INTO pessoa VALUES (6, 'MARIA', 'S')"), "");
        ASSERT_EQ(sql.Exec("INSERT INTO usuario (id, codigo, senha) VALUES (6, 'MARIA', :s)",
                           [](TXSQL& q) { q.ParamString("s", EncryptText("abc123", kUserPasswordKey)); }),
                  "");
    }
    WriteSettings(server.Port());
    TFLogin& l = Open(&program);
    ASSERT_TRUE(WaitFor([&] { return InputsEnabled(); }, 15000)) << l.windowTitle().toStdString();
    // The window is activated and the edit focused so that the key clicks reach it as they would
    // from a user.
    l.activateWindow();
    l.UserEdit()->setFocus(Qt::OtherFocusReason);
    // keyClicks goes through key handling, unlike TypeLogin, so the upper-casing applies.
    QTest::keyClicks(l.UserEdit(), "maria");
    EXPECT_EQ(l.UserEdit()->text(), "MARIA");
    QTest::keyClick(l.UserEdit(), Qt::Key_Return);
    EXPECT_TRUE(l.PasswordEdit()->hasFocus()) << "Return in the user code moves on";

    // A mistyped password first: the inputs go away and come back, as they do for a user.
    QTest::keyClicks(l.PasswordEdit(), "abc124");
    // Return in the password edit logs in; the check below makes sure it does not also open the
    // configuration area.
    QTest::keyClick(l.PasswordEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return InputsEnabled() && !dialogs.Texts(mtError).empty(); }, 15000));
    EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{"Login rejeitado"});
    EXPECT_FALSE(l.ConfigAreaOpen()) << "Return pressed the configurations button";

    dialogs.Clear();
    l.PasswordEdit()->setFocus(Qt::OtherFocusReason);
    // Selecting all makes the typed password replace the rejected one instead of being added to
    // it.
    l.PasswordEdit()->selectAll();
    QTest::keyClicks(l.PasswordEdit(), "abc123");
    EXPECT_EQ(l.PasswordEdit()->text(), "ABC123");
    QTest::keyClick(l.PasswordEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return closed == 1; }, 15000)) << dialogs.Texts(mtError).size();
    EXPECT_TRUE(user.Logged());
    EXPECT_EQ(user.Id(), 6);
    EXPECT_FALSE(l.ConfigAreaOpen()) << "Return pressed the configurations button";
    EXPECT_TRUE(dialogs.Texts(mtError).empty());
}

// The server's configuration wants the password "CERTA" while the settings file sends "ERRADA", so
// the row shows "er". The server was reached, hence lpsConnected, but the inputs stay disabled.
TEST_F(LoginTest, WrongConfigurationPasswordShowsErAndKeepsTheInputsDisabledUntilFixed) {
    DataServerOptions o;
    o.configJson = R"({"configurations":[{"name":"SARVOLENTIS","password":"CERTA","engine":"sqlite",)"
                   R"("location":"SARVOLENTIS.db"}]})";
    DataServerProcess server(o);
    WriteSettings(server.Port(), "ERRADA");
    TXDBDataBaseStructure program;
    program.SetVersion("0.0.0");
    TFLogin& l = Open(&program);
    ASSERT_TRUE(WaitFor([&] { return l.CFGStatus(0) == "er"; }, 15000));
    // The short pump shows that the inputs stay disabled afterwards, not just at the moment the
    // status changes.
    Pump(300);
    EXPECT_FALSE(InputsEnabled());
    EXPECT_EQ(l.PanelState(), lpsConnected);

    // Entering the right password in the row and pressing its login button retries only the
    // configuration. The row then shows "*" and the inputs are enabled.
    l.SetCFGPassword(0, "CERTA");
    l.CFGLoginButton()->click();
    ASSERT_TRUE(WaitFor([&] { return InputsEnabled(); }, 15000));
    EXPECT_EQ(l.CFGStatus(0), "*");

    // Losing the server: back to maroon, and the steps start again after a while.
    server.Kill();
    ASSERT_TRUE(WaitFor([&] { return l.PanelState() == lpsDisconnected; }, 15000));
    EXPECT_FALSE(InputsEnabled());
    // Step 4 is the step where the login waits between rounds, the same step the test without a
    // server reaches.
    EXPECT_EQ(l.LoginStep(), 4);
    EXPECT_EQ(l.LabelColor(), QColor(Qt::white));
}

// Neither an out-of-range address nor an empty one can connect. Both reach step 4 within five
// seconds, with "Aguardando" as the title and the panel disconnected.
TEST_F(LoginTest, WithoutAServerTheStepsWaitBetweenRounds) {
    struct Case {
        const char* ip;
        const char* caption;
    } cases[] = {{"999.1.1.1", "Aguardando"}, {"", "Aguardando"}};
    for (const auto& c : cases) {
        TXLoginSettings s;
        s.IP = c.ip;
        s.UseIPSeek = false;
        s.Save(TXLoginSettings::FilePath(Folder(), "SARVOLENTIS"));
        TFLogin& l = Open();
        ASSERT_TRUE(WaitFor([&] { return l.LoginStep() == 4; }, 5000)) << c.ip;
        EXPECT_EQ(l.windowTitle().toStdString(), c.caption);
        EXPECT_EQ(l.PanelState(), lpsDisconnected);
        // The window is destroyed before the next case, so Open builds a new one that reads the
        // newly written settings.
        login.reset();
    }
}

TEST_F(LoginTest, ClosingWithoutLoginAsksAndYesEndsTheApplication) {
    TXLoginSettings s;
    s.IP.clear();
    s.Save(TXLoginSettings::FilePath(Folder(), "SARVOLENTIS"));
    TFLogin& l = Open();
    // Answering No keeps the window open and fatal unset, and the question offers Yes as the
    // default. Yes hides the window, sets fatal and reports the close once.
    dialogs.PushAnswer(mbNo);
    l.close();
    EXPECT_TRUE(l.isVisible());
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Text, Utf8ToCp1252("Deseja fechar a aplicação?"));
    EXPECT_EQ(dialogs.Calls[0].Default, mbYes);
    EXPECT_FALSE(fatal);
    dialogs.PushAnswer(mbYes);
    l.close();
    EXPECT_FALSE(l.isVisible());
    EXPECT_TRUE(fatal);
    EXPECT_EQ(closed, 1);
}

TEST_F(LoginTest, SettingsAreWrittenRotatedAndReadBack) {
    const std::string path = TXLoginSettings::FilePath(Folder(), "SARVOLENTIS");
    // An empty configuration name gives the file name Default.lgn.
    EXPECT_EQ(TXLoginSettings::FilePath("/x/", ""), "/x/Default.lgn");
    TXLoginSettings defaults;
    EXPECT_FALSE(defaults.Load(path)); // none yet: the data server's defaults
    EXPECT_EQ(defaults.IP, "127.0.0.1");
    EXPECT_EQ(defaults.Port, "59504");
    ASSERT_EQ(defaults.Configurations.size(), 1u);
    EXPECT_EQ(defaults.Configurations[0], std::make_pair(std::string("SARVOLENTIS"), std::string()));

    TXLoginSettings a;
    a.IP = "10.0.0.1";
    a.Host = "lista.exemplo";
    a.User = "U";
    a.Password = "P";
    a.FileName = "ips.txt";
    a.UseIPSeek = false;
    a.Port = "4000";
    // The second password carries a non-ASCII byte, so the comparison after reading back also
    // covers bytes outside ASCII.
    a.Configurations = {{"SARVOLENTIS", "S1"}, {"OUTRA", "S\xE7"}};
    ASSERT_TRUE(a.Save(path));
    TXLoginSettings b = a;
    b.IP = "10.0.0.2";
    // After the second save, the previous contents are found at BackupPath: the backup holds a's
    // address and the file holds b's.
    ASSERT_TRUE(b.Save(path));
    TXLoginSettings read, backup;
    ASSERT_TRUE(read.Load(path));
    ASSERT_TRUE(backup.Load(TXLoginSettings::BackupPath(path)));
    EXPECT_EQ(read.IP, "10.0.0.2");
    EXPECT_EQ(backup.IP, "10.0.0.1");
    EXPECT_EQ(read.Port, "4000");
    EXPECT_FALSE(read.UseIPSeek);
    EXPECT_EQ(read.Host, "lista.exemplo");
    EXPECT_EQ(read.FileName, "ips.txt");
    EXPECT_EQ(read.Configurations, a.Configurations);
    EXPECT_NE(a.ToStored(), a.ToStored()); // random on every write

    // Version 1 had no port.
    TXData d;
    // A version 1 record is built by hand with the same TXData calls and encrypted with
    // kSettingsKey. Load accepts it and, since the record has no port, uses 80.
    Init(d);
    PutI(d, 1);
    PutS(d, "10.1.1.1");
    PutBool(d, true);
    for (int i = 0; i < 4; ++i)
        PutS(d, "");
    PutI(d, 1);
    PutS(d, "SARVOLENTIS");
    PutS(d, "");
    Finish(d);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << EncryptText(d.Data, kSettingsKey);
    TXLoginSettings v1;
    ASSERT_TRUE(v1.Load(path));
    EXPECT_EQ(v1.Port, "80");
    EXPECT_EQ(v1.IP, "10.1.1.1");

    // A damaged file leaves the defaults.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "lixo";
    TXLoginSettings damaged;
    EXPECT_FALSE(damaged.Load(path));
    EXPECT_EQ(damaged.Port, "59504");

    // The screen: defaults shown, WAIT clears the address and the search; closing the area saves.
    std::filesystem::remove(path);
    // This window gets no event binding and no fatal or close callbacks, and WaitMode is on. Only
    // its settings controls are exercised.
    TFLogin& l = [&]() -> TFLogin& {
        TXLoginLinks links;
        links.DataClient = &conn.dc;
        links.AppUser = &user;
        links.Structure = &structure;
        login = std::make_unique<TFLogin>(links);
        login->SettingsFolder = Folder();
        login->WaitMode = true;
        login->show();
        return *login;
    }();
    EXPECT_EQ(l.PortEdit()->text(), "59504");
    EXPECT_EQ(l.IPEdit()->text(), "");
    EXPECT_FALSE(l.SeekCheck()->isChecked());
    ASSERT_EQ(l.CFGRowCount(), 1);
    EXPECT_EQ(l.CFGName(0), "SARVOLENTIS");
    // Opening the area sets the target height at once, and the window grows to it over time, hence
    // the wait. The open height is at least kOpenHeight.
    l.ConfigButton()->click();
    EXPECT_EQ(l.TargetHeight(), l.OpenHeight());
    EXPECT_GE(l.OpenHeight(), TFXLogin::kOpenHeight);
    ASSERT_TRUE(WaitFor([&] { return l.height() == l.OpenHeight(); }, 3000));
    l.PortEdit()->setText("5000");
    // Closing the area shrinks the window back and writes the changed port to the settings file.
    l.ConfigButton()->click();
    ASSERT_TRUE(WaitFor([&] { return l.height() == l.ClosedHeight(); }, 3000));
    TXLoginSettings saved;
    ASSERT_TRUE(saved.Load(path));
    EXPECT_EQ(saved.Port, "5000");
}

// A setter notifies only when the value changes. The second SetId(3), and SetCultureId(-1) with
// the default, add nothing, so 7 calls give 5 notifications.
TEST(AppUser, EverySetterThatChangesAValueNotifies) {
    TAppUser u;
    int changes = 0;
    u.OnChange = [&] { ++changes; };
    u.SetId(3);
    u.SetId(3);
    u.SetName("A");
    u.SetLogged(true);
    u.SetFavorites("F");
    u.SetCultureId(-1); // unchanged default
    u.SetSeasonCode("S");
    EXPECT_EQ(changes, 5);
    // Clear logs the user out, returns the culture to -1 and empties the crop name.
    u.Clear();
    EXPECT_FALSE(u.Logged());
    EXPECT_EQ(u.CultureId(), -1);
    EXPECT_EQ(u.CropName(), "");
}

} // namespace

// Widgets need a QApplication, which RunQtTests is given as its application type.
int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
