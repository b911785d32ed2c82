#pragma once
// "Transferência ": a project's treatment list or lot list between the database and exchange files:
// import, delete, export, and the empty model file. The work itself is TXGenotipagemTransf's; this
// screen shows the project, takes the choices and the file, and follows the run.

#include "frames/UFXFrameSession.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFCulturaSafraConvenioPanel;
class TXGenotipagemTransf;
struct TXChainResult;

class TFGenotipagemTransf : public TFXFrameSession {
    Q_OBJECT
public:
    explicit TFGenotipagemTransf(QWidget* container);
    ~TFGenotipagemTransf() override;

    QComboBox* CInfo() const { return mInfo; }
    QComboBox* COperacao() const { return mOperacao; }
    QLineEdit* EFile() const { return mFile; }
    QPushButton* BFile() const { return mBFile; }
    QPushButton* BConfirm() const { return mConfirm; }
    QPushButton* BConfig() const { return mBConfig; }
    QPushButton* BClose() const { return mClose; }
    QLabel* LCounters() const { return mCounters; }
    QLabel* Help() const { return mHelp; }
    TFCulturaSafraConvenioPanel* Panel() const { return mCsc; }
    TXGenotipagemTransf& Transf() const { return *mTransf; }
    bool Loaded() const { return mLoaded; }

    bool CanClose() override;

protected:
    void SessionReady() override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Load();
    void OperationChanged();
    void ChooseFile();
    void ConfirmClick();
    void ToggleHelp();
    void RunEnded(const TXChainResult& result);

    TFCulturaSafraConvenioPanel* mCsc = nullptr;
    QLineEdit* mProjeto = nullptr;
    QLineEdit* mSequencia = nullptr;
    QLineEdit* mTipoColeta = nullptr;
    QLineEdit* mStatus = nullptr;
    QComboBox* mTipoAmostra = nullptr;
    QComboBox* mInfo = nullptr;
    QComboBox* mOperacao = nullptr;
    QLineEdit* mFile = nullptr;
    QPushButton* mBFile = nullptr;
    QPushButton* mConfirm = nullptr;
    QPushButton* mBConfig = nullptr;
    QPushButton* mClose = nullptr;
    QLabel* mCounters = nullptr;
    QLabel* mHelp = nullptr;
    std::string mFileName;
    bool mLoaded = false;
    // Uses the session: a member, so it dies before the session of the frame base.
    std::unique_ptr<TXGenotipagemTransf> mTransf;
};
