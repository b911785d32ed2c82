// The login window: layout, settings, configuration rows, the configuration area and closing.
// The connection steps and the replies are in UFXLoginSteps.cpp.

#include "shell/UFXLogin.h"

#include "dataserver/UXDataClient.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXTCPClientPack.h"
#include "foundation/UCp1252.h"
#include "foundation/UXAppFolder.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXQtText.h"
#include "foundation/UXUpperCaseEdit.h"
#include "shell/UFXDBUpdate.h"
#include "shell/UXAccelerators.h"
#include "shell/UXAppUser.h"
#include "shell/UXDBUpgrade.h"
#include "update/UXIPSeek.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The login dialog that is alive now, returned by Current(). It is set at the end of the
// constructor and cleared by the finished handler or the destructor, but only while it still
// points at that dialog, so an older dialog's teardown never clears a newer one.
TFXLogin* gCurrent = nullptr;

// The dialog's fixed width in pixels. Only the height changes, when the configuration area opens
// or closes.
constexpr int kWidth = 380;

// Hides what is typed in e; the style sheet sets the mask character by its character code.
void PasswordInput(QLineEdit* e) {
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 35"));
}

} // namespace

// Keeps the handlers that BindEvents took off the transport and the data client, one field for
// each handler it replaces, so UnbindEvents can put each one back.
struct TFXLogin::TXSavedHandlers {
    std::function<void()> OnConnect;
    std::function<void(const std::string&)> OnConnectError;
    std::function<void()> OnDisconnect;
    std::function<void()> OnIDReceived;
    decltype(TXDataClient::OnAuthCheck) OnAuthCheck;
    decltype(TXDataClient::OnCFGVersion) OnCFGVersion;
    decltype(TXDataClient::OnLockResult) OnLockResult;
    decltype(TXDataClient::OnLockExclusive) OnLockExclusive;
    decltype(TXDataClient::OnUpgradeBeginCompleted) OnUpgradeBeginCompleted;
    decltype(TXDataClient::OnUpgradedVersion) OnUpgradedVersion;
    decltype(TXDataClient::OnUpgradeEndCompleted) OnUpgradeEndCompleted;
    decltype(TXDataClient::OnUpgradeMsg) OnUpgradeMsg;
};

TFXLogin::TFXLogin(const TXLoginLinks& links, QWidget* parent) : QDialog(parent), mLinks(links) {
    // The transport comes from the data client only when the links name none; with neither, no
    // transport handler is ever bound.
    if (!mLinks.Transport && mLinks.DataClient)
        mLinks.Transport = mLinks.DataClient->TCPClientPack();
    // Both flags come from ParamIndex being above 0. ConfigAllowed enables the DB Config page, and
    // WaitMode makes LoadSettings clear the IP and the seek flag.
    ConfigAllowed = ParamIndex("config") > 0;
    WaitMode = ParamIndex("WAIT") > 0;
    // The IP seeker is a child of the dialog, so it goes with it; the end of a seek reaches
    // SeekEnded with its outcome.
    mIPSeek = new TXIPSeek(this);
    mIPSeek->OnSeekEnd = [this](TXIPSeek*, bool ok) { SeekEnded(ok); };
    BuildWidgets();
    gCurrent = this;

    // RunStep runs once, kFirstStepMs after construction, so the dialog can be built and shown
    // first.
    mStepTimer.setSingleShot(true);
    connect(&mStepTimer, &QTimer::timeout, this, &TFXLogin::RunStep);
    mStepTimer.start(kFirstStepMs);
    // With a 1 ms interval, each tick calls AnimateHeight, which moves the height one step toward
    // mTargetHeight.
    mHeightTimer.setInterval(1);
    connect(&mHeightTimer, &QTimer::timeout, this, &TFXLogin::AnimateHeight);
    connect(this, &QDialog::finished, this, [this] {
        // finished can be emitted more than once over the dialog's life; the flag makes the
        // teardown and OnClosed run only the first time.
        if (mClosedReported)
            return;
        mClosedReported = true;
        // The timers stop before the session is released, so no RunStep or AnimateHeight tick
        // reaches a closing dialog.
        mStepTimer.stop();
        mHeightTimer.stop();
        ReleaseLoginSession();
        if (gCurrent == this)
            gCurrent = nullptr;
        if (mLinks.OnClosed)
            mLinks.OnClosed(*this);
    });
}

TFXLogin::~TFXLogin() {
    // Restores the saved handlers first, so the transport and data client stop calling into this
    // object. A session that finished never released is released here.
    UnbindEvents();
    if (gCurrent == this)
        gCurrent = nullptr;
    if (mLoginSession)
        mLoginSession->Release();
}

TFXDBUpdate* TFXLogin::UpgradeScreen() const {
    return mUpgradeScreen.data();
}

TFXLogin* TFXLogin::Current() {
    return gCurrent;
}

void TFXLogin::BuildWidgets() {
    setWindowTitle(QStringLiteral("Login"));
    setFixedWidth(kWidth);
    // Starts at kClosedHeight; the end of BuildWidgets and the first show recompute the real
    // closed height.
    setFixedHeight(kClosedHeight);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    // Without a size constraint the layout does not fight the fixed heights that AnimateHeight
    // sets.
    root->setSizeConstraint(QLayout::SetNoConstraint);

    mTopPanel = new QFrame(this);
    mTopPanel->setAutoFillBackground(true);
    auto* top = new QGridLayout(mTopPanel);
    mUserLabel = new QLabel(QString::fromUtf8("Usuário"), mTopPanel);
    mPasswordLabel = new QLabel(QStringLiteral("Senha"), mTopPanel);
    mUserEdit = new QLineEdit(mTopPanel);
    mUserEdit->setMaxLength(15);
    UpperCaseEdit(mUserEdit);
    mPasswordEdit = new QLineEdit(mTopPanel);
    mPasswordEdit->setMaxLength(20);
    UpperCaseEdit(mPasswordEdit);
    PasswordInput(mPasswordEdit);
    mLoginButton = new QPushButton(QStringLiteral("Login"), mTopPanel);
    top->addWidget(mUserLabel, 0, 0);
    top->addWidget(mUserEdit, 0, 1);
    top->addWidget(mPasswordLabel, 1, 0);
    top->addWidget(mPasswordEdit, 1, 1);
    top->addWidget(mLoginButton, 0, 2, 2, 1);
    root->addWidget(mTopPanel);

    mConfigButton = new QPushButton(QString::fromUtf8("Abrir configurações"), this);
    root->addWidget(mConfigButton);

    mPages = new QTabWidget(this);
    auto* server = new QWidget(mPages);
    auto* form = new QFormLayout(server);
    mIPEdit = new QLineEdit(server);
    mPortEdit = new QLineEdit(server);
    mSeekCheck = new QCheckBox(QStringLiteral("Utilizar busca de IP"), server);
    mHostEdit = new QLineEdit(server);
    mSeekUserEdit = new QLineEdit(server);
    mSeekPasswordEdit = new QLineEdit(server);
    PasswordInput(mSeekPasswordEdit);
    mFileEdit = new QLineEdit(server);
    form->addRow(QStringLiteral("IP"), mIPEdit);
    form->addRow(QStringLiteral("Port"), mPortEdit);
    form->addRow(mSeekCheck);
    form->addRow(QStringLiteral("Host"), mHostEdit);
    form->addRow(QString::fromUtf8("Usuário"), mSeekUserEdit);
    form->addRow(QStringLiteral("Password"), mSeekPasswordEdit);
    form->addRow(QStringLiteral("Arquivo"), mFileEdit);
    mPages->addTab(server, QStringLiteral("DataServer"));

    auto* db = new QWidget(mPages);
    auto* dbl = new QGridLayout(db);
    mCFGGrid = new QTableWidget(0, 2, db);
    // Column 0 holds the configuration name and carries its password as item data; column 1 is a
    // read-only status cell 28 px wide.
    mCFGGrid->setHorizontalHeaderLabels({QStringLiteral("CFG"), QString()});
    mCFGGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    mCFGGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    mCFGGrid->setColumnWidth(1, 28);
    mCFGGrid->verticalHeader()->hide();
    mCFGGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    mCFGGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    mAddCFGButton = new QPushButton(QStringLiteral("+"), db);
    mDeleteCFGButton = new QPushButton(QStringLiteral("-"), db);
    mCFGPasswordEdit = new QLineEdit(db);
    UpperCaseEdit(mCFGPasswordEdit);
    PasswordInput(mCFGPasswordEdit);
    mCFGLoginButton = new QPushButton(QStringLiteral("Login"), db);
    dbl->addWidget(mCFGGrid, 0, 0, 4, 1);
    dbl->addWidget(mAddCFGButton, 0, 1);
    dbl->addWidget(mDeleteCFGButton, 1, 1);
    dbl->addWidget(new QLabel(QStringLiteral("Senha"), db), 4, 0);
    dbl->addWidget(mCFGPasswordEdit, 5, 0);
    dbl->addWidget(mCFGLoginButton, 5, 1);
    mPages->addTab(db, QStringLiteral("DB Config"));
    root->addWidget(mPages, 1);
    mPages->hide(); // shown while the configuration area opens, so the closed login is not squeezed

    // Return belongs to the edits ("Usuário" moves on, "Senha" logs in): no button is the dialog's
    // default, or Return in "Senha" would also press it.
    for (QPushButton* b : {mLoginButton, mConfigButton, mAddCFGButton, mDeleteCFGButton, mCFGLoginButton})
        b->setAutoDefault(false);
    connect(mLoginButton, &QPushButton::clicked, this, &TFXLogin::StartUserLogin);
    // Return in the user field only moves the focus to the password.
    connect(mUserEdit, &QLineEdit::returnPressed, this, [this] { mPasswordEdit->setFocus(); });
    connect(mPasswordEdit, &QLineEdit::returnPressed, this, [this] {
        // The button is disabled while EnableInputs(false) is in force, so Return cannot start a
        // second login while one is running.
        if (mLoginButton->isEnabled())
            StartUserLogin();
    });
    connect(mConfigButton, &QPushButton::clicked, this, &TFXLogin::ToggleConfigArea);
    // textEdited fires only for user typing, not for setText, so ApplySettings filling these
    // fields does not trigger AddressFieldsEdited.
    connect(mIPEdit, &QLineEdit::textEdited, this, &TFXLogin::AddressFieldsEdited);
    connect(mPortEdit, &QLineEdit::textEdited, this, &TFXLogin::AddressFieldsEdited);
    connect(mAddCFGButton, &QPushButton::clicked, this, [this] {
        // The new empty row becomes current, so the password edit switches to it, and a password
        // typed next goes to this row.
        AddCFGRow({}, {});
        mCFGGrid->setCurrentCell(CFGRowCount() - 1, 0);
    });
    connect(mDeleteCFGButton, &QPushButton::clicked, this, [this] { DeleteCFGRow(mCFGGrid->currentRow()); });
    connect(mCFGGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        // The first argument is the new current row, -1 when none; the edit then shows the stored
        // password of that row, or nothing.
        mCFGPasswordEdit->setText(row >= 0 ? ToQString(CFGPassword(row)) : QString());
    });
    connect(mCFGPasswordEdit, &QLineEdit::textEdited, this, [this] {
        const int row = mCFGGrid->currentRow();
        // Typing in the edit writes straight into the current row's hidden password; with no
        // current row the text is not stored.
        if (row >= 0)
            SetCFGPassword(row, FromQString(mCFGPasswordEdit->text()));
    });
    connect(mCFGLoginButton, &QPushButton::clicked, this, &TFXLogin::CFGLogin);

    // The inputs stay disabled until the steps enable them. Applying default settings empties
    // every field and the grid before LoadSettings runs on the first show.
    EnableInputs(false);
    ApplySettings(TXLoginSettings());
    SetPanelState(lpsDisconnected);
    AssignAccelerators(this);
    // The children exist now, so the closed height can be measured from their size hints.
    mTargetHeight = ClosedHeight();
    setFixedHeight(mTargetHeight);
}

int TFXLogin::ClosedHeight() const {
    // Margins plus top panel plus one spacing plus the config button, but never below
    // kClosedHeight. For example, margins 4+4, a 60 px panel, spacing 6 and a 30 px button give
    // 104.
    const QMargins m = layout()->contentsMargins();
    // spacing() may be negative when the layout has none set; it is clamped to 0.
    const int spacing = std::max(0, layout()->spacing());
    return std::max(kClosedHeight, m.top() + m.bottom() + mTopPanel->sizeHint().height() + spacing +
                                       mConfigButton->sizeHint().height());
}

int TFXLogin::OpenHeight() const {
    const int spacing = std::max(0, layout()->spacing());
    // The closed height plus one spacing and the pages' size hint, but never below kOpenHeight.
    return std::max(kOpenHeight, ClosedHeight() + spacing + mPages->sizeHint().height());
}

// ---- event binding without a main window -------------------------------------------------------------

void TFXLogin::BindEvents() {
    // Binds once. With no data client nothing is bound, not even the transport handlers.
    if (mBound || !mLinks.DataClient)
        return;
    mBound = true;
    // Each std::exchange installs the login's own handler and returns the previous one, which
    // mSaved keeps for UnbindEvents.
    mSaved = std::make_unique<TXSavedHandlers>();
    TXDataClient& dc = *mLinks.DataClient;
    // The four transport handlers are swapped only when there is a transport.
    if (TXTCPClientPack* t = mLinks.Transport) {
        mSaved->OnConnect = std::exchange(t->OnConnect, [this] { Connected(); });
        mSaved->OnConnectError =
            std::exchange(t->OnConnectError, [this](const std::string& m) { ConnectError(m); });
        mSaved->OnDisconnect = std::exchange(t->OnDisconnect, [this] { Disconnected(); });
        mSaved->OnIDReceived = std::exchange(t->OnIDReceived, [this] { IDReceived(); });
    }
    mSaved->OnAuthCheck = std::exchange(
        dc.OnAuthCheck, [this](const std::string& c, bool ok, int32_t left) { AuthCheck(c, ok, left); });
    mSaved->OnCFGVersion = std::exchange(
        dc.OnCFGVersion, [this](const std::string& c, const TXVersion& v) { CFGVersion(c, v); });
    mSaved->OnLockResult = std::exchange(dc.OnLockResult, [this](const std::string& c, const std::string& lu,
                                                                 bool ok) { LockResult(c, lu, ok); });
    mSaved->OnLockExclusive =
        std::exchange(dc.OnLockExclusive, [this](const std::string& c) { LockExclusive(c); });
    mSaved->OnUpgradeBeginCompleted = std::exchange(
        dc.OnUpgradeBeginCompleted, [this](const std::string& c, bool u) { UpgradeBeginCompleted(c, u); });
    mSaved->OnUpgradedVersion =
        std::exchange(dc.OnUpgradedVersion, [this](const std::string& c, bool ok, const TXVersion& v) {
            UpgradedVersion(c, ok, v);
        });
    mSaved->OnUpgradeEndCompleted = std::exchange(
        dc.OnUpgradeEndCompleted, [this](const std::string& c, TXVersion& v) { UpgradeEndCompleted(c, v); });
    mSaved->OnUpgradeMsg = std::exchange(
        dc.OnUpgradeMsg, [this](const std::string& c, const std::string& m) { UpgradeMsg(c, m); });
}

void TFXLogin::UnbindEvents() {
    // Does nothing unless BindEvents bound the handlers; afterwards the saved set is dropped, so a
    // later BindEvents saves afresh.
    if (!mBound)
        return;
    mBound = false;
    if (mLinks.DataClient) {
        TXDataClient& dc = *mLinks.DataClient;
        // The saved handlers are moved back, so whatever handled these events before the login
        // handles them again.
        dc.OnAuthCheck = std::move(mSaved->OnAuthCheck);
        dc.OnCFGVersion = std::move(mSaved->OnCFGVersion);
        dc.OnLockResult = std::move(mSaved->OnLockResult);
        dc.OnLockExclusive = std::move(mSaved->OnLockExclusive);
        dc.OnUpgradeBeginCompleted = std::move(mSaved->OnUpgradeBeginCompleted);
        dc.OnUpgradedVersion = std::move(mSaved->OnUpgradedVersion);
        dc.OnUpgradeEndCompleted = std::move(mSaved->OnUpgradeEndCompleted);
        dc.OnUpgradeMsg = std::move(mSaved->OnUpgradeMsg);
    }
    if (TXTCPClientPack* t = mLinks.Transport) {
        t->OnConnect = std::move(mSaved->OnConnect);
        t->OnConnectError = std::move(mSaved->OnConnectError);
        t->OnDisconnect = std::move(mSaved->OnDisconnect);
        t->OnIDReceived = std::move(mSaved->OnIDReceived);
    }
    mSaved.reset();
}

// ---- settings ---------------------------------------------------------------------------------------

TXLoginSettings TFXLogin::CurrentSettings() const {
    // Reads the settings back from the widgets. Configurations follow the grid's row order, with
    // the names trimmed.
    TXLoginSettings s;
    s.IP = FromQString(mIPEdit->text());
    s.Port = FromQString(mPortEdit->text());
    s.UseIPSeek = mSeekCheck->isChecked();
    s.Host = FromQString(mHostEdit->text());
    s.User = FromQString(mSeekUserEdit->text());
    s.Password = FromQString(mSeekPasswordEdit->text());
    s.FileName = FromQString(mFileEdit->text());
    // Cleared first, so only the grid's rows end up in the list.
    s.Configurations.clear();
    for (int i = 0; i < CFGRowCount(); ++i)
        s.Configurations.emplace_back(CFGName(i), CFGPassword(i));
    return s;
}

// The grid is emptied and rebuilt from s, and mLoadedIP records the IP that was just applied.
void TFXLogin::ApplySettings(const TXLoginSettings& s) {
    mIPEdit->setText(ToQString(s.IP));
    mPortEdit->setText(ToQString(s.Port));
    mSeekCheck->setChecked(s.UseIPSeek);
    mHostEdit->setText(ToQString(s.Host));
    mSeekUserEdit->setText(ToQString(s.User));
    mSeekPasswordEdit->setText(ToQString(s.Password));
    mFileEdit->setText(ToQString(s.FileName));
    mCFGGrid->setRowCount(0);
    for (const auto& [name, password] : s.Configurations)
        AddCFGRow(name, password);
    mLoadedIP = s.IP;
}

std::string TFXLogin::SettingsPath() const {
    // An empty SettingsFolder falls back to the application folder; the application name also goes
    // into the path.
    return TXLoginSettings::FilePath(SettingsFolder.empty() ? AppFolder() : SettingsFolder,
                                     mLinks.Application);
}

void TFXLogin::LoadSettings() {
    TXLoginSettings s;
    // A failed load leaves the fields as they are, that is, the defaults set in BuildWidgets.
    if (s.Load(SettingsPath()))
        ApplySettings(s);
    // WaitMode clears the IP and turns the seek off even after a successful load.
    if (WaitMode) {
        mIPEdit->clear();
        mSeekCheck->setChecked(false);
    }
}

void TFXLogin::SaveSettings() {
    CurrentSettings().Save(SettingsPath());
    // After a save, the IP in the edit counts as the loaded one.
    mLoadedIP = FromQString(mIPEdit->text());
}

// ---- configuration rows -----------------------------------------------------------------------------

int TFXLogin::CFGRowCount() const {
    return mCFGGrid->rowCount();
}

std::string TFXLogin::CFGName(int row) const {
    const QTableWidgetItem* item = mCFGGrid->item(row, 0);
    // A row without a name item gives "".
    return item ? FromQString(item->text().trimmed()) : std::string();
}

std::string TFXLogin::CFGPassword(int row) const {
    const QTableWidgetItem* item = mCFGGrid->item(row, 0);
    // The password is the byte data kept on the name item, not a visible cell.
    return item ? item->data(Qt::UserRole).toByteArray().toStdString() : std::string();
}

std::string TFXLogin::CFGStatus(int row) const {
    const QTableWidgetItem* item = mCFGGrid->item(row, 1);
    return item ? FromQString(item->text()) : std::string();
}

void TFXLogin::AddCFGRow(const std::string& name, const std::string& password) {
    // Rows are always appended at the end; the status item added below cannot be edited.
    const int row = mCFGGrid->rowCount();
    mCFGGrid->insertRow(row);
    auto* nameItem = new QTableWidgetItem(ToQString(name));
    // The row's password object: kept with the name, never shown.
    nameItem->setData(Qt::UserRole, QByteArray::fromStdString(password));
    mCFGGrid->setItem(row, 0, nameItem);
    auto* status = new QTableWidgetItem();
    status->setFlags(status->flags() & ~Qt::ItemIsEditable);
    mCFGGrid->setItem(row, 1, status);
}

void TFXLogin::DeleteCFGRow(int row) {
    // Out-of-range rows, including -1 when no row is current, are ignored.
    if (row >= 0 && row < CFGRowCount())
        mCFGGrid->removeRow(row);
}

void TFXLogin::SetCFGPassword(int row, const std::string& password) {
    if (QTableWidgetItem* item = mCFGGrid->item(row, 0))
        item->setData(Qt::UserRole, QByteArray::fromStdString(password));
    // The edit is rewritten only when it shows this row and holds a different text; when the
    // password came from typing in the edit, the edit is left as it is.
    if (row == mCFGGrid->currentRow() && FromQString(mCFGPasswordEdit->text()) != password)
        mCFGPasswordEdit->setText(ToQString(password));
}

void TFXLogin::SetCFGStatus(int row, const std::string& status) {
    // A row without a status item is silently skipped.
    if (QTableWidgetItem* item = mCFGGrid->item(row, 1))
        item->setText(ToQString(status));
}

// ---- look ----------------------------------------------------------------------------------------------

QColor TFXLogin::PanelColor() const {
    switch (mPanelState) {
    case lpsDisconnected:
        return QColor(128, 0, 0); // maroon
    case lpsConnected:
        return QColor(255, 255, 0); // yellow
    case lpsOpen:
        return QColor(128, 128, 0); // olive
    case lpsReady:
        // In the Ready state the panel takes the normal button color of the palette.
        break;
    }
    return palette().color(QPalette::Button);
}

QColor TFXLogin::LabelColor() const {
    // White text on the maroon disconnected panel, black on every other state.
    return mPanelState == lpsDisconnected ? QColor(Qt::white) : QColor(Qt::black);
}

void TFXLogin::SetPanelState(TXLoginPanelState s) {
    mPanelState = s;
    // The top panel fills its background, so its palette's Window color shows the state.
    QPalette p = mTopPanel->palette();
    p.setColor(QPalette::Window, PanelColor());
    p.setColor(QPalette::WindowText, LabelColor());
    mTopPanel->setPalette(p);
}

void TFXLogin::SetCaption(const std::string& text) {
    setWindowTitle(ToQString(text));
}

void TFXLogin::EnableInputs(bool on) {
    mUserEdit->setEnabled(on);
    mPasswordEdit->setEnabled(on);
    mLoginButton->setEnabled(on);
    // Enabling moves a connected panel to Ready; disabling leaves the state as it is, and a
    // disconnected panel stays disconnected.
    if (on && mPanelState != lpsDisconnected)
        SetPanelState(lpsReady);
}

void TFXLogin::ToggleConfigArea() {
    mConfigOpen = !mConfigOpen;
    // The pages are shown before the dialog grows, and AnimateHeight hides them only once the
    // shrink ends. Closing the area saves the settings.
    mConfigButton->setText(QString::fromUtf8(mConfigOpen ? "&Fechar configurações" : "&Abrir configurações"));
    // Page 1 is DB Config, enabled only when ConfigAllowed.
    mPages->widget(1)->setEnabled(ConfigAllowed);
    mTargetHeight = mConfigOpen ? OpenHeight() : ClosedHeight();
    if (mConfigOpen)
        mPages->show();
    mHeightTimer.start();
    if (!mConfigOpen)
        SaveSettings();
}

void TFXLogin::AnimateHeight() {
    const int h = height();
    if (h == mTargetHeight) {
        mHeightTimer.stop();
        if (!mConfigOpen)
            mPages->hide();
        return;
    }
    // Moves by at most kHeightStep per tick, clamped to the target. For example, from 100 toward
    // 250 with a step of 20: 120, 140, … 240, then 250, and the next tick stops the timer.
    const int next = h < mTargetHeight ? std::min(h + kHeightStep, mTargetHeight)
                                       : std::max(h - kHeightStep, mTargetHeight);
    setFixedHeight(next);
}

// ---- showing and closing -------------------------------------------------------------------------------

void TFXLogin::ShowModal() {
    // open() shows the dialog window-modal and returns at once; the outcome arrives through
    // finished.
    open();
}

void TFXLogin::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Runs once. Settings load on the first show, not in the constructor.
    if (mShownOnce)
        return;
    mShownOnce = true;
    // The style's fonts are known now: the closed height again, unless the area is moving.
    if (!mHeightTimer.isActive() && !mConfigOpen) {
        mTargetHeight = ClosedHeight();
        setFixedHeight(mTargetHeight);
    }
    mPages->widget(1)->setEnabled(ConfigAllowed);
    LoadSettings();
}

bool TFXLogin::Fatal() const {
    // Fatal either by this dialog's own flag or by the application's, when the links give a check.
    return mFatal || (mLinks.IsFatal && mLinks.IsFatal());
}

bool TFXLogin::Logged() const {
    return mLinks.AppUser && mLinks.AppUser->Logged();
}

void TFXLogin::EndApplication() {
    // Marks the application fatal, then closes with mForceClose set, so a later CloseAllowed lets
    // the dialog go without asking.
    mFatal = true;
    if (mLinks.SetFatal)
        mLinks.SetFatal();
    mForceClose = true;
    if (isVisible())
        QDialog::reject();
    else
        done(Rejected);
}

void TFXLogin::CloseLogin() {
    mForceClose = true;
    if (isVisible())
        QDialog::reject();
    else
        done(Rejected);
}

bool TFXLogin::CloseAllowed() {
    // The checks run in order: a forced close or a fatal state closes at once; a logged user
    // closes after the session is released; otherwise the user is asked.
    if (mForceClose || Fatal())
        return true;
    if (Logged()) {
        ReleaseLoginSession();
        return true;
    }
    if (!Confirm(Utf8ToCp1252("Deseja fechar a aplicação?")))
        return false;
    // Closing without a login ends the application, so the fatal state is set.
    mFatal = true;
    if (mLinks.SetFatal)
        mLinks.SetFatal();
    return true;
}

// The window's close button and Escape come here (QDialog's close event rejects).
void TFXLogin::reject() {
    // When CloseAllowed refuses, the dialog stays open.
    if (CloseAllowed())
        QDialog::reject();
}

void TFXLogin::AcceptLogin() {
    // The user is marked as logged and the session released before accept, so the finished handler
    // finds no session left.
    if (mLinks.AppUser)
        mLinks.AppUser->SetLogged(true);
    ReleaseLoginSession();
    accept();
}

void TFXLogin::RejectLogin(const std::string& text) {
    // After the error the inputs are enabled again, so the user can retry.
    ShowError(text);
    if (mLinks.AppUser)
        mLinks.AppUser->SetLogged(false);
    EnableInputs(true);
}

void TFXLogin::ReleaseLoginSession() {
    if (!mLoginSession)
        return;
    // release() takes the session out of the unique_ptr, so it is not deleted at once;
    // mLoginSession is empty from here on.
    TXSQLSessionGUI* s = mLoginSession.release();
    s->Release();
    // Its own event may be running: delete it afterwards.
    s->deleteLater();
}
