#include "app/UXScreenshotTour.h"

#include "app/UXScreenshotShots.h"

#include "foundation/UXAppFolder.h"
#include "foundation/UXDialogs.h"
#include "shell/UFMain.h"
#include "shell/UFXDBUpdate.h"
#include "shell/UFXFrame.h"
#include "shell/UFXLogin.h"
#include "shell/UFXMain.h"
#include "shell/UXDBUpgrade.h"
#include "shell/UXFrameClasses.h"
#include "shell/UXLoginSettings.h"
#include "shell/UXShellUser.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>

TXScreenshotTour* TXScreenshotTour::FromEnvironment(TFMain& main, QObject* parent) {
    const QString folder = qEnvironmentVariable("SV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return nullptr;
    // A server on another port (scripts/screenshots starts one on a free port): the login finds it
    // through a settings file of its own, as a user's saved settings would point at it.
    const QString port = qEnvironmentVariable("SV_SCREENSHOT_PORT");
    if (!port.isEmpty()) {
        TXLoginSettings settings;
        settings.Port = port.toStdString();
        settings.UseIPSeek = false;
        if (!settings.Save(TXLoginSettings::FilePath(AppFolder(), main.ConfigurationName())))
            Log(QStringLiteral("cannot write the login settings in %1")
                    .arg(QString::fromStdString(AppFolder())));
    }
    return new TXScreenshotTour(main, folder, qEnvironmentVariableIsEmpty("SV_SCREENSHOT_KEEP"), parent);
}

TXScreenshotTour::TXScreenshotTour(TFMain& main, const QString& folder, bool quitWhenDone, QObject* parent)
    : QObject(parent), mMain(main), mFolder(folder), mQuitWhenDone(quitWhenDone),
      mStart(std::chrono::steady_clock::now()) {
    QDir().mkpath(mFolder);
    Log(QStringLiteral("platform %1, pictures in %2").arg(QGuiApplication::platformName(), mFolder));
    mTimer.setInterval(kPollMs);
    connect(&mTimer, &QTimer::timeout, this, &TXScreenshotTour::Poll);
    mTimer.start();
}

void TXScreenshotTour::Log(const QString& line) {
    std::fprintf(stderr, "screenshot: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void TXScreenshotTour::Save(QWidget* w, const char* name) {
    const QString path = QDir(mFolder).filePath(QString::fromLatin1(name));
    if (w->grab().save(path, "PNG"))
        Log(QStringLiteral("saved %1").arg(path));
    else
        Fail(QStringLiteral("cannot write %1").arg(path));
}

void TXScreenshotTour::Fail(const QString& why) {
    Log(QStringLiteral("failed: %1").arg(why));
    mStage = tsDone;
    mTimer.stop();
    QCoreApplication::exit(3);
}

// Every message the program shows is logged and answered as a user reading it would: OK, or the
// affirmative answer of a question.
bool TXScreenshotTour::HandleMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible() || box == mAnswered)
            continue;
        mAnswered = box;
        const QString text = box->text();
        Log(QStringLiteral("message: %1")
                .arg(QString(text).replace(QLatin1String("\r\n"), QLatin1String(" / "))));
        if (text.contains(QString::fromUtf8("Login permitido devido à falta de usuários cadastrados")))
            Save(box, "login-warning.png");
        else if (mStage != tsDone) // the question of the program's end is no picture
            Save(box, QStringLiteral("message-%1.png").arg(++mMessages).toLatin1().constData());
        QAbstractButton* answer = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            const QMessageBox::ButtonRole role = box->buttonRole(b);
            if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) {
                answer = b;
                break;
            }
        }
        if (!answer && !box->buttons().isEmpty())
            answer = box->buttons().first();
        // Answered after this poll has returned: the answer may start a modal loop of its own.
        QPointer<QMessageBox> guard(box);
        QPointer<QAbstractButton> button(answer);
        QTimer::singleShot(0, this, [guard, button] {
            if (button)
                button->click();
            else if (guard)
                guard->done(0);
        });
        return true;
    }
    return false;
}

// The upgrade screen: one picture while it works, one when it has finished, then "Terminado".
bool TXScreenshotTour::HandleUpgradeScreen() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* screen = qobject_cast<TFXDBUpdate*>(w);
        if (!screen || !screen->isVisible())
            continue;
        TXDBUpgrade& logic = screen->Logic();
        if (!mUpgradeSeen) {
            mUpgradeSeen = true;
            Save(screen, "upgrade.png");
        }
        if (logic.Fatal()) {
            Fail(QStringLiteral("the database upgrade failed"));
            return true;
        }
        if (logic.Finished() && !mUpgradeDone) {
            mUpgradeDone = true;
            Save(screen, "upgrade-done.png");
            Log(QStringLiteral("upgrade finished"));
            QPointer<QPushButton> exit(screen->ExitButton());
            QTimer::singleShot(0, this, [exit] {
                if (exit)
                    exit->click();
            });
        }
        return true;
    }
    return false;
}

void TXScreenshotTour::Poll() {
    if (mStage == tsDone) {
        HandleMessageBox(); // the questions of the program's end
        return;
    }
    if (mStage != tsScreens &&
        std::chrono::steady_clock::now() - mStart > std::chrono::milliseconds(kTimeoutMs)) {
        Fail(QStringLiteral("timed out at stage %1").arg(static_cast<int>(mStage)));
        return;
    }
    if (HandleMessageBox() || HandleUpgradeScreen())
        return;

    TFXLogin* login = TFXLogin::Current();
    switch (mStage) {
    case tsWaitLoginReady:
        if (login && login->isVisible() && !mLoginSeen) {
            mLoginSeen = true;
            Log(QStringLiteral("login shown"));
        }
        // Ready for the user once the version check (and any upgrade) is behind it.
        if (!login || !login->isVisible() || !login->LoginButton()->isEnabled() ||
            login->PanelState() != lpsReady)
            return;
        Log(QStringLiteral("login ready"));
        login->UserEdit()->setText(UserCode);
        login->PasswordEdit()->setText(Password);
        Save(login, "login.png");
        if (!login->ConfigAreaOpen())
            login->ToggleConfigArea();
        mStage = tsWaitConfigOpen;
        return;
    case tsWaitConfigOpen:
        if (!login) {
            Fail(QStringLiteral("the login closed before the user logged in"));
            return;
        }
        if (login->height() != login->TargetHeight())
            return;
        login->UserEdit()->setText(UserCode);
        login->PasswordEdit()->setText(Password);
        login->Pages()->setCurrentIndex(0);
        Save(login, "login-dataserver.png");
        login->Pages()->setCurrentIndex(1);
        Save(login, "login-dbconfig.png");
        login->Pages()->setCurrentIndex(0);
        Log(QStringLiteral("logging in as %1").arg(UserCode));
        QTimer::singleShot(0, login, [login] { login->StartUserLogin(); });
        mStage = tsWaitLogged;
        return;
    case tsWaitLogged:
        if (login || mMain.Login() || !mMain.User() || !mMain.User()->Logged() || !mMain.PanelExpanded() ||
            !mMain.isVisible())
            return;
        // Maximised as a user works (no window manager here to do it): the picture after its layout.
        if (!mMainFitted) {
            mMainFitted = true;
            if (QScreen* screen = mMain.screen())
                mMain.setGeometry(screen->availableGeometry());
            return;
        }
        Save(&mMain, "main.png");
        Log(QStringLiteral("main window ready: %1").arg(mMain.windowTitle()));
        if (qEnvironmentVariableIsSet("SV_SCREENSHOT_SCREENS"))
            mStage = tsScreens;
        else
            Finish();
        return;
    case tsScreens:
        PollScreen();
        return;
    case tsDone:
        return;
    }
}

void TXScreenshotTour::Finish() {
    mStage = tsDone;
    if (!mQuitWhenDone) {
        mTimer.stop();
        return;
    }
    QTimer::singleShot(0, &mMain, [main = &mMain] { main->RequestExit(); });
}

namespace {

// The screen's open dialog answered with a file the tour made; messages and questions as Qt shows them.
class TXFileAnswer : public TXQtDialogs {
public:
    explicit TXFileAnswer(std::string file) : mFile(std::move(file)) {}
    std::string OpenFileName(const std::string&, const std::string&, const std::string&) override {
        return mFile;
    }

private:
    std::string mFile;
};

QAbstractButton* ButtonCaptioned(QWidget* frame, const QString& caption) {
    for (QAbstractButton* b : frame->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove(QLatin1Char('&')) == caption)
            return b;
    return nullptr;
}

} // namespace

// One screen at a time: open it, wait until it has loaded (a selection also runs its search), let it
// paint, save the main window, close the screen.
void TXScreenshotTour::PollScreen() {
    constexpr auto kScreenTimeout = std::chrono::seconds(20);
    const auto& shots = ScreenShots();
    if (!mShotFrame) {
        while (mShot < shots.size() && !FindFrameClass(shots[mShot].FrameClass)) {
            Log(QStringLiteral("no screen %1 in this build").arg(QLatin1String(shots[mShot].FrameClass)));
            ++mShot;
        }
        if (mShot == shots.size()) {
            Finish();
            return;
        }
        const TXScreenShot& shot = shots[mShot];
        TFXFrame* frame = shot.Op == kOpen ? ::OpenFrame(std::string(shot.FrameClass))
                                           : OpenCadFrame(shot.FrameClass, shot.Op);
        if (!frame) {
            Log(QStringLiteral("%1 did not open").arg(QLatin1String(shot.FrameClass)));
            ++mShot;
            return;
        }
        for (const auto& [name, value] : ParseResultMap(shot.Params ? shot.Params : ""))
            frame->Params().ValueOf(name).SetString(value);
        mShotFrame = frame;
        mShotPhase = spLoading;
        mShotStart = std::chrono::steady_clock::now();
        return;
    }
    if (std::chrono::steady_clock::now() - mShotStart > kScreenTimeout) {
        Log(QStringLiteral("%1 never finished loading").arg(QLatin1String(shots[mShot].FrameClass)));
        EndScreen();
        return;
    }
    TFXFrame* frame = mShotFrame;
    const bool idle = frame->WaitCount() == 0;
    switch (mShotPhase) {
    case spLoading: {
        if (!idle)
            return;
        QAbstractButton* search = ButtonCaptioned(frame, QStringLiteral("Procurar"));
        if (shots[mShot].Op == kOpen && search && search->isEnabled()) {
            // clicked after this poll: a message the search shows runs a loop of its own
            QTimer::singleShot(0, search, &QAbstractButton::click);
            mShotPhase = spSearching;
            return;
        }
        Fill(frame, shots[mShot].Fill);
        if (const char* click = shots[mShot].Click) {
            const auto before = frame->Children();
            if (QAbstractButton* b = ButtonCaptioned(frame, QString::fromUtf8(click)))
                b->click();
            for (TFXFrame* child : frame->Children())
                if (std::find(before.begin(), before.end(), child) == before.end())
                    mShotChild = child;
            if (!mShotChild)
                Log(QStringLiteral("%1 opened nothing").arg(QString::fromUtf8(click)));
        } else if (shots[mShot].Clicks) {
            mShotPhase = spClicking;
            // after this poll, as the search: a message the run shows runs a loop of its own
            QTimer::singleShot(0, this, [this, frame = QPointer<TFXFrame>(frame), shot = mShot] {
                if (frame && frame == mShotFrame && shot == mShot)
                    Click(frame, ScreenShots()[shot]);
            });
            return;
        }
        mShotPhase = spSettling;
        mSettlePolls = 0;
        return;
    }
    case spClicking:
        return;
    case spRunning:
        if (!idle)
            return;
        // a window the run opened on its own (an error list) is the picture
        for (int i = 0; i < mMain.FrameCount(); ++i) {
            TFXFrame* opened = mMain.Frame(i);
            if (opened != frame &&
                std::find(mBeforeClicks.begin(), mBeforeClicks.end(), opened) == mBeforeClicks.end())
                mShotChild = opened;
        }
        mShotPhase = spSettling;
        mSettlePolls = 0;
        return;
    case spSearching: {
        QAbstractButton* search = ButtonCaptioned(frame, QStringLiteral("Procurar"));
        if (!idle || (search && !search->isEnabled()))
            return;
        mShotPhase = spSettling;
        mSettlePolls = 0;
        return;
    }
    case spSettling:
        if (++mSettlePolls < 10)
            return;
        Save(mShotChild ? mShotChild->window() : static_cast<QWidget*>(&mMain), shots[mShot].Picture);
        EndScreen();
        return;
    }
}

// Types each value into the edit of its field, as a user would: focus, then the keys.
void TXScreenshotTour::Fill(QWidget* frame, const char* fill) {
    if (!fill)
        return;
    for (const auto& [field, value] : ParseResultMap(fill)) {
        // a list is chosen by its item's text
        if (auto* list = frame->findChild<QComboBox*>(QStringLiteral("C") + QString::fromStdString(field))) {
            list->setFocus(Qt::TabFocusReason);
            list->setCurrentIndex(list->findText(QString::fromStdString(value)));
            continue;
        }
        auto* edit = frame->findChild<QLineEdit*>(QStringLiteral("E") + QString::fromStdString(field));
        if (!edit || !edit->isEnabled() || edit->isReadOnly()) {
            Log(QStringLiteral("no edit for %1").arg(QString::fromStdString(field)));
            continue;
        }
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll(); // typing replaces what the edit shows, as after a Tab into it
        for (const QChar c : QString::fromStdString(value)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &release);
        }
    }
}

// Clicks the shot's buttons in turn as a user would; the screen's open dialog is answered with the
// file the shot made.
void TXScreenshotTour::Click(TFXFrame* frame, const TXScreenShot& shot) {
    TXFileAnswer answer(shot.MakeFile ? shot.MakeFile() : std::string());
    TXDialogServiceScope scope(answer);
    QPointer<TFXFrame> alive(frame);
    mBeforeClicks.clear();
    for (int i = 0; i < mMain.FrameCount(); ++i)
        mBeforeClicks.push_back(mMain.Frame(i));
    for (const auto& caption : QString::fromLatin1(shot.Clicks).split(QLatin1Char(';'))) {
        QAbstractButton* button = alive ? ButtonCaptioned(alive, caption) : nullptr;
        if (!button || !button->isEnabled()) {
            Log(QStringLiteral("no button %1").arg(caption));
            break;
        }
        button->click();
    }
    mShotPhase = spRunning;
}

void TXScreenshotTour::EndScreen() {
    // one the screen did not call stays open after it
    if (mShotChild && !mShotChild->Caller())
        mShotChild->Close(0, true);
    if (mShotFrame)
        mShotFrame->Close(0, true);
    mShotFrame = nullptr;
    mShotChild = nullptr;
    ++mShot;
}
