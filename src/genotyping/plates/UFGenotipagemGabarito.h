#pragma once
// "Gabarito": a project's collection plates. It generates them from the project's template (placing a
// Manual project's treatments in the wells), deletes them while nothing depends on them, and writes
// their maps as an HTML page, a PDF file or a print; the generated plates are shown one at a time.

#include "frames/UFXFrameSession.h"
#include "genotyping/plates/UTPrintGabarito.h"
#include "genotyping/plates/UXGenotipagemGabarito.h"

#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TFCulturaSafraConvenioPanel;
class TXPlateView;
class TXPrintDoc;
class TXProjectChain;
struct TXChainResult;

class TFGenotipagemGabarito : public TFXFrameSession {
    Q_OBJECT
public:
    explicit TFGenotipagemGabarito(QWidget* container);
    ~TFGenotipagemGabarito() override;

    // ---- what tests reach
    QWidget* Control(const std::string& field) const; // by field name ("projeto_codigo", ...)
    QRadioButton* Operacao(int index) const;
    QRadioButton* PrintRep(int index) const;
    QLineEdit* EHtmFile() const { return mHtmFile; }
    QPushButton* BConfirma() const { return mConfirm; }
    QPushButton* BHtml() const { return mBHtml; }
    QPushButton* BSalvarPdf() const { return mBPdf; }
    QPushButton* BImprimir() const { return mBPrint; }
    QComboBox* CBPlaca() const { return mPlacaChooser; }
    TXPlateView* PlateView() const { return mView; }
    TXProjectChain* Chain() const { return mChain.get(); }
    const gabarito::TXGenotipagemGabarito& Work() const { return mWork; }
    const std::vector<gabarito::TPlacaMapa>& Placas() const { return mPlacas; }
    bool Loaded() const { return mLoaded; }
    int OperacaoAtual() const;

    void ConfirmClick();
    void HtmlClick();
    void PdfClick();
    void PrintClick();
    bool CanClose() override;

protected:
    void SessionReady() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;
    void SessionSQLError(const std::string& id, const std::string& error) override;

private:
    void Build();
    void ShowValues();
    void FirstLoadDone();
    void OperationChanged();
    void LoadPlates();
    void ShowPlate(int index);
    void StartChain(bool gerar);
    void ChainEnded(const TXChainResult& result);
    void Export();
    // The maps as "expo.gabarito" reads them; nothing when the read failed (the wait told why).
    std::optional<gabarito::TPrintGabarito> ReadMaps();
    std::unique_ptr<TXPrintDoc> Document();
    bool MapsAllowed();
    int64_t Count(const std::string& id, const std::string& sql, const std::string& column,
                  const std::function<void(TXSQL&)>& params);
    void SetWait(int line, const std::string& text);

    TFCulturaSafraConvenioPanel* mCsc = nullptr;
    QLineEdit* mCodigo = nullptr;
    QLineEdit* mSeq = nullptr;
    QComboBox* mTipo = nullptr;
    QLineEdit* mTotal = nullptr;
    QButtonGroup* mOperacao = nullptr;
    QButtonGroup* mPrintRep = nullptr;
    QLineEdit* mHtmFile = nullptr;
    QPushButton* mConfirm = nullptr;
    QPushButton* mBHtml = nullptr;
    QPushButton* mBPdf = nullptr;
    QPushButton* mBPrint = nullptr;
    QComboBox* mPlacaChooser = nullptr;
    TXPlateView* mView = nullptr;
    std::vector<gabarito::TPlacaMapa> mPlacas;
    bool mLoaded = false;
    bool mRequested = false;

    // The work, then the chain that runs it: both die before the frame's session.
    gabarito::TXGenotipagemGabarito mWork;
    std::unique_ptr<TXProjectChain> mChain;
};
