#pragma once
// "API Log - Comunicação": the calls to the production servers, by project, only to look at.

#include "frames/UFXSel.h"

class QLabel;

class TFAPILogSel : public TFXSel {
    Q_OBJECT
public:
    explicit TFAPILogSel(QWidget* container);

    QLabel* LRegistros = nullptr;

protected:
    void BSearchClick() override;
    bool HasScreenRight(const char* code) const override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;
};
