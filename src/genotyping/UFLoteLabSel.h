#pragma once
// "Lotes para Laboratório" of one project: the batches, their registration, and the two screens of a
// batch's plates ("Lote x Placa" to add and remove them, "Relatórios" for the laboratory's files).

#include "frames/UFXSel.h"

class QLineEdit;
class QPushButton;

class TFLoteLabSel : public TFXSel {
    Q_OBJECT
public:
    explicit TFLoteLabSel(QWidget* container);
    ~TFLoteLabSel() override;

    QLineEdit* EProjeto = nullptr;
    QLineEdit* ESequencia = nullptr;
    QLineEdit* ETipoColeta = nullptr;
    QPushButton* BLotePlaca = nullptr;
    QPushButton* BRelatorios = nullptr;

    // Shows the two batch buttons for the selected row.
    void UpdateBatchButtons();
    void CalledClosed(TFXFrame* called) override;

protected:
    void BSearchClick() override;
    void SessionReady() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;

private:
    void OpenPlates(bool exportMode);

    QPointer<TFXFrame> mPlates;
};
