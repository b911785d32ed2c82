#pragma once
// The self-update: at start the program checks the update server for a newer release, downloads it
// into its folder and hands it to the main window, which installs it when the program ends. The
// window shows the log of the check; it appears only when something needs the user's attention or
// when the user opens it. An installation of the package manager never checks: opening the window
// says once where its updates come from.

#include "update/UXAppUpdateHost.h"
#include "update/UXUpdateSettings.h"

#include <QBuffer>
#include <QWidget>

#include <cstdint>
#include <string>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TXFTP;

class TFAppUpdate : public QWidget {
    Q_OBJECT
public:
    // Check states.
    enum { csIdle, csConnect1, csConnect2, csVersion, csSize, csDownload, csDisconnect, csChangeDir };

    static constexpr const char* kVersionFile = "Version_Sarvolentis.txt";
    static constexpr const char* kPackageFile = "Sarvolentis.x002";
    static constexpr const char* kInstallerFile = "setup_Sarvolentis.exe";

    // Starts the check at once, with the window hidden (not for a package manager's installation).
    explicit TFAppUpdate(TXAppUpdateHost host, TXUpdateSettings settings = UpdateSettings(),
                         QWidget* parent = nullptr);
    ~TFAppUpdate() override;

    int CheckState() const { return mCheckState; }
    int UpdateKind() const { return mUpdateKind; }
    QPlainTextEdit* M() const { return mM; }
    QProgressBar* G() const { return mG; }
    QPushButton* BStart() const { return mBStart; }
    QPushButton* BClose() const { return mBClose; }
    TXFTP& XFTP() { return *mXFTP; }
    // The lines of the log, UTF-8.
    std::vector<std::string> LogLines() const;

    void StartCheck();
    void BStartClick();
    void BCloseClick();
    // The main window's "Atualização".
    void ShowWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetCheckState(int state);
    void EnterConnect(int method);
    void Add(const std::string& utf8);
    void AskInstall();
    void VersionReceived();
    void DownloadDone();

    void FTPConnect();
    void FTPConnectError(int method);
    void FTPDone();
    void FTPError();
    void FTPDisconnect();
    void FTPProgress(int64_t count);

    TXAppUpdateHost mHost;
    TXUpdateSettings mSettings;
    QPlainTextEdit* mM = nullptr;
    QProgressBar* mG = nullptr;
    QPushButton* mBStart = nullptr;
    QPushButton* mBClose = nullptr;
    TXFTP* mXFTP = nullptr;
    QBuffer mStream;
    int mCheckState = csIdle;
    int mUpdateKind = 0;
    int mGaugeShift = 0; // sizes beyond the gauge's range are shown in larger units
};
