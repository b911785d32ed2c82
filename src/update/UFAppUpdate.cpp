/*
 * Runs an update check in its own window. It connects to a server through the transfer component,
 * reads a version file, and when the published version is newer it downloads the update and
 * records it with the host. mCheckState drives the work: each state issues one transfer operation,
 * and the component's done, error and disconnect callbacks move on according to the current state,
 * through connect method 1 or 2, directory change, version, size, download, disconnect and idle.
 * Button, Escape and transfer callbacks run through Guarded. Reaching idle with an update pending
 * posts the install question.
 */
#include "update/UFAppUpdate.h"

#include "foundation/UCp1252.h"
#include "foundation/UXAppFolder.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXMainExec.h"
#include "foundation/UXText.h"
#include "foundation/UXVersion.h"
#include "update/UXFTP.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <climits>
#include <exception>
#include <functional>

namespace {

QString Text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The failure path of an operation of the transfer component: what it threw is logged, then handled.
auto Failure(std::function<void()> then) {
    return [then = std::move(then)](const std::string& what) {
        qWarning("update: %s", what.c_str());
        then();
    };
}

} // namespace

// Every transfer callback is wired before StartCheck is called last, so the first check begins as
// soon as the window exists, while the window itself stays hidden until ShowWindow.
TFAppUpdate::TFAppUpdate(TXAppUpdateHost host, TXUpdateSettings settings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      mHost(std::move(host)), mSettings(std::move(settings)) {
    setObjectName(QStringLiteral("FAppUpdate"));
    setWindowTitle(QStringLiteral("Verificando atualizações"));
    // The program ends with its main window, even while this one is up.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(560, 340);

    mM = new QPlainTextEdit(this);
    mM->setObjectName(QStringLiteral("M"));
    mM->setReadOnly(true);
    mM->setTextInteractionFlags(Qt::NoTextInteraction);
    mM->setFocusPolicy(Qt::NoFocus);
    mM->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: black; color: white; font-weight: bold; }"));
    mG = new QProgressBar(this);
    mG->setObjectName(QStringLiteral("G"));
    mG->setVisible(false);
    mBStart = new QPushButton(QStringLiteral("Iniciar verificação"), this);
    mBStart->setObjectName(QStringLiteral("BStart"));
    mBClose = new QPushButton(QStringLiteral("Fechar"), this);
    mBClose->setObjectName(QStringLiteral("BClose"));
    connect(mBStart, &QPushButton::clicked, this, [this] { Guarded([this] { BStartClick(); }); });
    connect(mBClose, &QPushButton::clicked, this, [this] { Guarded([this] { BCloseClick(); }); });

    auto* column = new QVBoxLayout(this);
    column->addWidget(mM, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(mG, 1);
    row->addStretch();
    row->addWidget(mBStart);
    row->addWidget(mBClose);
    column->addLayout(row);

    mXFTP = new TXFTP(this);
    mXFTP->Passive = true;
    mXFTP->MultiThreaded = false;
    mXFTP->Port = mSettings.Port;
    mXFTP->Host = mSettings.Host;
    mXFTP->OnConnect = [this](TXFTP*) { Guarded([this] { FTPConnect(); }); };
    mXFTP->OnConnectError = [this](TXFTP*, uint16_t) { Guarded([this] { FTPConnectError(mCheckState); }); };
    mXFTP->OnDone = [this](TXFTP*, TXFTPOperation) { Guarded([this] { FTPDone(); }); };
    mXFTP->OnError = [this](TXFTP*, TXFTPOperation, uint16_t) { Guarded([this] { FTPError(); }); };
    mXFTP->OnDisconnect = [this](TXFTP*) { Guarded([this] { FTPDisconnect(); }); };
    mXFTP->OnProgress = [this](TXFTP*, int64_t count, bool&) {
        Guarded([this, count] { FTPProgress(count); });
    };

    // The in-memory buffer receives the version file; it is opened once here and emptied before
    // each use.
    mStream.open(QIODevice::ReadWrite);
    if (mSettings.PackageManaged)
        qInfo("update: installed by the package manager, no self-update");
    StartCheck();
}

TFAppUpdate::~TFAppUpdate() {
    // The transfer goes first: nothing of it may report into a window half destroyed.
    delete mXFTP;
    mXFTP = nullptr;
}

// An empty pane gives no lines, rather than the single empty line that split would return.
std::vector<std::string> TFAppUpdate::LogLines() const {
    std::vector<std::string> lines;
    if (mM->document()->isEmpty())
        return lines;
    for (const QString& line : mM->toPlainText().split(QLatin1Char('\n')))
        lines.push_back(line.toStdString());
    return lines;
}

void TFAppUpdate::Add(const std::string& utf8) {
    mM->appendPlainText(Text(utf8));
}

// Installs handled by the package manager only get a notice. The window is centred only while it
// is hidden, so a window the user moved stays where it is.
void TFAppUpdate::ShowWindow() {
    if (mSettings.PackageManaged) {
        ShowInfo(Utf8ToCp1252("Esta instalação é atualizada pelo gerenciador de pacotes do sistema."));
        return;
    }
    if (!isVisible()) {
        if (QScreen* s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    activateWindow();
}

// ---- buttons and closing --------------------------------------------------------------------------

void TFAppUpdate::StartCheck() {
    // Refused while a check runs or for package-managed installs. Earlier runs in the log are set
    // apart by three blank lines and a row of 36 asterisks.
    if (mCheckState != csIdle || mSettings.PackageManaged)
        return;
    if (!mM->document()->isEmpty())
        for (int i = 0; i < 3; ++i)
            Add("");
    Add(std::string(36, '*'));
    SetCheckState(csConnect1);
}

void TFAppUpdate::BStartClick() {
    if (mSettings.PackageManaged)
        return;
    // A manual check first clears any pending update, so an earlier download is not offered again
    // unless this run completes one.
    mHost.SetPendingUpdate(0);
    StartCheck();
}

void TFAppUpdate::BCloseClick() {
    // Hiding is allowed only when idle; during a check the button is disabled and Escape does
    // nothing.
    if (mCheckState == csIdle)
        hide();
}

void TFAppUpdate::closeEvent(QCloseEvent* event) {
    // Alt+F4 and the like behave as "Fechar": the window stays while a check runs.
    if (mCheckState == csIdle)
        event->accept();
    else
        event->ignore();
}

void TFAppUpdate::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Guarded([this] { BCloseClick(); });
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- states ---------------------------------------------------------------------------------------

void TFAppUpdate::SetCheckState(int state) {
    // Setting the current state again does nothing, so a repeated callback cannot re-run a step's
    // operation.
    if (state == mCheckState)
        return;
    mCheckState = state;
    switch (state) {
    case csIdle:
        mBStart->setEnabled(true);
        mBClose->setEnabled(true);
        mG->setVisible(false);
        mG->setValue(0);
        // The question runs a nested loop; not inside the transfer component's event.
        if (mHost.PendingUpdate() != 0)
            Post(
                0, [this] { Guarded([this] { AskInstall(); }); }, this);
        break;
    case csConnect1:
        Add("conectando usando método 1/2");
        EnterConnect(1);
        break;
    case csConnect2:
        Add("conectando usando método 2/2");
        EnterConnect(2);
        break;
    case csVersion:
        Add("verificando versão");
        // The stream is emptied and rewound so the version text replaces any earlier download.
        mStream.buffer().clear();
        mStream.seek(0);
        Guarded([this] { mXFTP->DownloadToStream(kVersionFile, &mStream); }, Failure([this] { FTPError(); }));
        break;
    case csSize:
        Add("verificando tamanho do arquivo");
        mStream.buffer().clear();
        mStream.seek(0);
        Guarded([this] { mXFTP->GetFileSize(mUpdateKind == 1 ? kPackageFile : kInstallerFile); },
                Failure([this] { FTPError(); }));
        break;
    case csDownload: {
        Add("baixando atualização");
        // A package is downloaded under a ".temp" name and renamed only after DownloadDone checks
        // it; an installer goes straight to its final name.
        const std::string target = AppFolder() + (mUpdateKind == 1 ? std::string(kPackageFile) + ".temp"
                                                                   : std::string(kInstallerFile));
        Guarded(
            [this, target] {
                mXFTP->DownloadFile(mUpdateKind == 1 ? kPackageFile : kInstallerFile, target, false);
            },
            Failure([this] { FTPError(); }));
        break;
    }
    case csDisconnect:
        Add("desconectando");
        mXFTP->Disconnect();
        break;
    case csChangeDir:
        // No action here: FTPConnect enters this state and issues the directory change itself.
        break;
    }
}

void TFAppUpdate::EnterConnect(int method) {
    // The buttons stay disabled until the state returns to idle, which re-enables them.
    mBStart->setEnabled(false);
    mBClose->setEnabled(false);
    mXFTP->UserName = method == 1 ? mSettings.User1 : mSettings.User2;
    mXFTP->Password = method == 1 ? mSettings.Password1 : mSettings.Password2;
    // No server or no account configured is that method's failure, not an error at start-up.
    Guarded([this] { mXFTP->Connect(-1); }, Failure([this, method] { FTPConnectError(method); }));
}

void TFAppUpdate::AskInstall() {
    // Runs later than it was posted, so the state and the pending update are checked again. Yes
    // hides the window and installs at once; no shows a notice and hides the window, leaving the
    // pending update set.
    if (mCheckState != csIdle || mHost.PendingUpdate() == 0)
        return;
    const TXMsgDlgBtn answer = AskPT(Utf8ToCp1252("A atualização foi baixada\r\nDeseja instalar agora?"),
                                     mtConfirmation, mbYesNo, mbYes);
    if (answer == mbYes) {
        hide();
        mHost.InstallNow();
        return;
    }
    ShowInfo(Utf8ToCp1252("A instalação será realizada quando o sistema for fechado"));
    hide();
}

// ---- events of the transfer -------------------------------------------------------------------------

void TFAppUpdate::FTPConnect() {
    SetCheckState(csChangeDir);
    Guarded([this] { mXFTP->ChangeDir(mSettings.Folder); }, Failure([this] { FTPError(); }));
}

void TFAppUpdate::FTPConnectError(int method) {
    // The switch to method 2 is posted rather than made inside this callback, and it is checked
    // again when it runs, since the state may have moved on by then. A failure of method 2 ends
    // the check.
    if (method == csConnect1 && mCheckState == csConnect1) {
        Add("falha no método de conexão 1/2");
        Post(
            0,
            [this] {
                if (mCheckState == csConnect1)
                    SetCheckState(csConnect2);
            },
            this);
    } else if (method == csConnect2 && mCheckState == csConnect2) {
        Add("falha no método de conexão 2/2");
        SetCheckState(csIdle);
    }
}

void TFAppUpdate::FTPDone() {
    switch (mCheckState) {
    case csChangeDir:
        SetCheckState(csVersion);
        break;
    case csVersion:
        VersionReceived();
        break;
    case csSize: {
        int64_t size = mXFTP->FileSize();
        mGaugeShift = 0;
        // The progress bar holds an int, so the size is halved until it fits. For example,
        // 5,000,000,000 needs a shift of 2, giving a maximum of 1,250,000,000. FTPProgress applies
        // the same shift to each count.
        while ((size >> mGaugeShift) > INT_MAX)
            ++mGaugeShift;
        mG->setValue(0);
        mG->setMaximum(static_cast<int>(size >> mGaugeShift));
        mG->setVisible(true);
        SetCheckState(csDownload);
        break;
    }
    case csDownload:
        DownloadDone();
        break;
    default:
        break;
    }
}

void TFAppUpdate::VersionReceived() {
    // The text is read as ';'-separated fields. The first, trimmed and upper-cased, selects kind 1
    // (package) when it equals "X" and kind 2 (installer) for any other value. The second is the
    // published version. A leading "\xEF\xBB\xBF" sequence is removed before parsing.
    std::string text = mStream.data().toStdString();
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    mUpdateKind = UpperCase(Trim(CutToken(text, ";"))) == "X" ? 1 : 2;
    const TXVersion published = StrToVersion(CutToken(text, ";"));
    const TXVersion running = mHost.RunningVersion();
    Add("versão deste software: " + VersionToStr(running));
    Add("versão da atualização: " + VersionToStr(published));
    // A version that does not parse is no reason to download and install anything.
    if (published.Invalid || CompareVersions(published, running) <= 0) {
        Add("a aplicação está atualizada");
        SetCheckState(csDisconnect);
        return;
    }
    Add("atualização necessária");
    // When nothing newer is published, ShowWindow is not called here, so a routine check stays out
    // of sight.
    ShowWindow();
    SetCheckState(csSize);
}

void TFAppUpdate::DownloadDone() {
    const std::string folder = AppFolder();
    const std::string downloaded =
        folder + (mUpdateKind == 1 ? std::string(kPackageFile) + ".temp" : std::string(kInstallerFile));
    const QFileInfo info(QString::fromLocal8Bit(downloaded.c_str()));
    // Only a whole file is handed over for installation.
    const int64_t expected = mXFTP->FileSize();
    // An expected size of 0 or less skips only the size comparison; a missing or empty file always
    // fails.
    if (!info.exists() || info.size() == 0 || (expected > 0 && info.size() != expected)) {
        QFile::remove(info.filePath());
        ShowWindow();
        Add("erro ao baixar atualização");
        SetCheckState(csDisconnect);
        return;
    }
    if (mUpdateKind == 1) {
        // Package names are numbered from 2 upward to the first free one. Once the search reaches
        // 999 it stops there whether or not that name exists, and a failed rename is then only
        // logged.
        int n = 2;
        while (n < 999 && QFileInfo::exists(QString::fromLocal8Bit(
                              (folder + "Sarvolentis.x" + IntToStrZero(n, 3)).c_str())))
            ++n;
        const std::string target = folder + "Sarvolentis.x" + IntToStrZero(n, 3);
        // QFile::rename never replaces an existing file, so every earlier package stays.
        if (!QFile::rename(info.filePath(), QString::fromLocal8Bit(target.c_str())))
            Add("erro ao renomear atualização");
    }
    // The update is recorded even when the rename failed. The disconnect that follows leads to
    // idle, where the install question is posted.
    mHost.SetPendingUpdate(mUpdateKind);
    SetCheckState(csDisconnect);
}

void TFAppUpdate::FTPError() {
    // Every failure except a failed disconnect heads to the disconnect state, so the session is
    // closed before idle. A failed disconnect goes straight to idle. Most steps also show the
    // window so the log is visible.
    switch (mCheckState) {
    case csConnect1:
    case csConnect2:
        // Logged in but refused afterwards (binary mode): that method failed, and the session ends.
        Add(mCheckState == csConnect1 ? "falha no método de conexão 1/2" : "falha no método de conexão 2/2");
        SetCheckState(csDisconnect);
        break;
    case csVersion:
        ShowWindow();
        Add("erro ao baixar versão");
        SetCheckState(csDisconnect);
        break;
    case csSize:
        Add("erro ao verificar tamanho do arquivo");
        SetCheckState(csDisconnect);
        break;
    case csDownload:
        ShowWindow();
        Add("erro ao baixar atualização");
        SetCheckState(csDisconnect);
        break;
    case csChangeDir:
        ShowWindow();
        Add("erro ao mudar de diretório no FTP");
        SetCheckState(csDisconnect);
        break;
    case csDisconnect:
        Add("erro ao desconectar");
        SetCheckState(csIdle);
        break;
    default:
        break;
    }
}

// Whatever the state, a disconnect ends the check.
void TFAppUpdate::FTPDisconnect() {
    Add("desconectado");
    SetCheckState(csIdle);
}

void TFAppUpdate::FTPProgress(int64_t count) {
    // Counts outside the download are ignored. Using the same shift as the maximum keeps the value
    // and the maximum in proportion.
    if (mCheckState == csDownload)
        mG->setValue(static_cast<int>(count >> mGaugeShift));
}
