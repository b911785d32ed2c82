#include "app/UXScreenshotShots.h"

// scripts/screenshots fills the database with a few rows of each table before this tour (record 1
// of each exists). A selection screen is shot after "Procurar" has filled its list.
const std::vector<TXScreenShot>& ScreenShots() {
    static const std::vector<TXScreenShot> shots = {
        {"cultura-sel.png", "TFCulturaSel", kSelection, nullptr},
        {"cultura-insert.png", "TFCulturaCad", 1, nullptr},
        {"cultura-update.png", "TFCulturaCad", 2, "1"},
        {"cultura-consult.png", "TFCulturaCad", 3, "1"},
        {"cultura-delete.png", "TFCulturaCad", 4, "1"},
    };
    return shots;
}
