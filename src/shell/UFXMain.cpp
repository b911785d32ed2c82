/*
 * Runs the program's main window. It becomes the global main window, owns the transport and the
 * data client bound to it, opens frames as tabs, windows, modal dialogs or inside a given panel,
 * and drives the login cycle. The first show creates the user and posts Logout, which closes every
 * frame and posts ShowLogin. The login screen's closing reaches LoginClosed, which terminates when
 * mEnding is set, or calls AfterLogin when the user is logged in. mFrames lists the open frames;
 * closing the window empties it, and so does destruction.
 */
#include "shell/UFXMain.h"

#include "dataserver/UXDataClient.h"
#include "dataserver/UXTCPClientPack.h"
#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "shell/UFXFrame.h"
#include "shell/UXFrameControl.h"
#include "shell/UXMainLogin.h"
#include "shell/UXShellHooks.h"
#include "shell/UXShellUser.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
// Only the first main window created becomes the global one, and only its own destructor clears
// it.
TFXMain* gMainWindow = nullptr;
}

TFXMain* MainWindow() {
    return gMainWindow;
}

// With no main window, both free OpenFrame functions return nullptr.
TFXFrame* OpenFrame(const TXFrameClass& frameClass, TFXFrame* caller, std::unique_ptr<TXCallData> callData,
                    QWidget* container, int openMode) {
    TFXMain* main = MainWindow();
    return main ? main->OpenFrame(frameClass, caller, std::move(callData), container, openMode) : nullptr;
}

TFXFrame* OpenFrame(const std::string& className, TFXFrame* caller, std::unique_ptr<TXCallData> callData,
                    QWidget* container, int openMode) {
    TFXMain* main = MainWindow();
    return main ? main->OpenFrame(className, caller, std::move(callData), container, openMode) : nullptr;
}

TFXMain::TFXMain(QWidget* parent)
    : QMainWindow(parent), mDSClient(std::make_unique<TXTCPClientPack>()),
      mDC(std::make_unique<TXDataClient>()) {
    // A second main window leaves the global pointer as it is.
    if (!gMainWindow)
        gMainWindow = this;
    mDSClient->Port = 59504;
    // The data client works through this window's transport; both are owned here and live as long
    // as the window.
    mDC->SetTCPClientPack(mDSClient.get());

    mRG = new QGroupBox(QStringLiteral(" Abrir "), this);
    mRGButtons = new QButtonGroup(mRG);
    auto* layout = new QVBoxLayout(mRG);
    // Button ids follow the order of the list, 0 to 3, which ResolveOpenMode maps through
    // kSetting.
    int id = 0;
    for (const char* item : {"aba", "form", "painel", "default"}) {
        auto* b = new QRadioButton(QString::fromLatin1(item), mRG);
        layout->addWidget(b);
        mRGButtons->addButton(b, id++);
    }
    SetOpenModeSetting(3);
    mRG->setVisible(false);

    ConnectEvents();
}

TFXMain::~TFXMain() {
    FormDestroy();
    if (gMainWindow == this)
        gMainWindow = nullptr;
}

std::string TFXMain::ConfigurationName() const {
    return mConfiguration.Application.empty() ? std::string("Default") : mConfiguration.Application;
}

// The result is -1 when no button is checked; ResolveOpenMode then keeps omDefault.
int TFXMain::OpenModeSetting() const {
    return mRGButtons->checkedId();
}

void TFXMain::SetOpenModeSetting(int item) {
    // An id with no button changes nothing.
    if (auto* b = mRGButtons->button(item))
        b->setChecked(true);
}

// ---- frames ---------------------------------------------------------------------------------------

void TFXMain::RegisterFrame(TFXFrame* frame) {
    // Null frames and duplicates are ignored, so each frame is held once.
    if (frame && std::find(mFrames.begin(), mFrames.end(), frame) == mFrames.end())
        mFrames.push_back(frame);
}

void TFXMain::UnregisterFrame(TFXFrame* frame) {
    auto it = std::find(mFrames.begin(), mFrames.end(), frame);
    if (it != mFrames.end())
        mFrames.erase(it);
}

void TFXMain::CloseAllFrames() {
    while (!mFrames.empty()) {
        TFXFrame* first = mFrames.front();
        first->Close(0, true);
        UnregisterFrame(first); // a frame that refused even a forced close must not hold the loop
    }
}

int TFXMain::ResolveOpenMode(TXFrameKind kind, QWidget* container, int openMode,
                             QTabWidget** pageControl) const {
    // The chain runs: out of range → default; default → the radio setting; panel without a
    // container → default; default → by kind (fkSel → omSel, fkCad → omCad, else tab); omSel →
    // tab; omCad → panel if there is a container, else tab; tab with no page control → window. For
    // example, setting "painel" with no container and an fkCad frame ends as omWindow when no page
    // control exists.
    int mode = openMode < omDefault || openMode > omModal ? omDefault : openMode;
    if (mode == omDefault) {
        static constexpr int kSetting[] = {omTab, omWindow, omPanel, omDefault};
        const int item = OpenModeSetting();
        if (item >= 0 && item < 4)
            mode = kSetting[item];
    }
    if (mode == omPanel && !container)
        mode = omDefault;
    if (mode == omDefault)
        mode = kind == fkSel ? omSel : kind == fkCad ? omCad : omTab;
    if (mode == omSel)
        mode = omTab;
    else if (mode == omCad)
        mode = container ? omPanel : omTab;
    QTabWidget* pc = nullptr;
    if (mode == omTab) {
        pc = qobject_cast<QTabWidget*>(container);
        if (!pc)
            pc = GetPageControl();
        if (!pc)
            mode = omWindow;
    }
    if (pageControl)
        *pageControl = pc;
    return mode;
}

QWidget* TFXMain::CreateContainer(int mode, QTabWidget* pageControl, QWidget* container,
                                  const QString& caption) {
    // A tab gets a margin-free page that becomes current. Window and modal modes get a top-most
    // dialog deleted on close. Any other mode uses the given container, which may be null.
    switch (mode) {
    case omTab: {
        auto* sheet = new QWidget(this);
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        const int index = pageControl->addTab(sheet, caption);
        pageControl->setCurrentIndex(index);
        return sheet;
    }
    case omWindow:
    case omModal: {
        auto* window = new QDialog(this, Qt::Window | Qt::WindowStaysOnTopHint);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(caption);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(2, 2, 2, 2);
        return window;
    }
    default:
        return container;
    }
}

TFXFrame* TFXMain::OpenFrame(const TXFrameClass& frameClass, TFXFrame* caller,
                             std::unique_ptr<TXCallData> callData, QWidget* container, int openMode) {
    if (!frameClass.Create)
        return nullptr;
    QTabWidget* pageControl = nullptr;
    const int mode = ResolveOpenMode(frameClass.Kind, container, openMode, &pageControl);
    // The holder is made before the frame so the frame is built inside it. If Create throws or
    // returns null, a holder made here is deleted, but a caller's container is kept.
    QWidget* holder = CreateContainer(mode, pageControl, container, QString());
    TFXFrame* frame = nullptr;
    try {
        frame = frameClass.Create(holder);
    } catch (...) {
        if (holder != container)
            delete holder;
        throw;
    }
    if (!frame) {
        if (holder != container)
            delete holder;
        return nullptr;
    }
    // The frame owns the holder only when it was created here; FormDestroy relies on this to
    // decide what to delete.
    frame->SetOwnsContainer(holder != container);
    frame->show(); // built now, with every control of the subclass
    frame->SetCaller(caller);
    frame->SetCallData(std::move(callData));
    const QString caption = frame->FrameCaption();
    if (mode == omTab) {
        pageControl->setTabText(pageControl->indexOf(holder), caption);
        return frame;
    }
    if (mode == omWindow || mode == omModal) {
        auto* window = static_cast<QDialog*>(holder);
        window->setWindowTitle(caption);
        // The extra 4 pixels cover the layout's 2-pixel margin on each side.
        window->resize(frame->width() + 4, frame->height() + 4);
        // The frame control's size rule wins over the frame's own size.
        if (TXFrameControl* control = frame->FrameControl())
            control->ApplySize();
        const QRect r = window->frameGeometry();
        // The window is centred over the main window.
        window->move(geometry().center() - QPoint(r.width() / 2, r.height() / 2));
        if (mode == omModal) {
            // exec blocks until the dialog closes, and WA_DeleteOnClose may delete it. The
            // QPointer then lets the caller receive nullptr instead of a dangling frame.
            QPointer<TFXFrame> alive(frame);
            window->exec();
            return alive.data();
        }
        window->show();
    }
    return frame;
}

TFXFrame* TFXMain::OpenFrame(const std::string& className, TFXFrame* caller,
                             std::unique_ptr<TXCallData> callData, QWidget* container, int openMode) {
    const TXFrameClass* frameClass = FindFrameClass(className);
    return frameClass ? OpenFrame(*frameClass, caller, std::move(callData), container, openMode) : nullptr;
}

// ---- the login cycle -------------------------------------------------------------------------------

std::unique_ptr<TXShellUser> TFXMain::GetUserClass() {
    // A hook that returns no user falls back to TXShellUserRecord.
    if (ShellHooks().CreateUser)
        if (auto user = ShellHooks().CreateUser())
            return user;
    return std::make_unique<TXShellUserRecord>();
}

void TFXMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The login cycle starts on the first show only.
    if (!mShown) {
        mShown = true;
        FormShow();
    }
}

void TFXMain::FormShow() {
    if (!mUser) {
        mUser = GetUserClass();
        mUser->OnChange = [this] { UserChanged(); };
    }
    Post(
        0, [this] { Logout(); }, this);
}

void TFXMain::Logout() {
    if (mUser)
        mUser->SetLogged(false);
    CloseAllFrames();
    Post(
        0, [this] { ShowLogin(); }, this);
}

void TFXMain::ShowLogin() {
    // Only one login screen exists at a time. None opens after destruction or termination has
    // begun, or without a CreateLogin hook.
    if (mLogin || mDestroyed || mTerminating || !ShellHooks().CreateLogin)
        return;
    mLogin = ShellHooks().CreateLogin(*this);
    if (mLogin)
        mLogin->ShowModal();
}

void TFXMain::LoginClosed(TXMainLogin* login) {
    // A report from anything other than the current login screen is ignored.
    if (!login || login != mLogin)
        return;
    mLogin = nullptr;
    // mEnding, set by RequestExit or through the login's fatal link, ends the program instead of
    // continuing the login.
    if (mEnding) {
        Terminate();
        return;
    }
    if (mUser && mUser->Logged())
        AfterLogin();
}

void TFXMain::RequestExit() {
    mEnding = true;
    // When a login is open, closing it leads back to LoginClosed, which terminates because mEnding
    // is now set.
    if (TXMainLogin* login = mLogin)
        login->CloseLogin();
    else
        Terminate();
}

void TFXMain::Terminate() {
    mTerminating = true;
    QCoreApplication::quit();
}

// ---- closing ---------------------------------------------------------------------------------------

void TFXMain::closeEvent(QCloseEvent* event) {
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool TFXMain::FormClose() {
    // Closing needs confirmation only while frames are open; declining keeps the window and its
    // frames.
    if (!mFrames.empty()) {
        // "Não" is the default: a stray Return must not discard half-filled screens.
        if (!Confirm(Utf8ToCp1252("Isto fechará todas as telas abertas.\r\nConfirma?"), true))
            return false;
        CloseAllFrames();
    }
    return true;
}

void TFXMain::FormDestroy() {
    // Runs once, whether reached from the destructor or elsewhere.
    if (mDestroyed)
        return;
    mDestroyed = true;
    // Events are processed for DestroyWaitMs so pending work can finish. Then TXMainExec is
    // drained, the user is dropped and pool threads are awaited, all before any frame is deleted.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(DestroyWaitMs);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    TXMainExec::Instance().Drain();
    mUser.reset();
    QThreadPool::globalInstance()->waitForDone();
    // Screens still open go before the window's own parts do.
    while (!mFrames.empty()) {
        TFXFrame* frame = mFrames.front();
        // Each frame leaves the list before it is deleted, so the list never holds a deleted
        // pointer. A frame that owns its container goes through that container; otherwise the
        // frame itself is deleted.
        UnregisterFrame(frame);
        if (frame->OwnsContainer() && frame->Container())
            delete frame->Container();
        else
            delete frame;
    }
}
