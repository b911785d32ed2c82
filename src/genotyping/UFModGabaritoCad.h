#pragma once
// "Modelo de Gabarito": the registration of a plate template model. Wells are never typed: the user
// makes an empty model file ("Modelo MDB"), fills it outside, and loads it ("Carregar Modelo"); the
// file is kept with the model and can be exported again ("Exportar Modelo"). "Desenhar Modelo" draws
// the wells on the plate instead and loads the file it makes the same way. A model a project uses
// keeps its wells and its name.

#include "frames/UFXCad.h"
#include "genotyping/UXModGabarito.h"

#include <QPointer>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTemporaryDir;
class TFModGabaritoDesign;
class TFCulturaPanel;
class TXGridDE;
class TXPlateView;

class TFModGabaritoCad : public TFXCad {
    Q_OBJECT
public:
    explicit TFModGabaritoCad(QWidget* container);
    ~TFModGabaritoCad() override;

    QLineEdit* ENome() const { return mNome; }
    TXGridDE* GridItem() const { return mGrid; }
    TXDataEntry* DEItem() const { return mItem; }
    TXDataEntry* DEMdb() const { return mMdb; }
    QPushButton* BModeloMDB() const { return mBModelo; }
    QPushButton* BConfigMDB() const { return mBConfig; }
    QPushButton* BExportar() const { return mBExportar; }
    QPushButton* BCarregar() const { return mBCarregar; }
    QPushButton* BDesenhar() const { return mBDesenhar; }
    QLabel* HelpText() const { return mHelp; }
    TFCulturaPanel* CropPanel() const { return mCultura; }
    TXPlateView* PlateView() const { return mView; }
    bool HelpShown() const;
    // A project uses the model: its wells and name stay as they are.
    bool InUse() const { return mInUse; }
    // The model file screen opened by "Modelo MDB" or "Carregar Modelo" while it is open.
    TFXFrame* FileScreen() const { return mFileScreen; }
    // The designer opened by "Desenhar Modelo" while it is open.
    TFModGabaritoDesign* Designer() const;

    bool Validate() override;
    void Confirm() override;
    void CalledClosed(TFXFrame* called) override;
    void SetCadOp(int op) override;

protected:
    void LoadRecords() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;

private:
    enum TFileOp { foNone, foCreate, foLoad };
    void OpenFileScreen(TFileOp op);
    void CreateFile(const std::string& fileName);
    bool LoadFile(const std::string& fileName);
    void OpenDesigner();
    void NameDesignFile();
    void ExportFile();
    void ToggleHelp();
    // The model as the records hold it (for export) and the records from a loaded model.
    TXModGabarito FromRecords() const;
    void ToRecords(const TXModGabarito& model);
    void ApplyInUse();
    void RefreshPlateView();
    void SetWaitText(const std::string& stage);

    TFCulturaPanel* mCultura;
    QLineEdit* mNome;
    TXGridDE* mGrid;
    TXDataEntry* mItem;
    TXDataEntry* mMdb;
    QStackedWidget* mGridStack;
    TXPlateView* mView;
    QLabel* mHelp;
    QPushButton* mBModelo;
    QPushButton* mBConfig;
    QPushButton* mBExportar;
    QPushButton* mBCarregar;
    QPushButton* mBDesenhar;
    QPointer<TFXFrame> mFileScreen;
    QPointer<TFXFrame> mDesigner;
    std::unique_ptr<QTemporaryDir> mDesignFolder; // where the designer writes its model file
    TFileOp mFileOp = foNone;
    bool mInUse = false;
};
