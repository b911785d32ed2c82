/*
 * Keeps the control-well list a project takes from its chosen template and reruns the Chipper
 * check whenever the template or collection type changes, and once more before saving. Wells()
 * turns the current rows back into template form, so ChipperTemplateCheck can judge the list as it
 * stands.
 */
#include "genotyping/UXGenotipagemControls.h"

#include "foundation/UXText.h"

std::vector<TXControlWell> TXGenotipagemControls::Wells() const {
    std::vector<TXControlWell> out;
    for (const TXProjectControl& r : Rows)
        out.push_back({r.Poco, r.InfoControle});
    return out;
}

std::string TXGenotipagemControls::TemplateChosen(int64_t idGabarito, const std::vector<TXControlWell>& wells,
                                                  const std::string& tipoColeta) {
    // Choosing the same template again leaves the edited rows (IdControle, NomeLivre) untouched.
    if (idGabarito == IdGabaritoLast)
        return {};
    // Checked before anything is replaced: a refused template costs nothing.
    if (tipoColeta == "C") {
        std::string message = ChipperTemplateCheck(wells);
        if (!message.empty())
            return message;
    }
    Rows.clear();
    // New rows have no registered control and an empty free name, so RecordCheck refuses them
    // until each one is filled in.
    for (const TXControlWell& w : wells)
        Rows.push_back({w.Poco, w.InfoControle, std::nullopt, {}});
    IdGabaritoLast = idGabarito;
    return {};
}

std::string TXGenotipagemControls::TipoColetaChosen(const std::string& tipoColeta) const {
    return tipoColeta == "C" ? ChipperTemplateCheck(Wells()) : std::string();
}

std::string TXGenotipagemControls::RecordCheck(const TXGenotipagemState& state) const {
    // The Chipper check is repeated only while PlacaGerada is 0; after that the list is not
    // checked against it again.
    if (state.TipoColeta == "C" && state.PlacaGerada == 0) {
        std::string message = ChipperTemplateCheck(Wells());
        if (!message.empty())
            return message;
    }
    if (!GenotipagemControlPanelVisible(state))
        return {};
    for (const TXProjectControl& r : Rows) {
        if (!r.IdControle && Trim(r.NomeLivre).empty())
            return "Deve-se identificar as amostras dos po\xe7os de controle.";
    }
    return {};
}
