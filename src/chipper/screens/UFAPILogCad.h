#pragma once
// "API Log - Comunicação": one call to a production server, only to look at: the project, the server,
// the operation, the address or file, and what was sent and received.

#include "frames/UFXCad.h"

class QPlainTextEdit;
class QTabWidget;
class TFCulturaSafraConvenioPanel;

class TFAPILogCad : public TFXCad {
    Q_OBJECT
public:
    explicit TFAPILogCad(QWidget* container);

    QLabel* LOperation = nullptr;
    TFCulturaSafraConvenioPanel* Panel = nullptr;
    QTabWidget* PC = nullptr;
    QPlainTextEdit* MEnvio = nullptr;
    QPlainTextEdit* MRetorno = nullptr;

protected:
    void LoadRecords() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;

private:
    QLabel* AddLabel(const QString& caption, const std::string& field);
    void ShowRecord();
};
