#include "screens/registry/UFCulturaSafraConvenioPanel.h"

#include "screens/registry/UXRegistryUser.h"
#include "shell/UAppUser.h"

TFCulturaSafraConvenioPanel::TFCulturaSafraConvenioPanel(QWidget* container)
    : TFCulturaSafraPanel(container) {
    mAgreementLevel = AddLevel("Convênio", {"convenionome", "select nome from convenio where id=:id", "nome",
                                            [] { return RegistryUser().AgreementId(); },
                                            [] { return RegistryUser().AgreementName(); }});
    ShowAgreement(RegistryUser().AgreementId());
}

void TFCulturaSafraConvenioPanel::ShowAgreement(int id) {
    ShowLevel(mAgreementLevel, id);
}

std::string TFCulturaSafraConvenioPanel::AgreementNameText() const {
    return LevelText(mAgreementLevel);
}
