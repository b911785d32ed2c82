#include "screens/registry/UFCulturaSafraConvenioPanel.h"

#include "frames/UXFrameParams.h"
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

void TFCulturaSafraConvenioPanel::ShowCallerProject(TFXFrame& frame) {
    ShowCrop(static_cast<int>(ParamInt(frame, "id_cultura")));
    ShowSeason(static_cast<int>(ParamInt(frame, "id_safra")));
    ShowAgreement(static_cast<int>(ParamInt(frame, "id_convenio")));
}

std::string TFCulturaSafraConvenioPanel::AgreementNameText() const {
    return LevelText(mAgreementLevel);
}
