// The main window against the real data server: a lost connection and the stored favourites.
#include "UMainWindowTest.h"
#include "support/UDataServerProcess.h"

#include "dataserver/UXDataClient.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXTCPClientPack.h"
#include "sql/UXSQL.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace {

// A main window whose (recording) login connects to the server and opens the default
// configuration, as the real login does before the user logs in.
class ServerMain : public testing::Test {
protected:
    // Starts a fresh data server for each test, points the main window's client at it on loopback
    // and shows the window until the recording login appears. It then wires the login so that an
    // id from the server opens the configuration, and blocks until OnAuth reports success or 15 s
    // pass.
    void SetUp() override {
        server = std::make_unique<DataServerProcess>();
        main = std::make_unique<TestMain>();
        main->DSClient().IP = "127.0.0.1";
        main->DSClient().Port = server->Port();
        login = ShowUntilLogin(*main, hook);
        ASSERT_NE(login, nullptr);
        bool open = false;
        // One check shared by OnId and OnRepeat: CheckCFG with an empty first argument and the
        // configuration name, on the main window's data connection.
        auto check = [this] { main->DC().CheckCFG("", "SARVOLENTIS"); };
        login->OnId = check;
        // A repeated id first logs the data connection out, so the configuration is checked again
        // from a logged-out state.
        login->OnRepeat = [this, check] {
            main->DC().Logout();
            check();
        };
        // The flag set here is what the wait below polls; it turns true only when the
        // authentication result is true.
        login->OnAuth = [&open](bool ok) { open = ok; };
        // The connection is started only after all three callbacks are in place, so no event from
        // the server can arrive before its handler.
        main->DSClient().Activate(-1);
        ASSERT_TRUE(WaitFor([&] { return open; }, 15000)) << "the configuration did not open";
        // Entry 0 is not checked; entries 1 and 2 fix the order in which the login saw the
        // connection and then the id. These lines need at least three log entries.
        EXPECT_EQ(login->Log[1], "connected");
        EXPECT_EQ(login->Log[2], "id");
    }

    // The helper session holds a pointer to main's data connection, so it is destroyed before
    // main. The rights are cleared because UserRights() outlives each test and the favourites test
    // adds screen rights to it.
    void TearDown() override {
        helper.reset();
        main.reset();
        UserRights().ClearRights();
    }

    // A session of the test's own on the same connection.
    TXSQLSessionGUI& Helper() {
        if (!helper) {
            helper = std::make_unique<TXSQLSessionGUI>();
            helper->OP = "geral";
            helper->DC = &main->DC();
            helper->OnCommand = [this](TXSQLSessionGUI&, const std::string& id) { done.push_back(id); };
            helper->OnSelect = [this](TXSQLSessionGUI&, const std::string& id, TXSQL& sql) {
                sql.First();
                selected = sql.Eof() ? std::string("<none>") : sql.FieldValue("favoritos").AsString();
                done.push_back(id);
            };
            helper->OnSQLError = [this](TXSQLSessionGUI&, const std::string& id, const std::string& e) {
                done.push_back(id + " error " + e);
            };
            helper->OnCreateError = [this](TXSQLSessionGUI&, const std::string& e) {
                done.push_back("create error " + e);
            };
            // The session is not usable until Ready(). The failure message shows the last recorded
            // event, such as a create error.
            helper->Loaded();
            EXPECT_TRUE(WaitFor([&] { return helper->Ready(); }))
                << (done.empty() ? std::string() : done.back());
        }
        return *helper;
    }

    // Sends one statement and waits for one new entry in done. It is true only when that entry is
    // exactly the id. For example, Run("create", ...) that succeeds appends "create", giving true,
    // while a server error appends "create error ..." and gives false.
    bool Run(const std::string& id, const std::string& text, bool select = false) {
        TXSQLSessionGUI& h = Helper();
        h.SQL().SQLText = text;
        const size_t before = done.size();
        if (select)
            h.Select(id);
        else
            h.Command(id);
        return WaitFor([&] { return done.size() > before; }) && done.back() == id;
    }

    // Reads the stored favourites of the test user's row, then frees the "read" SQL so that a
    // later call can reuse the same id.
    std::string Stored() {
        selected.clear();
        EXPECT_TRUE(Run("read", "select favoritos from usuario where codigo='ANA'", true));
        Helper().FreeSQL("read");
        return selected;
    }

    // Records every login window shown; its size tells whether the login came back after the
    // connection was lost.
    LoginHook hook;
    std::unique_ptr<DataServerProcess> server;
    std::unique_ptr<TestMain> main;
    TestLogin* login = nullptr;
    std::unique_ptr<TXSQLSessionGUI> helper;
    std::vector<std::string> done;
    std::string selected;
};

// Only the default selection frame class is registered, so accepting the login opens exactly one
// frame, which the next assertion relies on.
TEST_F(ServerMain, ALostConnectionSaysSoAndReturnsToTheLogin) {
    FrameClassScope classes;
    classes.Add("TFDefaultsSelect");
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope(dialogs);
    login->Accept();
    ASSERT_EQ(main->FrameCount(), 1);
    ASSERT_NE(main->MainSession(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return main->MainSession()->Ready(); })) << "the favourites session opens";

    // SIGKILL gives the server no chance to close the connection, so the client learns of the loss
    // only from the broken socket.
    server->Kill();
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Calls.empty(); }));
    EXPECT_EQ(dialogs.Texts(mtError), std::vector<std::string>{Cp("Conexão perdida")});
    // The second recorded login is the one shown after the loss; its log holds nothing but its own
    // showing.
    ASSERT_TRUE(WaitFor([&] { return hook.Logins.size() == 2; })) << "the login comes back";
    EXPECT_EQ(hook.Last()->Log, std::vector<std::string>{"show"});
    EXPECT_EQ(main->FrameCount(), 0) << "the screens were closed";
    EXPECT_FALSE(main->User()->Logged());
    EXPECT_EQ(main->MainSession(), nullptr);
    EXPECT_FALSE(main->PanelExpanded());
}

// The table and the user's row are created through the helper before the login, so the favourites
// update sent later has a row to change.
TEST_F(ServerMain, FavouritesAreStoredWithTheUpdateStatement) {
    ASSERT_TRUE(Run("create", "CREATE TABLE usuario (codigo VARCHAR(15), favoritos BLOB)"));
    ASSERT_TRUE(Run("insert", "insert into usuario (codigo) values ('ANA')"));
    FrameClassScope classes;
    // The selection frame and the right on its screen are set up before the login; the test then
    // searches the Cadastros submenu for a Cultura entry.
    classes.Add("TFCulturaSel", fkSel);
    UserRights().AddScreenRights("LCULTURA", "MEN");
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope(dialogs);
    login->Accept("ANA");
    ASSERT_TRUE(WaitFor([&] { return main->MainSession() && main->MainSession()->Ready(); }));

    // The copied "Cultura" entry of the popup binds F02 and stores the buttons.
    QMenu* cadastros = nullptr;
    // Menu texts are compared with their '&' accelerator marks removed; if no such entry exists,
    // cadastros stays null and the assertion below stops the test.
    for (QAction* a : main->PMFavoritos()->actions())
        if (a->text().remove(QLatin1Char('&')) == "Cadastros")
            cadastros = a->menu();
    ASSERT_NE(cadastros, nullptr);
    // Selects which favourite button, here number 2, the popup's next action applies to.
    main->SetPopupTarget(2);
    for (QAction* a : cadastros->actions())
        if (a->text().remove(QLatin1Char('&')) == "Cultura")
            a->trigger();
    EXPECT_EQ(main->FavoriteButton(2)->text(), QStringLiteral("Cultura"));
    // Looked up right after the trigger, while the save is still in flight. The suffix .1 is the
    // first save sent by this session.
    TXSQL* sent = main->MainSession()->FindSQL("usuario.favoritos.1");
    ASSERT_NE(sent, nullptr) << "sent under an id beginning with usuario.favoritos";
    EXPECT_EQ(sent->EffectiveText(), "update usuario set favoritos=:favoritos where codigo=:codigo");
    ASSERT_EQ(sent->Params.Count(), 2);
    // The parameter names carry a prefix letter before the field name (Scodigo, Bfavoritos), as
    // these lookups require.
    EXPECT_EQ(sent->Params.Find("Scodigo")->AsString(), "ANA");
    const std::string packed = main->Favorites().Pack();
    EXPECT_EQ(sent->Params.Find("Bfavoritos")->AsString(), packed);
    EXPECT_EQ(main->User()->Favorites(), packed);
    // The test waits until the save has left the session, so the read that follows sees the
    // update.
    ASSERT_TRUE(WaitFor([&] { return !main->MainSession()->FindSQL("usuario.favoritos.1"); }));
    EXPECT_EQ(Stored(), packed) << "the bytes arrive in the database unchanged";

    // Unchanged buttons send nothing; changing back to the earlier layout still stores it.
    main->SetPopupTarget(5);
    for (QAction* a : main->PMFavoritos()->actions())
        if (a->text().remove(QLatin1Char('&')) == "Vazio")
            a->trigger();
    // Button 5 was already empty, so no save is sent and the next save id stays .2.
    EXPECT_EQ(main->MainSession()->FindSQL("usuario.favoritos.2"), nullptr);
    main->SetPopupTarget(2);
    for (QAction* a : main->PMFavoritos()->actions())
        if (a->text().remove(QLatin1Char('&')) == "Vazio")
            a->trigger();
    ASSERT_NE(main->MainSession()->FindSQL("usuario.favoritos.2"), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !main->MainSession()->FindSQL("usuario.favoritos.2"); }));
    // The earlier layout is all empty: a fresh TXFavorites of kFavoriteCount buttons, packed the
    // same way the window packs it.
    EXPECT_EQ(Stored(), TXFavorites(TFMain::kFavoriteCount).Pack());

    // A failed save shows the server's text with the command id; the buttons keep their layout.
    ASSERT_TRUE(Run("drop", "DROP TABLE usuario"));
    main->SetPopupTarget(1);
    for (QAction* a : cadastros->actions())
        if (a->text().remove(QLatin1Char('&')) == "Cultura")
            a->trigger();
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Texts(mtError).empty(); }));
    const std::string shown = dialogs.Texts(mtError)[0];
    // rfind with position 0 is a prefix test: the message starts with the quoted command id .3 and
    // CRLF, and the next check proves that the server's own text follows.
    EXPECT_EQ(shown.rfind("Erro ao executar o comando \"usuario.favoritos.3\":\r\n", 0), 0u) << shown;
    EXPECT_GT(shown.size(), std::string("Erro ao executar o comando \"usuario.favoritos.3\":\r\n").size());
    // The button keeps the new entry even though the save failed.
    EXPECT_EQ(main->FavoriteButton(1)->text(), QStringLiteral("Cultura"));
}

} // namespace

// All fixtures and setup run through the shared runner of the main-window tests.
int main(int argc, char** argv) {
    return RunMainWindowTests(argc, argv);
}
