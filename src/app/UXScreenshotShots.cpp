#include "app/UXScreenshotShots.h"

// scripts/screenshots fills the database from scripts/screenshots.sql before this tour (record 1 of
// each table exists).
const std::vector<TXScreenShot>& ScreenShots() {
    static const std::vector<TXScreenShot> shots = {
        {"defaults.png", "TFDefaultsSelect", kOpen, nullptr},
        {"cultura-sel.png", "TFCulturaSel", kOpen, nullptr},
        {"cultura-insert.png", "TFCulturaCad", 1, nullptr},
        {"cultura-update.png", "TFCulturaCad", 2, "id=1"},
        {"cultura-consult.png", "TFCulturaCad", 3, "id=1"},
        {"cultura-delete.png", "TFCulturaCad", 4, "id=1"},
        {"municipio-sel.png", "TFMunicipioSel", kOpen, nullptr},
        {"municipio-update.png", "TFMunicipioCad", 2, "id=1"},
        {"localplantio-sel.png", "TFLocalPlantioSel", kOpen, nullptr},
        {"grupo-sel.png", "TFGrUsuarioSel", kOpen, nullptr},
        {"grupo-rights.png", "TFGrUsuarioCad", 2, "id=1"},
        {"modgabarito-sel.png", "TFModGabaritoSel", kOpen, nullptr},
        {"modgabarito-update.png", "TFModGabaritoCad", 2, "id=1;id_cultura=1"},
        {"genotipagem-insert.png", "TFGenotipagemCad", 1, "id_cultura=1;id_safra=1;id_convenio=1"},
        {"genotipagem-sel.png", "TFGenotipagemSel", kOpen, nullptr},
        {"lotelab-sel.png", "TFLoteLabSel", kOpen,
         "id_genotipagem=2;projeto_codigo=SJ26LAB;sequencia_inicial=1;tipo_coleta=Relacional"},
        {"lotelab-placas.png", "TFRelaPlacaLoteCad", kOpen,
         "id_genotipagem=2;id_lote_lab=1;nome_lote=LOTE 01;status=1;exportar=N"},
        {"lotelab-exportar.png", "TFRelaPlacaLoteCad", kOpen,
         "id_genotipagem=2;id_lote_lab=2;nome_lote=LOTE 02;status=2;exportar=S;projeto_codigo=SJ26LAB"},
    };
    return shots;
}
