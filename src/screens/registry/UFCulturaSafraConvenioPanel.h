#pragma once
// Crop and season panel with the agreement name.

#include "screens/registry/UFCulturaSafraPanel.h"

class TFCulturaSafraConvenioPanel : public TFCulturaSafraPanel {
    Q_OBJECT
public:
    explicit TFCulturaSafraConvenioPanel(QWidget* container);

    void ShowAgreement(int id);
    std::string AgreementNameText() const;

private:
    int mAgreementLevel;
};
