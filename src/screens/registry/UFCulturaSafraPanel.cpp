#include "screens/registry/UFCulturaSafraPanel.h"

#include "screens/registry/UXRegistryUser.h"
#include "shell/UAppUser.h"

TFCulturaSafraPanel::TFCulturaSafraPanel(QWidget* container) : TFCulturaPanel(container) {
    mSeasonLevel = AddLevel("Safra", {"safracodigo", "select codigo from safra where id=:id", "codigo",
                                      [] { return RegistryUser().SeasonId(); },
                                      [] { return RegistryUser().SeasonCode(); }});
    ShowSeason(RegistryUser().SeasonId());
}

void TFCulturaSafraPanel::ShowSeason(int id) {
    ShowLevel(mSeasonLevel, id);
}

std::string TFCulturaSafraPanel::SeasonCodeText() const {
    return LevelText(mSeasonLevel);
}
