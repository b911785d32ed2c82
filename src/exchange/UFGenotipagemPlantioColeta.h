#pragma once
// "Transferência ": a lot of the project goes out to the field crews as a field database (the
// treatments to plant, or the plates still to collect), and their filled file comes back in. The work
// itself is TXGenotipagemPlantioColeta's; this screen shows the project and its lots, takes the choices
// and the file, and follows the run.

#include "frames/UFXFrameSession.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFCulturaSafraConvenioPanel;
class TXGenotipagemPlantioColeta;
struct TXChainResult;

class TFGenotipagemPlantioColeta : public TFXFrameSession {
    Q_OBJECT
public:
    explicit TFGenotipagemPlantioColeta(QWidget* container);
    ~TFGenotipagemPlantioColeta() override;

    QComboBox* CInfo() const { return mInfo; }
    QComboBox* COperacao() const { return mOperacao; }
    QComboBox* CLote() const { return mLote; }
    QLineEdit* EFile() const { return mFile; }
    QPushButton* BFile() const { return mBFile; }
    QPushButton* BConfirm() const { return mConfirm; }
    QPushButton* BClose() const { return mClose; }
    QLabel* LProgress() const { return mProgress; }
    TFCulturaSafraConvenioPanel* Panel() const { return mCsc; }
    TXGenotipagemPlantioColeta& Work() const { return *mWork; }
    bool Loaded() const { return mLoaded; }

    bool CanClose() override;

protected:
    void SessionReady() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Load();
    void OperationChanged();
    void ChooseFile();
    void ConfirmClick();
    void RunEnded(const TXChainResult& result);

    TFCulturaSafraConvenioPanel* mCsc = nullptr;
    QLineEdit* mProjeto = nullptr;
    QLineEdit* mSequencia = nullptr;
    QComboBox* mInfo = nullptr;
    QComboBox* mOperacao = nullptr;
    QComboBox* mLote = nullptr;
    QLineEdit* mFile = nullptr;
    QPushButton* mBFile = nullptr;
    QPushButton* mConfirm = nullptr;
    QPushButton* mClose = nullptr;
    QLabel* mProgress = nullptr;
    std::string mFileName;
    bool mLoaded = false;
    // Uses the session: a member, so it dies before the session of the frame base.
    std::unique_ptr<TXGenotipagemPlantioColeta> mWork;
};
