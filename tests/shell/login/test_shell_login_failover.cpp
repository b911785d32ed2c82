// The login's way to another data server: two servers over one PostgreSQL database, one of them
// killed, and the address list of the address search leads the login to the other one.

#include "foundation/UXDialogs.h"
#include "shell/UAppUser.h"
#include "shell/UFLogin.h"
#include "shell/UFXDBUpdate.h"
#include "shell/UXDBUpgrade.h"
#include "shell/UXUserRights.h"
#include "shell/login/UShellServer.h"
#include "sql/UTBStruct_App.h"
#include "sql/UXDBDataBaseStructure.h"
#include "support/UPeerProcess.h"
#include "support/UPgDatabase.h"
#include "support/UTestMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

TEST(LoginFailover, ALostServerIsReplacedByTheNextOfTheAddressList) {
    if (!std::getenv("SV_PG_CONNINFO"))
        GTEST_SKIP() << "SV_PG_CONNINFO is not set";
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope(dialogs);
    TXDBDataBaseStructure structure;
    SetupAppStructure(structure);
    UserRights().ClearRights();
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";

    // Both servers listen on the same port (the login has one port for every address of its list),
    // on two loopback addresses.
    TPgDatabase db("sv_failover");
    DataServerOptions o;
    const nlohmann::json cfg{
        {"name", "SARVOLENTIS"}, {"password", ""}, {"engine", "postgres"}, {"location", db.Conninfo()}};
    o.configJson = nlohmann::json{{"configurations", nlohmann::json::array({cfg})}}.dump();
    DataServerProcess first(o);
    o.extraArgs = {"--listen", "127.0.0.2:" + std::to_string(first.Port())};
    DataServerProcess second(o);

    // The address list, served as the address search fetches it.
    std::filesystem::create_directories(folder + "www/tier");
    std::ofstream(folder + "www/tier/servers.txt") << "127.0.0.1\n127.0.0.2\n";
    PeerProcess http({"/usr/bin/python3", std::string(SV_UPDATE_TEST_DIR) + "/http_server.py", "--dir",
                      folder + "www", "--port-file", folder + "http.port", "--log", folder + "http.log"},
                     folder + "http.port");
    TXLoginSettings s;
    s.IP = "127.0.0.1";
    s.Port = std::to_string(first.Port());
    s.UseIPSeek = true;
    s.Host = "127.0.0.1:" + std::to_string(http.Port()) + "/tier";
    s.User = "user";
    s.Password = "pass";
    s.FileName = "servers.txt";
    ASSERT_TRUE(s.Save(TXLoginSettings::FilePath(folder, "SARVOLENTIS")));

    TShellConn conn;
    TAppUser user;
    bool fatal = false;
    int closed = 0;
    auto open = [&] {
        TXLoginLinks links;
        links.DataClient = &conn.dc;
        links.AppUser = &user;
        links.Structure = &structure;
        links.IsFatal = [&] { return fatal; };
        links.SetFatal = [&] { fatal = true; };
        links.OnClosed = [&](TFXLogin&) { ++closed; };
        auto l = std::make_unique<TFLogin>(links);
        l->SettingsFolder = folder;
        l->BindEvents();
        l->show();
        return l;
    };
    auto typeLogin = [](TFLogin& l) {
        l.UserEdit()->setText("ADMIN");
        l.PasswordEdit()->setText("X");
        l.LoginButton()->click();
    };

    // First through the typed address: the database is upgraded on the first server.
    auto l = open();
    ASSERT_TRUE(WaitFor([&] { return l->UpgradeScreen() != nullptr; }, 15000))
        << l->windowTitle().toStdString();
    TFXDBUpdate& up = *l->UpgradeScreen();
    ASSERT_TRUE(WaitFor([&] { return up.Logic().Finished() || up.Logic().Fatal(); }, 30000));
    up.ExitButton()->click();
    ASSERT_TRUE(WaitFor([&] { return l->LoginButton()->isEnabled(); }, 15000));
    typeLogin(*l);
    ASSERT_TRUE(WaitFor([&] { return closed == 1; }, 15000));
    EXPECT_EQ(l->IPEdit()->text(), "127.0.0.1");
    l.reset();
    conn.pack.Deactivate();

    // The first server dies; the next login finds the second one through the list and goes on with
    // the same database (no upgrade: the version is the one the first server stored).
    first.Kill();
    l = open();
    ASSERT_TRUE(WaitFor([&] { return l->LoginButton()->isEnabled(); }, 30000))
        << l->windowTitle().toStdString();
    EXPECT_EQ(l->UpgradeScreen(), nullptr);
    EXPECT_EQ(l->IPEdit()->text(), "127.0.0.2") << "the address that answered is kept";
    typeLogin(*l);
    ASSERT_TRUE(WaitFor([&] { return closed == 2; }, 15000));
    EXPECT_TRUE(user.Logged());
    TXLoginSettings saved;
    ASSERT_TRUE(saved.Load(TXLoginSettings::FilePath(folder, "SARVOLENTIS")));
    EXPECT_EQ(saved.IP, "127.0.0.2") << "and saved for the next start";
    l.reset();
    UserRights().ClearRights();
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
