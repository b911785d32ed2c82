// The self-update window against the real FTP peer: the check's log, its downloads and renames, the
// question at the end and its answers with the main window.

#include "update/UFAppUpdate.h"

#include "USharedPeersTest.h"
#include "UTempFolder.h"
#include "foundation/UXAppFolder.h"
#include "foundation/UXText.h"
#include "shell/mainwindow/UMainWindowTest.h"
#include "support/UPeerProcess.h"
#include "update/UXFTP.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The line of 36 asterisks each check writes first; the tests also count it to find where a second
// check begins in the log.
const std::string kSep(36, '*');
// Downloaded copies are compared with these contents byte for byte.
const std::string kPackage = std::string(4096, 'p') + "package";
// The installer content, later checked unchanged in the program's folder with the owner-exec bit
// set.
const std::string kInstaller = "#!/bin/sh\n# installer\n" + std::string(70000, 'i');

// One account per server setup, each with its own folder.
struct Setup {
    const char* account;
    // Relative path under the account's home, mapped to the file's content.
    std::map<std::string, std::string> files; // path under the account's folder -> content
};

// The version file holds a kind letter and a version separated by ';'. The cases show that a
// lowercase x followed by CRLF still counts as a package, and that fields after the version are
// ignored.
const std::vector<Setup> kSetups = {
    {"current", {{"public_html/Version_Sarvolentis.txt", "X;1.0.59"}}},
    {"package",
     {{"public_html/Version_Sarvolentis.txt", "x;1.0.60\r\n"}, {"public_html/Sarvolentis.x002", kPackage}}},
    {"installer",
     {{"public_html/Version_Sarvolentis.txt", "I;1.0.100;ignored"},
      {"public_html/setup_Sarvolentis.exe", kInstaller}}},
    {"emptyinstaller",
     {{"public_html/Version_Sarvolentis.txt", "I;1.0.60"}, {"public_html/setup_Sarvolentis.exe", ""}}},
    {"nofolder", {{"other/Version_Sarvolentis.txt", "X;9.0.0"}}},
    {"noversion", {{"public_html/readme.txt", "nothing here"}}},
    {"nopackage", {{"public_html/Version_Sarvolentis.txt", "X;1.0.60"}}},
    {"malformed",
     {{"public_html/Version_Sarvolentis.txt", "X;2.0"}, {"public_html/Sarvolentis.x002", kPackage}}},
    {"ownfolder",
     {{"releases/Version_Sarvolentis.txt", "X;1.0.60"}, {"releases/Sarvolentis.x002", kPackage}}},
};

// Starts three FTP servers from one script over the same accounts and the same root: a normal one,
// one started with --refuse TYPE and one started with --stall RETR.
struct Peers {
    TempFolder root;
    std::unique_ptr<PeerProcess> normal, refuseType, stall;

    Peers() {
        std::vector<std::string> accounts;
        for (const Setup& s : kSetups) {
            const std::string home = root / s.account;
            fs::create_directories(home);
            for (const auto& [path, content] : s.files)
                WriteFile(home + "/" + path, content);
            accounts.push_back("--account");
            // Each account is passed as name:pw:home, so every account uses the password "pw".
            accounts.push_back(std::string(s.account) + ":pw:" + home);
        }
        normal = Start("normal", accounts);
        std::vector<std::string> extra = accounts;
        // The BinaryModeRefused case expects this server to fail connection method 1/2 without
        // ever trying method 2/2.
        extra.insert(extra.end(), {"--refuse", "TYPE"});
        refuseType = Start("type", extra);
        extra = accounts;
        extra.insert(extra.end(), {"--stall", "RETR"});
        stall = Start("stall", extra);
    }

    // Each server writes its chosen port to root/name.port, and PeerProcess waits for that file.
    std::unique_ptr<PeerProcess> Start(const std::string& name, const std::vector<std::string>& extra) {
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         std::string(SV_TEST_DIR) + "/ftp_server.py",
                                         "--dir",
                                         root.Path().string(),
                                         "--port-file",
                                         root / (name + ".port")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return std::make_unique<PeerProcess>(argv, root / (name + ".port"));
    }
};

// Read by Settings to pick a server's port, so it must point at live Peers while a test runs.
Peers* gPeers = nullptr;

enum PeerKind { pkNormal, pkRefuseType, pkStall };

// Both login methods use the same account and "pw". A case refuses method 1 or both only by
// changing Password1 or Password2.
TXUpdateSettings Settings(const std::string& account, PeerKind peer = pkNormal) {
    TXUpdateSettings s;
    s.Host = "127.0.0.1";
    const PeerProcess& p = peer == pkNormal       ? *gPeers->normal
                           : peer == pkRefuseType ? *gPeers->refuseType
                                                  : *gPeers->stall;
    s.Port = std::to_string(p.Port());
    s.User1 = account;
    s.Password1 = "pw";
    s.User2 = account;
    s.Password2 = "pw";
    return s;
}

// Clears what earlier checks left in the program's folder.
void ClearAppFolder() {
    // Removes only files named like downloaded packages or installers; everything else in the
    // program's folder is left alone.
    for (const auto& entry : fs::directory_iterator(AppFolder())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Sarvolentis.x", 0) == 0 || name.rfind("setup_", 0) == 0)
            fs::remove(entry.path());
    }
}

bool WaitIdle(TFAppUpdate& w) {
    // Waits up to 60 s for the check to become idle, then pumps 100 ms so the queued question runs
    // before the test looks at the dialogs.
    const bool idle = WaitFor([&] { return w.CheckState() == TFAppUpdate::csIdle; }, 60000);
    // the question is posted once the check is idle
    Pump(100);
    return idle;
}

class AppUpdate : public SharedPeersTest<Peers, gPeers> {
protected:
    // Clearing before and after each test keeps one test's downloads from changing the numbers the
    // next test expects.
    void SetUp() override { ClearAppFolder(); }
    void TearDown() override { ClearAppFolder(); }
};

// ---- the table of server setups -------------------------------------------------------------------

struct CheckCase {
    const char* name;
    const char* account;
    PeerKind peer;
    const char* running;          // the application's version
    // Missing accounts are simulated by a wrong password: 1 breaks method 1 only, 2 breaks both
    // methods.
    int refused;                  // 1: account 1 refused; 2: both refused
    bool noHost;                  // no update server configured
    // For example, taken 3 writes packages 002, 003 and 004 before the check, so the download must
    // land as 005.
    int taken;                    // packages 002.. present before the check (0: none)
    std::vector<std::string> log; // after the separator
    // The expected PendingUpdate: 0 for none, 1 for a package, 2 for an installer, which also
    // selects the expected file content below.
    int pending;
    bool shown;                         // the window came up during the check
    const char* localFile;              // what the download left in the program's folder ("" nothing)
    const char* folder = "public_html"; // where the server publishes its releases
};

const std::string kVersionSteps[] = {"conectando usando método 1/2", "verificando versão"};

// The log of a check that ends with the application up to date, showing both versions as the
// window formats them.
std::vector<std::string> UpToDate(const std::string& running, const std::string& published) {
    return {"conectando usando método 1/2",
            "verificando versão",
            "versão deste software: " + running,
            "versão da atualização: " + published,
            "a aplicação está atualizada",
            "desconectando",
            "desconectado"};
}

// The log of a check that downloads; extra lines go after the download step and before the
// disconnect pair.
std::vector<std::string> Downloaded(const std::string& running, const std::string& published,
                                    const std::vector<std::string>& extra = {}) {
    std::vector<std::string> l = {"conectando usando método 1/2",
                                  "verificando versão",
                                  "versão deste software: " + running,
                                  "versão da atualização: " + published,
                                  "atualização necessária",
                                  "verificando tamanho do arquivo",
                                  "baixando atualização"};
    l.insert(l.end(), extra.begin(), extra.end());
    l.insert(l.end(), {"desconectando", "desconectado"});
    return l;
}

// Both methods failing, with no disconnect lines after them. NoUpdateServer expects the same log
// when the host is empty.
const std::vector<std::string> kBothRefused = {
    "conectando usando método 1/2", "falha no método de conexão 1/2", "conectando usando método 2/2",
    "falha no método de conexão 2/2"};

std::vector<CheckCase> CheckCases() {
    // With taken 998 the packages 002 through 999 already exist, so no three-digit number is free:
    // the download stays as the .temp file and the rename error is logged.
    return {
        {"UpToDate", "current", pkNormal, "1.0.59", 0, false, 0, UpToDate("1.0.59", "1.0.59"), 0, false, ""},
        {"PackageLowerCaseKindWithLineEnd", "package", pkNormal, "1.0.59", 0, false, 0,
         Downloaded("1.0.59", "1.0.60"), 1, true, "Sarvolentis.x002"},
        {"InstallerComparedPartByPart", "installer", pkNormal, "1.0.99", 0, false, 0,
         Downloaded("1.0.99", "1.0.100"), 2, true, "setup_Sarvolentis.exe"},
        {"PackageTakesTheFirstFreeNumber", "package", pkNormal, "1.0.59", 0, false, 3,
         Downloaded("1.0.59", "1.0.60"), 1, true, "Sarvolentis.x005"},
        {"EveryNumberTakenKeepsTheTemporaryFile", "package", pkNormal, "1.0.59", 0, false, 998,
         Downloaded("1.0.59", "1.0.60", {"erro ao renomear atualização"}), 1, true, "Sarvolentis.x002.temp"},
        {"EmptyInstallerIsNoUpdate", "emptyinstaller", pkNormal, "1.0.59", 0, false, 0,
         [] {
             auto l = Downloaded("1.0.59", "1.0.60");
             // end() - 2 places the error just before the disconnect pair. An empty installer
             // leaves nothing pending and no file, yet the window still came up.
             l.insert(l.end() - 2, "erro ao baixar atualização");
             return l;
         }(),
         0, true, ""},
        {"FirstAccountRefused", "current", pkNormal, "1.0.59", 1, false, 0,
         [] {
             auto l = UpToDate("1.0.59", "1.0.59");
             // The refusal of method 1 and the start of method 2 go right after the first line;
             // the rest matches a normal up-to-date check.
             l.insert(l.begin() + 1, {"falha no método de conexão 1/2", "conectando usando método 2/2"});
             return l;
         }(),
         0, false, ""},
        {"BothAccountsRefused", "current", pkNormal, "1.0.59", 2, false, 0, kBothRefused, 0, false, ""},
        {"BinaryModeRefused",
         "current",
         pkRefuseType,
         "1.0.59",
         0,
         false,
         0,
         {"conectando usando método 1/2", "falha no método de conexão 1/2", "desconectando", "desconectado"},
         0,
         false,
         ""},
        {"NoUpdateServer", "current", pkNormal, "1.0.59", 0, true, 0, kBothRefused, 0, false, ""},
        {"NoFolder",
         "nofolder",
         pkNormal,
         "1.0.59",
         0,
         false,
         0,
         {"conectando usando método 1/2", "erro ao mudar de diretório no FTP", "desconectando",
          "desconectado"},
         0,
         true,
         ""},
        {"NoVersionFile",
         "noversion",
         pkNormal,
         "1.0.59",
         0,
         false,
         0,
         {"conectando usando método 1/2", "verificando versão", "erro ao baixar versão", "desconectando",
          "desconectado"},
         0,
         true,
         ""},
        {"StalledVersionDownload",
         "current",
         pkStall,
         "1.0.59",
         0,
         false,
         0,
         {"conectando usando método 1/2", "verificando versão", "erro ao baixar versão", "desconectando",
          "desconectado"},
         0,
         true,
         ""},
        {"NoPackage",
         "nopackage",
         pkNormal,
         "1.0.59",
         0,
         false,
         0,
         {"conectando usando método 1/2", "verificando versão", "versão deste software: 1.0.59",
          "versão da atualização: 1.0.60", "atualização necessária", "verificando tamanho do arquivo",
          "erro ao verificar tamanho do arquivo", "desconectando", "desconectado"},
         0,
         true,
         ""},
        {"MalformedVersionCountsAsCurrent", "malformed", pkNormal, "1.0.59", 0, false, 0,
         UpToDate("1.0.59", VersionToStr(StrToVersion("2.0"))), 0, false, ""},
        {"FolderOfTheSettings", "ownfolder", pkNormal, "1.0.59", 0, false, 0, Downloaded("1.0.59", "1.0.60"),
         1, true, "Sarvolentis.x002", "releases"},
    };
}

// Each case gets a clean folder, fresh dialogs with a single "Não" queued and a new main window,
// so nothing carries over between cases.
TEST_F(AppUpdate, ServerSetups) {
    for (const CheckCase& c : CheckCases()) {
        SCOPED_TRACE(c.name);
        ClearAppFolder();
        for (int n = 2; n < 2 + c.taken; ++n)
            WriteFile(AppFolder() + "Sarvolentis.x" + IntToStrZero(n, 3), "old " + std::to_string(n));
        TXScriptedDialogs dialogs;
        dialogs.PushAnswer(mbNo);
        TXDialogServiceScope scope(dialogs);
        TestMain main;
        // Set before the window is built, because the check starts in its constructor, as the
        // not-idle expectation below shows.
        main.Configuration().ApplicationVersion = StrToVersion(c.running);
        TXUpdateSettings settings = Settings(c.account, c.peer);
        if (c.refused >= 1)
            settings.Password1 = "wrong";
        if (c.refused >= 2)
            settings.Password2 = "wrong";
        if (c.noHost)
            settings.Host.clear();
        settings.Folder = c.folder;

        bool shown = false;
        TFAppUpdate w(main.AppUpdateHost(), settings);
        // Two seconds, so the stalling server's RETR fails quickly and gives the "erro ao baixar
        // versão" line.
        w.XFTP().StallTimeoutS = 2;
        EXPECT_NE(w.CheckState(), TFAppUpdate::csIdle);
        // Records whether the window was visible at any change of its log, which is what the
        // case's shown field means.
        QObject::connect(w.M(), &QPlainTextEdit::textChanged, [&] { shown = shown || w.isVisible(); });
        ASSERT_TRUE(WaitIdle(w));

        // The expected log is the separator followed by the case's lines.
        std::vector<std::string> expected = {kSep};
        expected.insert(expected.end(), c.log.begin(), c.log.end());
        EXPECT_EQ(w.LogLines(), expected);
        EXPECT_EQ(main.PendingUpdate, c.pending);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(w.BStart()->isEnabled());
        EXPECT_TRUE(w.BClose()->isEnabled());
        EXPECT_FALSE(w.G()->isVisible());

        // Only the download itself is new in the folder; earlier packages stay as they were.
        for (int n = 2; n < 2 + c.taken; ++n)
            EXPECT_EQ(ReadFile(AppFolder() + "Sarvolentis.x" + IntToStrZero(n, 3)),
                      "old " + std::to_string(n));
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(AppFolder())) {
            const std::string name = e.path().filename().string();
            files += name.rfind("Sarvolentis.x", 0) == 0 || name.rfind("setup_", 0) == 0;
        }
        // Only the earlier packages, plus one file when the case names a local download, may match
        // the two name patterns.
        EXPECT_EQ(files, size_t(c.taken) + (*c.localFile ? 1 : 0));
        if (*c.localFile) {
            EXPECT_EQ(ReadFile(AppFolder() + c.localFile), c.pending == 2 ? kInstaller : kPackage);
        }

        // A download ends with the question; "Não" leaves it for the end of the program.
        if (c.pending != 0) {
            // Two calls: the install question, answered with the queued "Não", and the information
            // that follows.
            ASSERT_EQ(dialogs.Calls.size(), 2u);
            EXPECT_EQ(dialogs.Calls[0].Text, Cp("A atualização foi baixada\r\nDeseja instalar agora?"));
            EXPECT_EQ(dialogs.Calls[0].Buttons, mbYesNo);
            EXPECT_EQ(dialogs.Calls[0].Default, mbYes);
            EXPECT_EQ(dialogs.Calls[1].Type, mtInformation);
            EXPECT_EQ(dialogs.Calls[1].Text, Cp("A instalação será realizada quando o sistema for fechado"));
            EXPECT_FALSE(w.isVisible());
            EXPECT_EQ(main.Terminated, 0);
        } else {
            EXPECT_TRUE(dialogs.Calls.empty());
        }
    }
}

// ---- an installation of the package manager ---------------------------------------------------------

TEST_F(AppUpdate, APackageManagersInstallationNeverChecksAndSaysWhereItsUpdatesComeFrom) {
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope(dialogs);
    TestMain main;
    main.Configuration().ApplicationVersion = StrToVersion("1.0.59");
    // A newer release is published, so only the package-managed flag keeps the check from running.
    TXUpdateSettings settings = Settings("package"); // a newer release is published
    settings.PackageManaged = true;
    TFAppUpdate w(main.AppUpdateHost(), settings);
    // The check starts in the constructor when it starts at all.
    EXPECT_EQ(w.CheckState(), TFAppUpdate::csIdle);
    // Neither the button handler nor a direct StartCheck leaves the idle state.
    w.BStartClick();
    w.StartCheck();
    EXPECT_EQ(w.CheckState(), TFAppUpdate::csIdle);
    Pump(200);
    EXPECT_TRUE(w.LogLines().empty());
    EXPECT_EQ(main.PendingUpdate, 0);
    EXPECT_TRUE(dialogs.Calls.empty());

    // "Atualização" says it once per request, and the window never comes up.
    w.ShowWindow();
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    EXPECT_EQ(dialogs.Calls[0].Type, mtInformation);
    EXPECT_EQ(dialogs.Calls[0].Text,
              Cp("Esta instalação é atualizada pelo gerenciador de pacotes do sistema."));
    // No package was downloaded into the program's folder.
    for (const auto& entry : fs::directory_iterator(AppFolder()))
        EXPECT_NE(entry.path().filename().string().rfind("Sarvolentis.x", 0), 0u) << entry.path();
}

TEST(UpdateSettings, TheFileBesideTheProgramAndThePackagesMarker) {
    TempFolder root;
    const std::string conf = root / "sarvolentis-update.conf";
    // Covers the parser's rules: surrounding spaces are trimmed, keys match in any case (USER2), a
    // value splits at its first '=' (p=q), and unknown keys, comments and lines without '=' are
    // skipped. Fields the file does not name, such as Password2, keep their earlier values.
    WriteFile(conf, "# written by scripts/package\n host = ftp.example\nport=2121\nuser1=a\npassword1=p=q\n"
                    "USER2=b\nfolder=releases\nunknown=x\nno equals sign\n");
    TXUpdateSettings s;
    s.Password2 = "kept";
    ASSERT_TRUE(ReadUpdateSettingsFile(conf, s));
    EXPECT_EQ(s.Host, "ftp.example");
    EXPECT_EQ(s.Port, "2121");
    EXPECT_EQ(s.User1, "a");
    EXPECT_EQ(s.Password1, "p=q");
    EXPECT_EQ(s.User2, "b");
    EXPECT_EQ(s.Password2, "kept");
    EXPECT_EQ(s.Folder, "releases");
    EXPECT_FALSE(s.PackageManaged);
    // A missing file answers false.
    EXPECT_FALSE(ReadUpdateSettingsFile(root / "missing.conf", s));

    // The package's layout: bin/ beside share/sarvolentis with the marker.
    fs::create_directories(root / "usr/bin");
    fs::create_directories(root / "usr/share/sarvolentis");
    fs::create_directories(root / "portable");
    // Without the marker file, even the package layout is not package-managed.
    EXPECT_FALSE(PackageManagedProgram(root / "usr/bin"));
    WriteFile(root / "usr/share/sarvolentis/installed-by-package", "");
    struct Case {
        std::string folder;
        bool managed;
    } cases[] = {
        {root / "usr/bin", true},   {root / "usr/bin/", true}, {root / "usr/share/../bin", true},
        {root / "portable", false}, {root / "usr", false},     {root / "usr/share/sarvolentis", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackageManagedProgram(c.folder), c.managed) << c.folder;
}

// ---- buttons, closing and a new check ------------------------------------------------------------

TEST_F(AppUpdate, ButtonsDuringACheckAndANewCheckDropsTheWaitingDownload) {
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope(dialogs);
    TestMain main;
    TFAppUpdate w(main.AppUpdateHost(), Settings("installer"));
    // Shown while the check runs: both buttons are disabled, the window stays on top and it has no
    // close button.
    w.ShowWindow(); // the main window's "Atualização"
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.BStart()->isEnabled());
    EXPECT_FALSE(w.BClose()->isEnabled());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Verificando atualizações"));

    // While the check runs, "Fechar", Alt+F4 and Esc leave the window where it is.
    w.BCloseClick();
    EXPECT_FALSE(w.close());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &esc);
    EXPECT_TRUE(w.isVisible());
    // A second StartCheck during a check adds nothing, which the single separator in the log
    // proves.
    w.StartCheck(); // no second check
    const std::vector<std::string> first = w.LogLines();
    EXPECT_EQ(std::count(first.begin(), first.end(), kSep), 1);

    dialogs.PushAnswer(mbNo);
    ASSERT_TRUE(WaitIdle(w));
    // 2 means an installer is waiting.
    ASSERT_EQ(main.PendingUpdate, 2);

    // "Iniciar verificação" forgets the waiting download before the new check starts.
    w.show();
    // The click resets PendingUpdate to 0 before the second check starts.
    w.BStart()->click();
    EXPECT_EQ(main.PendingUpdate, 0);
    EXPECT_NE(w.CheckState(), TFAppUpdate::csIdle);
    std::vector<std::string> lines = w.LogLines();
    // The search starts after the first separator. The three empty lines just before the second
    // separator set the checks apart in the log.
    const auto sep2 = std::find(lines.begin() + 1, lines.end(), kSep);
    ASSERT_NE(sep2, lines.end());
    EXPECT_EQ(std::vector<std::string>(sep2 - 3, sep2), (std::vector<std::string>{"", "", ""}));
    dialogs.PushAnswer(mbNo);
    ASSERT_TRUE(WaitIdle(w));
    EXPECT_EQ(main.PendingUpdate, 2);

    // Idle again: each way of closing hides the window.
    w.show();
    // Once idle, Esc, close() and "Fechar" each hide the window.
    QCoreApplication::sendEvent(&w, &esc);
    EXPECT_FALSE(w.isVisible());
    w.show();
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    w.show();
    w.BClose()->click();
    EXPECT_FALSE(w.isVisible());
}

// ---- the question and the end of the program --------------------------------------------------------

TEST_F(AppUpdate, InstallNowClosesTheMainWindowTheNormalWay) {
    // screens is the answer to the main window's question about its open screens; ends tells
    // whether the program then ends.
    struct Answer {
        const char* name;
        TXMsgDlgBtn screens; // answer to the main window's question about its open screens
        bool ends;
    };
    for (const Answer& a :
         {Answer{"KeepTheOpenScreen", mbNo, false}, Answer{"CloseTheOpenScreen", mbYes, true}}) {
        SCOPED_TRACE(a.name);
        ClearAppFolder();
        TXScriptedDialogs dialogs;
        TXDialogServiceScope scope(dialogs);
        LoginHook hook;
        {
            // The main window lives only in this block; the checks after the block read what the
            // dialogs recorded once it is gone.
            TestMain main;
            TestLogin* login = ShowUntilLogin(main, hook);
            ASSERT_NE(login, nullptr);
            login->Accept();
            const TXFrameClass cls{"TFTesteCad", fkCad, [](QWidget* c) { return new TestFrame(c); }};
            ASSERT_NE(main.OpenFrame(cls, nullptr, nullptr, nullptr, omTab), nullptr);
            // Cleared before the answers are queued, so calls 0 and 1 are the install question and
            // the screens question.
            dialogs.Calls.clear(); // what the login left (no data server here)

            // Answers are used in the order they are queued: first the install question, then the
            // screens question.
            dialogs.PushAnswer(mbYes); // install now
            dialogs.PushAnswer(a.screens);
            TFAppUpdate w(main.AppUpdateHost(), Settings("installer"));
            ASSERT_TRUE(WaitIdle(w));
            ASSERT_EQ(dialogs.Calls.size(), 2u);
            EXPECT_EQ(dialogs.Calls[0].Text, Cp("A atualização foi baixada\r\nDeseja instalar agora?"));
            EXPECT_EQ(dialogs.Calls[1].Text, Cp("Isto fechará todas as telas abertas.\r\nConfirma?"));
            EXPECT_EQ(main.PendingUpdate, 2);
            // "Não" keeps the open frame and the program running. "Sim" closes the frames, hides
            // the window and ends the program once.
            EXPECT_EQ(main.Terminated, a.ends ? 1 : 0);
            EXPECT_EQ(main.FrameCount(), a.ends ? 0 : 1);
            EXPECT_EQ(main.isVisible(), !a.ends);
            EXPECT_FALSE(w.isVisible());
            dialogs.Calls.clear();
        }
        // The exit step starts the installer that was downloaded, made executable.
        const std::string installer = AppFolder() + "setup_Sarvolentis.exe";
        ASSERT_EQ(dialogs.Calls.size(), 2u);
        EXPECT_EQ(dialogs.Calls[0].Kind, TXScriptedDialogs::dkStart);
        EXPECT_EQ(dialogs.Calls[0].Text, installer);
        // The downloaded installer is unchanged and carries the owner-exec bit.
        EXPECT_EQ(ReadFile(installer), kInstaller);
        EXPECT_NE(fs::status(installer).permissions() & fs::perms::owner_exec, fs::perms::none);
        EXPECT_EQ(dialogs.Calls[1].Text, Cp("A atualização será instalada agora"));
    }
}

TEST_F(AppUpdate, InstallNowWithTheLoginOpenEndsTheProgram) {
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope(dialogs);
    LoginHook hook;
    TestMain main;
    TestLogin* login = ShowUntilLogin(main, hook);
    ASSERT_NE(login, nullptr);
    // Only one answer is queued: with just the login open, "install now" ends the program without
    // the screens question.
    dialogs.PushAnswer(mbYes);
    TFAppUpdate w(main.AppUpdateHost(), Settings("package"));
    ASSERT_TRUE(WaitIdle(w));
    EXPECT_EQ(main.PendingUpdate, 1);
    ASSERT_EQ(dialogs.Calls.size(), 1u);
    // The login is closed as part of ending the program.
    EXPECT_EQ(login->Log.back(), "close");
    EXPECT_EQ(main.Terminated, 1);
}

} // namespace

// Runs the tests through the shared runner of the main-window tests.
int main(int argc, char** argv) {
    return RunMainWindowTests(argc, argv);
}
