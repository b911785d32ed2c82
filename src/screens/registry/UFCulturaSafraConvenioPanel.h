#pragma once
// Crop and season panel with the agreement name.

#include "screens/registry/UFCulturaSafraPanel.h"

class TFXFrame;

class TFCulturaSafraConvenioPanel : public TFCulturaSafraPanel {
    Q_OBJECT
public:
    explicit TFCulturaSafraConvenioPanel(QWidget* container);

    void ShowAgreement(int id);
    // The crop, season and agreement a project screen's caller passed (id_cultura, id_safra, id_convenio).
    void ShowCallerProject(TFXFrame& frame);
    std::string AgreementNameText() const;

private:
    int mAgreementLevel;
};
