#pragma once
// Crop and season chooser: the seasons of the chosen crop, newest code first, preset with the user's
// current season.

#include "screens/registry/UFCulturaCombo.h"

class TFCulturaSafraCombo : public TFCulturaCombo {
    Q_OBJECT
public:
    explicit TFCulturaSafraCombo(QWidget* container);

    // -1 is the user's current season; 0 with the null entry on chooses "Todas".
    int InitialSeasonId = -1;

    TXLookUpComboBox* ESafra() const { return mESafra; }
    TXVariant SelectedSeasonId() const;
    std::string SelectedSeasonCode() const;

signals:
    void SeasonChanged();

protected:
    std::string MissingChoice() const override;
    QWidget* MissingControl() const override;
    void CropSwitched() override;

private:
    TXLookUpComboBox* mESafra;
    TXVariant mSeasonsFor = TXVariant::Null(); // the crop the season list was asked for
};
