/*
 * Builds and runs the application's main window: a collapsible favourites panel beside a tab
 * widget of frames, three status panels, and the menu and actions bound to frame classes. The
 * constructor configures the data client and schema, then builds the layout, actions and
 * favourites before applying rights, so actions stay hidden while no user is logged in. AfterLogin
 * opens the main SQL session, reapplies rights and reloads favourites; Logout drops the session
 * and clears the status bar. FormShow compares the computer clock with the time stored at the last
 * exit, and FormDestroy writes that time back and starts any downloaded update.
 */
#include "shell/UFMain.h"

#include "dataserver/UXDataClient.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXTCPClientPack.h"
#include "foundation/UCp1252.h"
#include "foundation/UPTFormat.h"
#include "foundation/UXAppFolder.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "shell/UALMain.h"
#include "shell/UFXFrame.h"
#include "shell/UXClockFile.h"
#include "shell/UXShellHooks.h"
#include "shell/UXShellUser.h"
#include "shell/UXUserRights.h"
#include "sql/UTBStruct_App.h"
#include "sql/UXDBDataBaseStructure.h"
#include "update/UXReleaseVersion.h"

#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

namespace {
// The first TFMain constructed; only that same window's destructor clears it, so a second instance
// never replaces it.
TFMain* gMainForm = nullptr;

// Builds a QString from the UTF-8 bytes with an explicit length, so the view need not be
// null-terminated.
QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
} // namespace

TFMain* MainForm() {
    return gMainForm;
}

// Yields nullptr before the main window exists and after it is destroyed.
TXDBDataBaseStructure* AppDatabaseStructure() {
    return gMainForm ? &gMainForm->DBase() : nullptr;
}

TFMain::TFMain(QWidget* parent) : TFXMain(parent), mDBase(std::make_unique<TXDBDataBaseStructure>()) {
    if (!gMainForm)
        gMainForm = this;
    // Configuration comes before SetupAppStructure and the window title, which read the
    // application version and the schema version.
    DSClient().Port = 80;
    DC().DefaultCFG = "SARVOLENTIS";
    Configuration().Application = "SARVOLENTIS";
    Configuration().ApplicationVersion = StrToVersion(ReleaseVersion());
    SetupAppStructure(*mDBase);

    BuildLayout();
    BuildActions();
    BuildFavorites();
    RG()->setParent(mPMainInternal);
    RG()->setVisible(false);
    setWindowTitle(QStringLiteral("Gerenciamento de Sarvolentis v") +
                   ToQString(VersionToStr(Configuration().ApplicationVersion)) +
                   QStringLiteral(" - DataBase v") + ToQString(mDBase->Version()));
    // Run last so every action built above gets its Visible flag from the current login state and
    // rights.
    ApplyRights();
}

TFMain::~TFMain() {
    // FormDestroy returns at once when mDestroyed is already set.
    FormDestroy();
    // Only the registered window clears the global, so destroying a second window leaves it
    // untouched.
    if (gMainForm == this)
        gMainForm = nullptr;
}

void TFMain::BuildLayout() {
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    mPMain = new QWidget(central);
    // The favourites side panel is 125 pixels wide: the inner area takes the stretch and the
    // 14-pixel toggle button runs full height at its right edge.
    mPMain->setFixedWidth(125);
    mPMainInternal = new QWidget(mPMain);
    auto* title = new QLabel(QStringLiteral("Favoritos"), mPMainInternal);
    title->setGeometry(4, 2, 102, 16);
    mBPMain = new QToolButton(mPMain);
    mBPMain->setObjectName(QStringLiteral("BPMain"));
    QObject::connect(mBPMain, &QToolButton::clicked, this, [this] { BPMainClick(); });
    auto* panelRow = new QHBoxLayout(mPMain);
    panelRow->setContentsMargins(0, 0, 0, 0);
    panelRow->setSpacing(0);
    panelRow->addWidget(mPMainInternal, 1);
    panelRow->addWidget(mBPMain);
    mBPMain->setFixedWidth(14);
    mBPMain->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    mPCMain = new QTabWidget(central);
    mPCMain->setObjectName(QStringLiteral("PCMain"));
    row->addWidget(mPMain);
    row->addWidget(mPCMain, 1);
    setCentralWidget(central);

    // At least these widths, wider when a user or crop name needs it.
    for (int width : {100, 150, 150}) {
        // Each label is kept in mStatus in order, 0 user, 1 crop, 2 season, the indexes
        // UserChanged writes.
        auto* panel = new QLabel(this);
        panel->setMinimumWidth(width);
        statusBar()->addWidget(panel);
        mStatus.push_back(panel);
    }
    // The panel state is set explicitly at start; FormShow and Logout collapse it and AfterLogin
    // expands it again.
    SetPanelExpanded(true);
}

void TFMain::BuildActions() {
    BuildALMain(mActions, mMenu);
    // Each action is wired by kind: one with a class name opens that frame class and is available
    // only while the class is registered; logout and app update get their own handlers; the rest
    // keep what BuildALMain gave them.
    for (int i = 0; i < mActions.Count(); ++i) {
        TXAction& a = mActions.Action(i);
        if (!a.ClassName.empty()) {
            const std::string cls = a.ClassName;
            // The class name is copied into the closures, so they do not refer to the action's own
            // string.
            a.Available = [cls] { return FindFrameClass(cls) != nullptr; };
            a.OnExecute = [this, cls] { OpenFrame(cls, nullptr, nullptr, nullptr, omDefault); };
        } else if (a.Name == "LLOGOUT") {
            a.OnExecute = [this] { Logout(); };
        } else if (a.Name == "LAPPUPDATE") {
            // Available only while a hook for the update window is set; the execute handler checks
            // again in case the hook is unset by then.
            a.Available = [] { return static_cast<bool>(ShellHooks().ShowAppUpdate); };
            a.OnExecute = [this] {
                if (ShellHooks().ShowAppUpdate)
                    ShellHooks().ShowAppUpdate(*this);
            };
        }
    }
    // The password change entry is found by caption under the security menu; if either item is
    // missing it keeps its default handlers.
    if (TXMenuItem* security = mMenu.Child(Text("Segurança")))
        if (TXMenuItem* change = security->Child(Text(kPasswordChangeCaption))) {
            change->Available = [] { return FindFrameClass(kPasswordChangeClass) != nullptr; };
            change->OnClick = [this] { OpenPasswordChange(); };
        }
    // Every drawn menu entry routes to MenuClick, which prefers a bound action over a plain click
    // handler.
    mMenu.DrawInto(menuBar(), [this](TXMenuItem& item) { MenuClick(item); });
}

void TFMain::MenuClick(TXMenuItem& item) {
    if (item.Action)
        item.Action->Execute();
    else if (item.OnClick)
        item.OnClick();
}

void TFMain::OpenPasswordChange() {
    TFXFrame* frame = OpenFrame(std::string(kPasswordChangeClass), nullptr, nullptr, nullptr, omCad);
    if (!frame)
        return;
    frame->SetUpdateMode();
    // The frame opens in update mode on the logged user's own record, with id 0 when no user is
    // present.
    frame->Params().ValueOf("id").SetInteger(User() ? User()->Id() : 0);
}

void TFMain::ApplyRights() {
    // An action is visible only when a user is logged in, the action is available and the user
    // holds the MEN right for the action's name; the menu then recomputes its entries.
    const bool logged = User() && User()->Logged();
    for (int i = 0; i < mActions.Count(); ++i) {
        TXAction& a = mActions.Action(i);
        a.Visible = logged && a.IsAvailable() && UserRights().HasRight(a.Name, "MEN");
    }
    mMenu.UpdateVisibility();
}

void TFMain::UserChanged() {
    TXShellUser* user = User();
    if (!user)
        return;
    // Panel 0 shows code and name joined by " / ", e.g. code 07 and name Admin give "07 / Admin".
    mStatus[0]->setText(ToQString(user->Code() + " / " + user->Name()));
    mStatus[1]->setText(ToQString(user->CropName()));
    mStatus[2]->setText(ToQString(user->SeasonCode()));
}

void TFMain::CreateMainSession() {
    mMainSession = std::make_unique<TXSQLSessionGUI>();
    mMainSession->OP = "geral";
    mMainSession->DC = &DC();
    // SQL errors of the session are shown in a dialog naming the command id rather than
    // propagated.
    mMainSession->OnSQLError = [](TXSQLSessionGUI&, const std::string& pid, const std::string& perror) {
        ShowError("Erro ao executar o comando \"" + pid + "\":\r\n" + perror);
    };
    // A failing Loaded is reported, and the session object is kept.
    try {
        mMainSession->Loaded();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TFMain::AfterLogin() {
    SetPanelExpanded(true);
    // Only the user code is written here; UserChanged writes the fuller code / name text.
    mStatus[0]->setText(ToQString(User()->Code()));
    CreateMainSession();
    ApplyRights();
    // Favourites are reset before loading so the previous user's buttons do not remain, then the
    // buttons are redrawn.
    mFavorites.Reset();
    LoadFavorites();
    RefreshFavoriteButtons();
    OpenFrame(std::string(kDefaultsSelectClass), nullptr, nullptr, nullptr, omDefault);
}

void TFMain::Logout() {
    // The base logout runs first; the session is then dropped, the panel collapsed and the status
    // panels emptied before rights hide the actions.
    TFXMain::Logout();
    mMainSession.reset();
    SetPanelExpanded(false);
    for (QLabel* panel : mStatus)
        panel->clear();
    ApplyRights();
}

void TFMain::FormShow() {
    SetPanelExpanded(false);
    // Assumed correct unless the user rejects the current date; only a rejected clock keeps the
    // exit time from being written back.
    mClockOk = true;
    double last = 0;
    if (ReadClockFile(ClockFilePath(), last)) {
        const double now = NowDateTime();
        // With date-times counted in days, 1/144 is ten minutes of tolerance: after a last run at
        // 0.50 the limit is 0.49306, so now at 0.495 passes and 0.49 raises the question.
        if (now < last - 1.0 / 144) {
            const std::string question =
                Utf8ToCp1252("A data da última execução é maior que a data atual.\r\n"
                             "Verifique o relógio do computador.\r\n"
                             "A data atual está certa? (") +
                DateTimeToStr(now) + ")";
            if (!Confirm(question)) {
                mClockOk = false;
                // Termination is posted rather than done here, so the show handler returns first.
                Post(
                    0, [this] { Terminate(); }, this);
            }
        }
    }
    // With the clock rejected, the base show and the sizing are skipped.
    if (!mClockOk)
        return;
    TFXMain::FormShow();
    // Sized to 1135 by 720 and then centred on the available area of its screen.
    resize(1135, 720);
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TFMain::FormDestroy() {
    // Returns at once when mDestroyed is set.
    if (mDestroyed)
        return;
    TFXMain::FormDestroy();
    mMainSession.reset();
    // The exit time is saved only when the clock was accepted, so a rejected clock does not
    // overwrite the stored date.
    if (mClockOk)
        WriteClockFile(ClockFilePath(), NowDateTime());
    // The update is started last, after the session is gone.
    if (PendingUpdate != 0)
        InstallPendingUpdate();
}

TXAppUpdateHost TFMain::AppUpdateHost() {
    TXAppUpdateHost host;
    // Each callback captures this window, so the host is usable only while the window lives.
    host.RunningVersion = [this] { return Configuration().ApplicationVersion; };
    host.PendingUpdate = [this] { return PendingUpdate; };
    host.SetPendingUpdate = [this](int kind) { PendingUpdate = kind; };
    host.InstallNow = [this] {
        // Closing asks before closing open screens; with the login up there is nothing to ask.
        if (Login() || close())
            RequestExit();
    };
    return host;
}

void TFMain::InstallPendingUpdate() {
    // The installer as downloaded; a replacement package is applied by the installation's own
    // launcher, when it has one.
    const std::string program =
        AppFolder() + (PendingUpdate == 2 ? "setup_Sarvolentis.exe" : "Sarvolentis.exe");
    const QString path = QString::fromLocal8Bit(program.c_str());
    bool started = false;
    if (QFile::exists(path)) {
        // Downloads arrive without the execute permission.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                        QFileDevice::ExeGroup | QFileDevice::ExeOther);
        // The outcome of the start decides which of the two messages below appears.
        started = StartProgram(program, {" "});
    }
    if (started)
        ShowInfo(Utf8ToCp1252("A atualização será instalada agora"));
    else
        ShowError(Utf8ToCp1252("Não foi possível iniciar a instalação da atualização:\r\n") + program);
}

void TFMain::UpgradedVersion(const std::string& cfg, bool, const TXVersion& v) {
    // Upgrades of other configurations are ignored.
    if (!SameText(cfg, "SARVOLENTIS"))
        return;
    // The upgraded version must match the schema script's version string, otherwise the
    // application stops.
    if (VersionToStr(v) != mDBase->Version()) {
        ShowError(Utf8ToCp1252("Esta aplicação está com versão incorreta."));
        Terminate();
    }
}
