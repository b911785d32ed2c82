#pragma once
// "Genotipagem / Projeto": the projects of one crop, season and agreement, their registration and the
// work buttons that open each project's work screens (a button whose screen is not built stays hidden).

#include "frames/UFXSel.h"
#include "genotyping/UXGenotipagemButtons.h"

#include <map>
#include <vector>

class QPushButton;
class TFCulturaSafraConvenioCombo;

class TFGenotipagemSel : public TFXSel {
    Q_OBJECT
public:
    explicit TFGenotipagemSel(QWidget* container);
    ~TFGenotipagemSel() override;

    TFCulturaSafraConvenioCombo* Combo() const { return mCombo; }
    // The work buttons in order: "Tratamento/Lote", "Placa / Poço", "Plantio/Coleta", "Laboratório",
    // "Relatórios".
    const std::vector<QPushButton*>& WorkButtons() const { return mWork; }
    // The selected project (none without a current row).
    bool CurrentRow(TXGenotipagemRow& row) const;
    // Sets the work buttons from the rights and the selected row.
    void UpdateWorkButtons();

    void CalledClosed(TFXFrame* called) override;

protected:
    void BSearchClick() override;
    void SessionSelect(const std::string& id, TXSQL& sql) override;

private:
    void WorkClick(size_t index);
    void TakeFindParams();
    TXGenotipagemButtons Rules() const;

    TFCulturaSafraConvenioCombo* mCombo;
    std::vector<QPushButton*> mWork;
    std::map<const TFXFrame*, std::string> mOpened; // work screens opened here, by class
    bool mFindPending = false;                      // opened from the locate screen: search once chosen
};
