// The login window's work: the connection steps, opening the configurations, the version check with
// the upgrade screen, and the user login session.

#include "shell/UFXLogin.h"

#include "dataserver/UXDataClient.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXTCPClientPack.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "foundation/UXText.h"
#include "shell/UFXDBUpdate.h"
#include "shell/UXAppUser.h"
#include "shell/UXDBUpgrade.h"
#include "sql/UXDBDataBaseStructure.h"
#include "update/UXIPSeek.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

// ---- connecting -------------------------------------------------------------------------------------

int TFXLogin::Port() const {
    // Any text that IsInteger rejects, or any value outside 1..65535, gives port 80, and so does a
    // number too large for stoi. For example, " 8080 " is trimmed and gives 8080, while "70000"
    // gives 80.
    const std::string text = Trim(FromQString(mPortEdit->text()));
    if (!IsInteger(text))
        return 80;
    try {
        const int p = std::stoi(text);
        return p > 0 && p < 65536 ? p : 80;
    } catch (const std::exception&) {
        return 80;
    }
}

// Deactivating first drops any connection attempt still in progress, so the next step starts from
// a closed transport once the step timer fires after delayMs.
void TFXLogin::Continue(int delayMs) {
    if (mLinks.Transport)
        mLinks.Transport->Deactivate();
    // Through the timer: a continuation never runs inside the transport's own event.
    mStepTimer.start(delayMs);
}

// The caption is set before the transport check, so without a transport the screen still shows the
// address it tried. The port is read from the field on every attempt, so an edited port takes
// effect on the next try. The outcome arrives later through Connected or ConnectError.
void TFXLogin::ConnectTo(const std::string& address) {
    SetCaption("..." + address);
    if (!mLinks.Transport)
        return;
    mLinks.Transport->IP = address;
    mLinks.Transport->Port = Port();
    mLinks.Transport->Activate(-1);
}

// Steps 0 and 4 try the typed IP. Step 1 starts the IP seek. Step 2 rewinds the address list. Step
// 3 tries each listed address in turn, then sets step 4 and waits kRoundWaitMs before the round
// starts again. Step 5 means connected. Steps that wait for no reply run the next step at once by
// recursion; steps that send a connect or seek return and wait.
void TFXLogin::RunStep() {
    // Once the close has been reported, no step runs, so a pending timer tick cannot reconnect a
    // closed screen.
    if (mClosedReported)
        return;
    switch (mLoginStep) {
    case 0:
    case 4: {
        // After a logout the connection is still open and Activate would do nothing: start afresh, so
        // the configurations are opened and checked again as on the first login.
        if (mLinks.Transport && mLinks.Transport->Connected())
            mLinks.Transport->Deactivate();
        mLoginStep = 1;
        std::string ip;
        // A typed address that NormalizeIPv4 accepts is tried directly. mFromList stays false, so
        // a success neither rewrites the IP field nor saves settings. An empty or invalid field
        // goes straight on to step 1.
        if (NormalizeIPv4(Trim(FromQString(mIPEdit->text())), ip)) {
            mFromList = false;
            ConnectTo(ip);
            return;
        }
        RunStep();
        return;
    }
    case 1:
        mLoginStep = 2;
        mAddresses.clear();
        // The seek needs the check box, host, user and file filled and no seek already running;
        // the password may be empty. Otherwise the list stays empty, and step 3 goes straight to
        // the wait.
        if (mSeekCheck->isChecked() && !mHostEdit->text().isEmpty() && !mSeekUserEdit->text().isEmpty() &&
            !mFileEdit->text().isEmpty() && !mIPSeek->Running()) {
            StartSeek();
            return;
        }
        RunStep();
        return;
    case 2:
        mAddressIndex = 0;
        mLoginStep = 3;
        RunStep();
        return;
    case 3:
        // The index advances before the attempt, so when a ConnectError runs step 3 again the next
        // address is tried. With two addresses the attempts are [0] and [1], then the round wait.
        if (mAddressIndex < mAddresses.size()) {
            mFromList = true;
            ConnectTo(mAddresses[mAddressIndex++]);
            return;
        }
        SetCaption("Aguardando");
        mLoginStep = 4;
        Continue(kRoundWaitMs);
        return;
    default: // 5: connected
        return;
    }
}

// The fields are copied into the seek on every start, so edits apply. If Start throws, the step
// continues at once with the empty list, just as after a failed seek.
void TFXLogin::StartSeek() {
    mIPSeek->Host = FromQString(mHostEdit->text());
    mIPSeek->UserName = FromQString(mSeekUserEdit->text());
    mIPSeek->Password = FromQString(mSeekPasswordEdit->text());
    mIPSeek->FileName = FromQString(mFileEdit->text());
    SetCaption("Buscando IP");
    try {
        mIPSeek->Start();
    } catch (const std::exception&) {
        Continue(0);
    }
}

// A failed seek leaves the list empty. Only step 2 continues the flow; a seek that ends after the
// step has moved on replaces the list but changes nothing else.
void TFXLogin::SeekEnded(bool success) {
    mAddresses = success ? mIPSeek->Addresses() : std::vector<std::string>{};
    if (mLoginStep == 2)
        Continue(0);
}

// Edited address fields drop the seeked list and any open connection. Disconnected is then run
// directly, so the panel and the step (5 back to 4) behave as if the server had dropped the link.
void TFXLogin::AddressFieldsEdited() {
    mAddresses.clear();
    if (mLinks.Transport && mLinks.Transport->Connected()) {
        mLinks.Transport->Deactivate();
        Disconnected();
    }
}

// While connected (step 5), errors are left to Disconnected; during the search the next attempt
// runs at once.
void TFXLogin::ConnectError(const std::string&) {
    if (mLoginStep != 5)
        Continue(0);
}

// Inputs stay off until the configurations are open. Only an address taken from the seek list is
// written into the IP field, and it is saved only when it differs from mLoadedIP.
void TFXLogin::Connected() {
    SetPanelState(lpsConnected);
    EnableInputs(false);
    ReleaseLoginSession();
    if (mFromList && mLinks.Transport) {
        const std::string address = mLinks.Transport->IP;
        mIPEdit->setText(ToQString(address));
        if (address != mLoadedIP)
            SaveSettings();
    }
    SetCaption("aguardando Id");
    mLoginStep = 5;
    ConnectedStep();
}

// The login session is freed and the configurations count as closed. Only a drop while connected
// schedules a reconnect, after kReconnectMs from step 4, so a drop during the search never starts
// a second round.
void TFXLogin::Disconnected() {
    SetPanelState(lpsDisconnected);
    EnableInputs(false);
    ReleaseLoginSession();
    mConfigurationsOpen = false;
    if (mLoginStep == 5) {
        mLoginStep = 4;
        Continue(kReconnectMs);
    }
    DisconnectedStep();
}

// ---- configurations -----------------------------------------------------------------------------------

void TFXLogin::IDReceived() {
    // Every configuration is checked again each time an Id arrives, that is, on every connection.
    SetCaption(Utf8ToCp1252("abrindo configurações"));
    CheckAllCFG();
}

// One CheckCFG is sent per named row. Rows with empty names are skipped, though their status is
// still cleared. If one CheckCFG throws, the error is shown and the remaining rows are not sent.
void TFXLogin::CheckAllCFG() {
    mConfigurationsOpen = false;
    EnableInputs(false);
    SetPanelState(lpsConnected);
    int sent = 0;
    for (int i = 0; i < CFGRowCount(); ++i) {
        SetCFGStatus(i, {});
        if (CFGName(i).empty())
            continue;
        try {
            DataClient().CheckCFG(CFGPassword(i), CFGName(i));
            ++sent;
        } catch (const std::exception& e) {
            ShowError(e.what());
            return;
        }
    }
    // Nothing to open: the configurations are as open as they will be.
    if (sent == 0)
        AuthResult({}, true, 0);
}

void TFXLogin::CFGLogin() {
    // Without an active data client there is nothing to log out of, so the rows keep their state.
    if (!mLinks.DataClient || !DataClient().Active())
        return;
    DataClient().Logout();
    CheckAllCFG();
}

void TFXLogin::RepeatConfigurationLogin() {
    CFGLogin();
}

// Names are compared case-insensitively, so every row with a matching name gets the same mark.
void TFXLogin::AuthCheck(const std::string& cfg, bool ok, int32_t authleft) {
    for (int i = 0; i < CFGRowCount(); ++i)
        if (SameText(CFGName(i), cfg))
            SetCFGStatus(i, ok ? "*" : "er");
    AuthResult(cfg, ok, authleft);
}

// While authleft is above zero the screen keeps waiting for more answers. At zero the
// configurations count as open whatever ok says; a refused row only shows "er".
void TFXLogin::AuthResult(const std::string&, bool, int32_t authleft) {
    if (authleft > 0) {
        SetPanelState(lpsConnected);
        return;
    }
    SetCaption("Login");
    mConfigurationsOpen = true;
    SetPanelState(lpsConnected); // labels black
    // An AllOpenStep that starts a version check keeps the inputs off; CFGVersion turns them on
    // when the versions match.
    if (!AllOpenStep())
        EnableInputs(true);
}

// Names are compared case-insensitively, and registering a name again replaces its structure, so
// each name is held once.
void TFXLogin::RegisterStructure(const std::string& cfg, TXDBDataBaseStructure* structure) {
    for (auto& [name, s] : mRegistered)
        if (SameText(name, cfg)) {
            s = structure;
            return;
        }
    mRegistered.emplace_back(cfg, structure);
}

TXDBDataBaseStructure* TFXLogin::RegisteredStructure(const std::string& cfg) const {
    for (const auto& [name, s] : mRegistered)
        if (SameText(name, cfg))
            return s;
    return nullptr;
}

// CompareVersions(program, database) picks the case. Below zero, the database is newer and the
// application stops. At zero, the inputs are enabled. Above zero, an upgrade is needed; for
// example, program 3 against database 2 opens the upgrade screen. An Invalid version is ignored.
void TFXLogin::CFGVersion(const std::string& cfg, const TXVersion& v) {
    TXDBDataBaseStructure* structure = RegisteredStructure(cfg);
    if (!structure) {
        ShowError("Resposta inesperada do DataServer para CFG: " + cfg);
        return;
    }
    if (v.Invalid)
        return;
    const TXVersion program = structure->VersionValue();
    const int c = CompareVersions(program, v);
    if (c < 0) {
        OutdatedStop();
        return;
    }
    if (c == 0) {
        EnableInputs(true);
        return;
    }
    // A single upgrade screen collects every configuration that needs upgrading. It is created
    // once, later configurations are added to it, and it opens only if it is not already visible.
    // The QPointer turns null if the screen is deleted.
    if (!mUpgradeScreen) {
        try {
            mUpgradeScreen = new TFXDBUpdate(CreateUpgradeLogic(), DataClient(), this);
        } catch (const std::exception& e) {
            ShowError(e.what());
            return;
        }
        // A fatal upgrade sets both flags, so that UpgradeScreenClosed ends the application and
        // the main window terminates.
        mUpgradeScreen->Logic().OnFatal = [this] {
            mFatal = true;
            if (mLinks.SetFatal)
                mLinks.SetFatal();
        };
        connect(mUpgradeScreen, &QDialog::finished, this, &TFXLogin::UpgradeScreenClosed);
    }
    mUpgradeScreen->Logic().AddConfiguration(cfg, v, program, structure);
    if (!mUpgradeScreen->isVisible())
        mUpgradeScreen->open();
}

void TFXLogin::OutdatedStop() {
    mFatal = true;
    if (mLinks.SetFatal)
        mLinks.SetFatal();
    ShowError(Utf8ToCp1252("Esta aplicação está desatualizada"));
    EndApplication();
}

std::unique_ptr<TXDBUpgrade> TFXLogin::CreateUpgradeLogic() {
    return std::make_unique<TXDBUpgrade>();
}

// When the upgrade screen closes, the result is either the end of the application (fatal) or the
// inputs turned back on.
void TFXLogin::UpgradeScreenClosed() {
    if (Fatal()) {
        EndApplication();
        return;
    }
    EnableInputs(true);
}

// ---- upgrade replies, passed on to the upgrade screen -------------------------------------------------

void TFXLogin::LockResult(const std::string& cfg, const std::string& LU, bool success) {
    if (mUpgradeScreen)
        mUpgradeScreen->Logic().LockResult(cfg, LU, success);
}

void TFXLogin::LockExclusive(const std::string& cfg) {
    if (mUpgradeScreen)
        mUpgradeScreen->Logic().LockExclusive(cfg);
}

void TFXLogin::UpgradeMsg(const std::string& code, const std::string& msg) {
    if (mUpgradeScreen)
        mUpgradeScreen->Logic().UpgradeMsg(code, msg);
}

void TFXLogin::UpgradeBeginCompleted(const std::string& cfg, bool updated) {
    // An upgrade reply for an unregistered configuration, or one arriving when no upgrade screen
    // exists, is reported and not passed on.
    if (!RegisteredStructure(cfg) || !mUpgradeScreen) {
        ShowError("UpgradeBeginCompleted Resposta inesperada do DataServer para CFG: " + cfg);
        return;
    }
    mUpgradeScreen->Logic().UpgradeBeginCompleted(cfg, updated);
}

void TFXLogin::UpgradeEndCompleted(const std::string& cfg, TXVersion& v) {
    if (!RegisteredStructure(cfg) || !mUpgradeScreen) {
        ShowError("UpgradeEndCompleted Resposta inesperada do DataServer para CFG: " + cfg);
        return;
    }
    mUpgradeScreen->Logic().UpgradeEndCompleted(cfg, v);
}

// The upgrade screen gets the reply only if it exists; the application's step always gets it.
void TFXLogin::UpgradedVersion(const std::string& cfg, bool ok, const TXVersion& v) {
    if (mUpgradeScreen)
        mUpgradeScreen->Logic().UpgradedVersion(cfg, ok, v);
    UpgradedVersionStep(cfg, ok, v);
}

void TFXLogin::UpgradedVersionStep(const std::string&, bool, const TXVersion&) {}

// ---- the user login -----------------------------------------------------------------------------------

void TFXLogin::StartUserLogin() {
    // The button's enabled state is the guard, so pressing Enter while the inputs are off does
    // nothing.
    if (!mLoginButton->isEnabled() || !mLinks.DataClient)
        return;
    EnableInputs(false);
    // Any earlier session is freed before the new one is built; its callbacks then drive the
    // login.
    ReleaseLoginSession();
    auto session = std::make_unique<TXSQLSessionGUI>();
    session->DC = mLinks.DataClient;
    session->OP = LoginOperation();
    session->OnCreateError = [this](TXSQLSessionGUI&, const std::string& error) {
        ShowError(error);
        ReleaseLoginSession();
        EnableInputs(true);
    };
    session->OnReady = [this](TXSQLSessionGUI&) {
        // The credentials are read from the fields only once the session is ready, just before
        // ApplicationLogin runs.
        if (mLinks.AppUser) {
            mLinks.AppUser->SetLoginCode(FromQString(mUserEdit->text()));
            mLinks.AppUser->SetPassword(FromQString(mPasswordEdit->text()));
        }
        try {
            ApplicationLogin();
        } catch (const std::exception& e) {
            RejectLogin(e.what());
        }
    };
    session->OnSelect = [this](TXSQLSessionGUI&, const std::string& id, TXSQL& sql) {
        try {
            LoginSelect(id, sql);
        } catch (const std::exception& e) {
            RejectLogin(e.what());
        }
    };
    session->OnCommand = [this](TXSQLSessionGUI&, const std::string& id) { LoginCommand(id); };
    // A failed statement is freed only if the session still holds its id.
    session->OnSQLError = [this](TXSQLSessionGUI& s, const std::string& id, const std::string& error) {
        if (s.FindSQL(id))
            s.FreeSQL(id);
        ShowError(error);
        EnableInputs(true);
    };
    // The session is stored before Loaded is called, so callbacks reached from Loaded find it in
    // mLoginSession.
    mLoginSession = std::move(session);
    try {
        mLoginSession->Loaded();
    } catch (const std::exception& e) {
        ShowError(e.what());
        ReleaseLoginSession();
        EnableInputs(true);
    }
}

// By default this reports that the application must redefine it, then turns the inputs back on.
void TFXLogin::ApplicationLogin() {
    ShowError("TFXLogin.ApplicationLogin\r\ndeve ser redefinido para\r\nrealizar o Login");
    EnableInputs(true);
}

// By default every select result counts as an unexpected id.
void TFXLogin::LoginSelect(const std::string& id, TXSQL&) {
    LoginCommand(id);
}

// The statement is freed if the session holds it, then the id is reported as wrong.
void TFXLogin::LoginCommand(const std::string& id) {
    if (mLoginSession && mLoginSession->FindSQL(id))
        mLoginSession->FreeSQL(id);
    ShowError("Resposta com id incorreto " + id);
    EnableInputs(true);
}
