#include "screens/registry/UFCulturaSafraConvenioCombo.h"

#include "frames/UXLookUpComboBox.h"
#include "screens/registry/UXRegistryUser.h"
#include "shell/UAppUser.h"
#include "sql/UXSQL.h"
#include "sql/UXSQLRecordList.h"

TFCulturaSafraConvenioCombo::TFCulturaSafraConvenioCombo(QWidget* container)
    : TFCulturaSafraCombo(container) {
    mEConvenio = AddCombo("Convênio", "EConvenio", "convenio",
                          "select convenio.id, convenio.nome from convenio, convenioculturausuario "
                          "where convenioculturausuario.id_cultura=:id_cultura "
                          "and convenioculturausuario.id_pessoa=:id_pessoa "
                          "and convenio.id=convenioculturausuario.id_convenio order by nome");
    mEConvenio->SetDropDownNullText("Todas");
    mEConvenio->OnSaveParameters = [this](TXLookUpComboBox&, TXSQL& sql) {
        mAgreementsFor = SelectedCropId();
        sql.ParamInteger("id_cultura", mAgreementsFor);
        sql.ParamInteger("id_pessoa", RegistryUser().Id());
    };
    connect(mEConvenio, &TXLookUpComboBox::ListLoaded, this, [this] {
        ChooseValue(*mEConvenio,
                    InitialAgreementId == -1 ? RegistryUser().AgreementId() : InitialAgreementId);
    });
    connect(mEConvenio, &TXLookUpComboBox::Changed, this, &TFCulturaSafraConvenioCombo::AgreementChanged);
}

void TFCulturaSafraConvenioCombo::CropSwitched() {
    TFCulturaSafraCombo::CropSwitched();
    if (!SQLValuesEqual(SelectedCropId(), mAgreementsFor))
        mEConvenio->Reload();
}

TXVariant TFCulturaSafraConvenioCombo::SelectedAgreementId() const {
    return mEConvenio->GetValue();
}

std::string TFCulturaSafraConvenioCombo::SelectedAgreementName() const {
    return mEConvenio->GetValue().IsEmptyOrNull() ? std::string() : mEConvenio->GetText();
}

std::string TFCulturaSafraConvenioCombo::MissingChoice() const {
    std::string message = TFCulturaSafraCombo::MissingChoice();
    if (message.empty() && SelectedAgreementId().IsEmptyOrNull())
        message = "Selecione o convênio";
    return message;
}

QWidget* TFCulturaSafraConvenioCombo::MissingControl() const {
    return TFCulturaSafraCombo::MissingChoice().empty() ? mEConvenio : TFCulturaSafraCombo::MissingControl();
}
