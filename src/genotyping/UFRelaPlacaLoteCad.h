#pragma once
// The plates of one laboratory batch, in one of two modes: " Lote x Placa " adds and removes plates
// by their code (a bar-code scanner types the code and Enter, so with "Inc. Automática" each Enter
// adds the plate), " Exportar Lote " writes the batch's files for the laboratory.

#include "frames/UFXFrameSession.h"
#include "genotyping/UXRelaPlacaLote.h"

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TFRelaPlacaLoteCad : public TFXFrameSession {
    Q_OBJECT
public:
    explicit TFRelaPlacaLoteCad(QWidget* container);
    ~TFRelaPlacaLoteCad() override;

    // ---- components
    QLabel* LLote = nullptr;
    QTableWidget* Grid = nullptr;
    QLabel* LRegistros = nullptr;
    QWidget* PEdit = nullptr;
    QLineEdit* EPlaca = nullptr;
    QPushButton* BIncluir = nullptr;
    QPushButton* BExcluir = nullptr;
    QCheckBox* CBAutomatica = nullptr;
    QWidget* PExport = nullptr;
    QLineEdit* EArquivo = nullptr;
    QPushButton* BArquivo = nullptr;
    QComboBox* CBTipo = nullptr;
    QPushButton* BExportar = nullptr;

    bool ExportMode() const { return mExport; }
    TXRelaPlacaLote& Plates() { return mPlates; }
    // The plates listed, in order.
    int PlateCount() const;
    std::string PlateAt(int row) const;

    bool CanClose() override;

protected:
    void SessionReady() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;
    void SessionSQLError(const std::string& id, const std::string& error) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Load();
    void Loaded();
    void AddRow(const std::string& lote, const std::string& placa);
    void UpdateCount();
    void OperationEnded(TXRelaPlacaLote::TOperation op, const std::string& code, bool done);
    void AutoInclude();
    void Include();
    void Exclude();
    void ChooseFile();
    void Export();

    std::string mNomeLote;
    int64_t mStatus = 0;
    bool mExport = false;
    bool mExporting = false;
    bool mLoaded = false;
    // Declared after the base's session, so it goes first.
    TXRelaPlacaLote mPlates;
};
