#pragma once
// "Relatórios" of one genotyping project: the project's panel, the file, the group and report, the
// planting lot, and "Gerar", which writes the chosen report as a CSV file.

#include "frames/UFXFrameSession.h"
#include "genotyping/reports/UXGenotipagemRel.h"

#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class TFCulturaSafraConvenioPanel;

class TFGenotipagemRel : public TFXFrameSession {
    Q_OBJECT
public:
    explicit TFGenotipagemRel(QWidget* container);
    ~TFGenotipagemRel() override;

    // ---- components
    QLineEdit* ECodigo = nullptr;
    QLineEdit* ETipoColeta = nullptr;
    QLineEdit* ESequencia = nullptr;
    QLineEdit* ETotalPlaca = nullptr;
    QLineEdit* EArquivo = nullptr;
    QPushButton* BArquivo = nullptr;
    QComboBox* CBGrupo = nullptr;
    QComboBox* CBRelatorio = nullptr;
    QComboBox* CBLote = nullptr;
    QPushButton* BGerar = nullptr;
    QPushButton* BFechar = nullptr;

    bool Loaded() const { return mLoaded; }
    bool Chipper() const { return mTipoColeta == "C"; }
    const TXGenotipagemRel& Reports() const { return mRel; }
    // The report chosen in the two lists; null when none.
    const TXRelReport* ChosenReport() const;

    bool CanClose() override;

protected:
    void SessionReady() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;
    void SessionSQLError(const std::string& id, const std::string& error) override;

private:
    void LoadProject();
    void FirstLoadDone();
    void GroupChanged(int index);
    void FillReports();
    void ChooseFile();
    void Generate();
    void SetWait(int line, const std::string& text);

    TFCulturaSafraConvenioPanel* mCsc = nullptr;
    int64_t mId = 0;
    std::string mCodigo;
    std::string mTipoColeta;
    int mGroup = 0; // the group shown, restored when group 5 is refused
    bool mRequested = false;
    bool mLoaded = false;
    // Declared after the base's session, so it goes first.
    TXGenotipagemRel mRel;
};
