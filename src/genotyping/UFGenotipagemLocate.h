#pragma once
// "Projeto Genotipagem - Localizar": projects found by code across every crop, season and agreement;
// "Projeto Genotipagem" opens the project list at the chosen project when the user works on its crop
// and agreement.

#include "frames/UFXSel.h"

class QLabel;
class QPushButton;

class TFGenotipagemLocate : public TFXSel {
    Q_OBJECT
public:
    explicit TFGenotipagemLocate(QWidget* container);

    QPushButton* BProjeto() const { return mBProjeto; }
    QLabel* LRegistros() const { return mRegistros; }
    // The project list the button opened last (none yet).
    TFXFrame* OpenedList() const { return mOpened; }

protected:
    void BSearchClick() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;

private:
    void OpenProject();

    QPushButton* mBProjeto;
    QLabel* mRegistros;
    QPointer<TFXFrame> mOpened;
};
