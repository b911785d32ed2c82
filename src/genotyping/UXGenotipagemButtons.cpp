/*
 * Builds the five work buttons of the project list for the selected project row and says why a
 * click may be refused. Buttons fixes each button's names, right, enabled rule and target screen.
 * It then makes a button visible only when the user holds its right, or it needs none, and its
 * screen class exists. It fills the button's parameters from the row, by target screen.
 * ClickRefusal repeats the row and status checks at click time, so a button left enabled with no
 * row chosen still gets a message.
 */
#include "genotyping/UXGenotipagemButtons.h"

#include "foundation/UCp1252.h"
#include "genotyping/UXTipoColeta.h"

std::vector<TXWorkButton> TXGenotipagemButtons::Buttons(const TXGenotipagemRow* row) const {
    // Only TipoColeta "C" counts as a Chipper project.
    const bool chipper = row && row->TipoColeta == "C";
    // With no row, status is 0, but each enabled rule starts with !row, so every button stays
    // enabled.
    const int64_t status = row ? row->Status : 0;
    std::vector<TXWorkButton> out(5);
    out[0] = {"Tratamento/Lote", "Tratamento/Lote", "GTL", false, true, "TFGenotipagemTransf", {}};
    out[1] = {Utf8ToCp1252("Placa / Poço"),
              Utf8ToCp1252("Placa / Poço"),
              "GPP",
              false,
              true,
              "TFGenotipagemGabarito",
              {}};
    out[2] = {"Plantio/Coleta",
              chipper ? "Chipper" : "Plantio/Coleta",
              "GPC",
              false,
              !row || (row->TipoColeta != "M" && status >= 2),
              chipper ? "TFGenotipagemChipper" : "TFGenotipagemPlantioColeta",
              {}};
    out[3] = {Utf8ToCp1252("Laboratório"),
              Utf8ToCp1252("Laboratório"),
              "GLB",
              false,
              !row || status >= 5,
              "TFLoteLabSel",
              {}};
    out[4] = {
        Utf8ToCp1252("Relatórios"), Utf8ToCp1252("Relatórios"), "", false, true, "TFGenotipagemRel", {}};
    for (TXWorkButton& b : out) {
        b.Visible =
            (b.Right.empty() || (HasRight && HasRight(b.Right))) && ClassExists && ClassExists(b.FrameClass);
        // With no row, every button keeps empty Params.
        if (!row)
            continue;
        if (b.FrameClass == "TFLoteLabSel") {
            // The laboratory list gets the project's own data, with the collection type as its
            // caption.
            b.Params = {{"id_genotipagem", TXVariant::FromInt64(row->Id)},
                        {"projeto_codigo", TXVariant::FromString(row->ProjetoCodigo)},
                        {"sequencia_inicial", TXVariant::FromInt64(row->SequenciaInicial)},
                        {"tipo_coleta", TXVariant::FromString(TipoColetaCaption(row->TipoColeta))}};
        } else {
            b.Params = {{"id_safra", TXVariant::FromInt64(row->IdSafra)},
                        {"id_cultura", TXVariant::FromInt64(row->IdCultura)},
                        {"id_convenio", TXVariant::FromInt64(row->IdConvenio)},
                        {"id", TXVariant::FromInt64(row->Id)}};
            // Every screen except reports also gets the current status twice, as status_in and
            // status_out.
            if (b.FrameClass != "TFGenotipagemRel") {
                b.Params.push_back({"status_in", TXVariant::FromInt64(row->Status)});
                b.Params.push_back({"status_out", TXVariant::FromInt64(row->Status)});
            }
        }
    }
    return out;
}

std::string TXGenotipagemButtons::ClickRefusal(const TXWorkButton& button, const TXGenotipagemRow* row) {
    if (!row)
        return "Selecione um Projeto de Genotipagem.";
    if (button.FrameClass == "TFLoteLabSel" && row->Status < 5)
        return "O Projeto ainda n\xe3o tem placas coletadas.";
    return {};
}
