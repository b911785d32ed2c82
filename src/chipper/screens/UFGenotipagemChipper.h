#pragma once
// "Chipper": a project handed to the seed chippers and their results taken back. The work itself is
// TXGenotipagemChipper's; this screen shows the project, takes the server, the equipment, the operation
// and the file, and follows the run. It refuses to close while a post or a chain runs.

#include "frames/UFXFrameSession.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TFCulturaSafraConvenioPanel;
class TXCallEdit;
class TXGenotipagemChipper;
class TXSQL;
class TXWaitLines;
struct TXChainResult;

class TFGenotipagemChipper : public TFXFrameSession {
    Q_OBJECT
public:
    explicit TFGenotipagemChipper(QWidget* container);
    ~TFGenotipagemChipper() override;

    TXCallEdit* EServer() const { return mServer; }
    QLabel* LServerName() const { return mServerName; }
    QComboBox* CInfo() const { return mInfo; }
    QComboBox* COperacao() const { return mOperacao; }
    QPushButton* BFile() const { return mBFile; }
    QLineEdit* EFile() const { return mFile; }
    QCheckBox* CKFile() const { return mUseFile; }
    QWidget* FilePanel() const { return mFilePanel; }
    QPushButton* BConfirm() const { return mConfirm; }
    QPushButton* BClose() const { return mClose; }
    QPlainTextEdit* MLog() const { return mLog; }
    QLineEdit* EStatus() const { return mStatus; }
    TXGenotipagemChipper& Work() const { return *mWork; }
    bool Loaded() const { return mLoaded; }

    bool CanClose() override;

protected:
    void SessionReady() override;
    void CallCreated(TFXFrame* called, const std::string& id) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The server edit's record for the lookup call protocol.
    class TServerEntry;
    void Load();
    TXSQL* Query(const std::string& name, const std::string& sql, std::optional<int64_t> id = std::nullopt);
    void ProposeServer();
    bool ReadServer();
    bool ServerExit();
    void InfoChanged();
    void ModeChanged();
    void ChooseFile();
    void ConfirmClick();
    void RunEnded(const TXChainResult& result);
    void ShowLog(const std::string& text);
    void PlaceLog();
    void ShowRecord();
    void ReadStatuses();
    void ShowErrors(const std::string& text, int count);

    TFCulturaSafraConvenioPanel* mCsc = nullptr;
    QWidget* mCscHolder = nullptr;
    QLineEdit* mProjeto = nullptr;
    QLineEdit* mSequencia = nullptr;
    QLineEdit* mTipoColeta = nullptr;
    QLineEdit* mStatus = nullptr;
    QComboBox* mTipoAmostra = nullptr;
    TXCallEdit* mServer = nullptr;
    QLabel* mServerName = nullptr;
    QComboBox* mInfo = nullptr;
    QComboBox* mOperacao = nullptr;
    QWidget* mFilePanel = nullptr;
    QPushButton* mBFile = nullptr;
    QLineEdit* mFile = nullptr;
    QCheckBox* mUseFile = nullptr;
    QPushButton* mConfirm = nullptr;
    QPushButton* mClose = nullptr;
    QPlainTextEdit* mLog = nullptr;
    bool mAdm = false;
    bool mLoaded = false;
    // Use the session: members, so they die before the session of the frame base.
    std::unique_ptr<TXWaitLines> mWaitLines;
    std::unique_ptr<TXGenotipagemChipper> mWork;
};
