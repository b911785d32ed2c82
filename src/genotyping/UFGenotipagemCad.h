#pragma once
// "Genotipagem": the registration of a genotyping project with its genes and the samples of its
// template's control wells. The save runs under the project semaphore: the stored status is read again,
// a duplicate project code is explained (and refused for Chipper projects), and only then the
// registration's own save runs; every way out of it releases the project and gives the screen back.

#include "frames/UFXCad.h"
#include "genotyping/UXGenotipagemChecks.h"
#include "genotyping/UXGenotipagemControls.h"

#include <QPointer>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TFCulturaSafraConvenioPanel;
class TXGridDE;
class TXProjectChain;

class TFGenotipagemCad : public TFXCad {
    Q_OBJECT
public:
    explicit TFGenotipagemCad(QWidget* container);
    ~TFGenotipagemCad() override;

    // ---- what tests and the project list reach
    QWidget* Control(const std::string& field) const; // by field name ("projeto_codigo", ...)
    TXDataEntry* DEGene() const { return mGene; }
    TXDataEntry* DEControle() const { return mCtl; }
    TXGridDE* GridGene() const { return mGridGene; }
    TXGridDE* GridControle() const { return mGridCtl; }
    QPushButton* BGeneAdd() const { return mBGeneAdd; }
    QPushButton* BGeneDel() const { return mBGeneDel; }
    QLabel* LGeneTotal() const { return mGeneTotal; }
    QWidget* ControlPanel() const { return mCtlPanel; }
    QRadioButton* RCadastrado() const { return mRCadastrado; }
    QRadioButton* RLivre() const { return mRLivre; }
    QTabWidget* Tabs() const { return mTabs; }
    TFCulturaSafraConvenioPanel* Panel() const { return mCsc; }
    TXProjectChain* Chain() const { return mChain.get(); }
    bool ChecksPassed() const { return mChecksPassed; }
    int64_t PlacaGerada() const { return mPlacaGerada; }
    const TXGenotipagemControls& Controls() const { return mControls; }
    TXGenotipagemState State() const;

    bool Validate() override;
    void Save(bool valid) override;
    void Confirm() override;
    void CallCreated(TFXFrame* called, const std::string& id) override;

protected:
    void LoadRecords() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;
    void SaveDone(bool ok, const std::string& error) override;

private:
    void Build();
    void EditEnter(QWidget* e, bool& canFocus);
    void EditExit(QWidget* e, bool& valid);
    bool Lookup(QWidget* e, const std::string& field);
    bool TemplateChosen(QWidget* e);
    std::vector<TXControlWell> ReadTemplateControls(int64_t idGabarito);
    void ControlsFromTemplate(int64_t idGabarito);
    void ControlsFromEntry();
    void ControlsToEntry();
    void ControlChoice(bool cadastrado);
    void ControlRowChanged();
    void GenesReturned();
    void RefreshGeneTotal();
    void StartSave();
    void ChainEnded();
    std::string Field(const QWidget* e) const;
    TXVariant Value(const std::string& field) const;
    std::string Text(const std::string& field) const;

    TXDataEntry* mGene = nullptr;
    TXDataEntry* mCtl = nullptr;
    QTabWidget* mTabs = nullptr;
    QComboBox* mTipoColeta = nullptr;
    QComboBox* mTipoAmostra = nullptr;
    TXGridDE* mGridGene = nullptr;
    TXGridDE* mGridCtl = nullptr;
    QPushButton* mBGeneAdd = nullptr;
    QPushButton* mBGeneDel = nullptr;
    QLabel* mGeneTotal = nullptr;
    TFCulturaSafraConvenioPanel* mCsc = nullptr;
    QWidget* mCtlPanel = nullptr;
    QRadioButton* mRCadastrado = nullptr;
    QRadioButton* mRLivre = nullptr;
    QWidget* mIdControle = nullptr;
    QWidget* mNomeLivre = nullptr;
    TXGenotipagemControls mControls;
    int64_t mPlacaGerada = 0;
    int64_t mLoadedStatus = 0;
    bool mChecksPassed = false;
    bool mSetting = false; // the screen itself moves the control choice
    // A member, not a Qt child: it ends (rollback, semaphore) through the session of the base class, so
    // it must die before that session does.
    std::unique_ptr<TXProjectChain> mChain;
};
