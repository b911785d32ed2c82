#pragma once
// "Lotes para Laboratório": one batch of a project (name, sending date, the person responsible) and
// the step that closes it for sending ("Finalizar Lote para Envio"); the status itself is written only
// by that step and by the plates of the batch.

#include "frames/UFXCad.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class TXCallEdit;
class TXDateEdit;

class TFLoteLabCad : public TFXCad {
    Q_OBJECT
public:
    explicit TFLoteLabCad(QWidget* container);

    QLabel* LId = nullptr;
    QLineEdit* ENome = nullptr;
    TXDateEdit* EEnvio = nullptr;
    TXCallEdit* EResponsavel = nullptr;
    QLabel* LResponsavel = nullptr;
    QCheckBox* CBFinalizar = nullptr;

    bool Validate() override;

protected:
    void LoadRecords() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;

private:
    void EditExit(QWidget* e, bool& valid);
    void WriteStatus();
    void ApplyState();
    int64_t Int(const char* field);
};
