#pragma once
// The work buttons of the project list: which are shown, enabled and how they read for the selected
// project, which screen each opens and with what. The list screen only applies the result, so the
// rules are reached without a window. Texts are Windows-1252.

#include "foundation/UXVariant.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// The selected project row and the chooser's crop, season and agreement.
struct TXGenotipagemRow {
    int64_t Id = 0;
    std::string ProjetoCodigo;
    int64_t SequenciaInicial = 0;
    std::string TipoColeta;
    int64_t Status = 0;
    int64_t IdCultura = 0;
    int64_t IdSafra = 0;
    int64_t IdConvenio = 0;
};

struct TXWorkButton {
    std::string Name; // "Tratamento/Lote", "Placa / Poço", "Plantio/Coleta", "Laboratório", "Relatórios"
    std::string Caption; // "Chipper" for the planting button of a Chipper project
    std::string Right;   // right code on "LGENOTIPAGEM"; empty: every user
    bool Visible = false;
    bool Enabled = false;
    std::string FrameClass; // the screen the button opens for the row
    std::vector<std::pair<std::string, TXVariant>> Params;
};

class TXGenotipagemButtons {
public:
    static constexpr const char* kScreen = "LGENOTIPAGEM";

    // The user's right codes on the project list.
    std::function<bool(const std::string& code)> HasRight;
    // Whether a screen class is built; a button whose screen is missing stays hidden.
    std::function<bool(const std::string& frameClass)> ClassExists;

    // The five buttons in order for the selected row (none: every shown button enabled, so a click can
    // say that a project must be chosen).
    std::vector<TXWorkButton> Buttons(const TXGenotipagemRow* row) const;
    // The message a click gets instead of opening its screen, empty when it opens.
    static std::string ClickRefusal(const TXWorkButton& button, const TXGenotipagemRow* row);
};
