#include "screens/registry/UFCulturaSafraCombo.h"

#include "frames/UXLookUpComboBox.h"
#include "screens/registry/UXRegistryUser.h"
#include "shell/UAppUser.h"
#include "sql/UXSQL.h"
#include "sql/UXSQLRecordList.h"

TFCulturaSafraCombo::TFCulturaSafraCombo(QWidget* container) : TFCulturaCombo(container) {
    mESafra = AddCombo("Safra", "ESafra", "safra",
                       "select id, codigo nome from safra where id_cultura=:id_cultura order by codigo desc");
    mESafra->SetDropDownNullText("Todas");
    mESafra->OnSaveParameters = [this](TXLookUpComboBox&, TXSQL& sql) {
        mSeasonsFor = SelectedCropId();
        sql.ParamInteger("id_cultura", mSeasonsFor);
    };
    connect(mESafra, &TXLookUpComboBox::ListLoaded, this, [this] {
        if (InitialSeasonId == -1)
            ChooseValue(*mESafra, RegistryUser().SeasonId());
        else if (!mESafra->DropDownNull() || InitialSeasonId != 0)
            ChooseValue(*mESafra, InitialSeasonId);
        else
            mESafra->SetValue(TXVariant::Null());
    });
    connect(mESafra, &TXLookUpComboBox::Changed, this, &TFCulturaSafraCombo::SeasonChanged);
}

void TFCulturaSafraCombo::CropSwitched() {
    // Reloading sends the select again under the same id: a reply still on its way for the crop
    // chosen before is dropped by the session.
    if (!SQLValuesEqual(SelectedCropId(), mSeasonsFor))
        mESafra->Reload();
}

TXVariant TFCulturaSafraCombo::SelectedSeasonId() const {
    return mESafra->GetValue();
}

std::string TFCulturaSafraCombo::SelectedSeasonCode() const {
    return mESafra->GetValue().IsEmptyOrNull() ? std::string() : mESafra->GetText();
}

std::string TFCulturaSafraCombo::MissingChoice() const {
    std::string message = TFCulturaCombo::MissingChoice();
    if (message.empty() && SelectedSeasonId().IsEmptyOrNull())
        message = "Selecione a safra";
    return message;
}

QWidget* TFCulturaSafraCombo::MissingControl() const {
    return TFCulturaCombo::MissingChoice().empty() ? mESafra : TFCulturaCombo::MissingControl();
}
