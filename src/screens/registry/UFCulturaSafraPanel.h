#pragma once
// Crop panel with the season code.

#include "screens/registry/UFCulturaPanel.h"

class TFCulturaSafraPanel : public TFCulturaPanel {
    Q_OBJECT
public:
    explicit TFCulturaSafraPanel(QWidget* container);

    void ShowSeason(int id);
    std::string SeasonCodeText() const;

private:
    int mSeasonLevel;
};
