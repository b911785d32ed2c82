#pragma once
// Crop, season and agreement chooser: the agreements linked to the user for the chosen crop, preset
// with the user's current agreement.

#include "screens/registry/UFCulturaSafraCombo.h"

class TFCulturaSafraConvenioCombo : public TFCulturaSafraCombo {
    Q_OBJECT
public:
    explicit TFCulturaSafraConvenioCombo(QWidget* container);

    // -1 is the user's current agreement.
    int InitialAgreementId = -1;

    TXLookUpComboBox* EConvenio() const { return mEConvenio; }
    TXVariant SelectedAgreementId() const;
    std::string SelectedAgreementName() const;

signals:
    void AgreementChanged();

protected:
    std::string MissingChoice() const override;
    QWidget* MissingControl() const override;
    void CropSwitched() override;

private:
    TXLookUpComboBox* mEConvenio;
    TXVariant mAgreementsFor = TXVariant::Null();
};
