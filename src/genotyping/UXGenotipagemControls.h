#pragma once
// The control wells of a project in its registration: the list built from the chosen template, kept
// when a template is refused, and the checks a Chipper project puts on it whenever the template or the
// collection type changes and again before saving. Texts are Windows-1252.

#include "genotyping/UXGenotipagemChecks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TXProjectControl {
    std::string Poco;
    std::string InfoControle;
    std::optional<int64_t> IdControle; // a registered control
    std::string NomeLivre;             // or a free name
};

class TXGenotipagemControls {
public:
    std::vector<TXProjectControl> Rows;
    int64_t IdGabaritoLast = -1; // the template the list was built from

    // A template was chosen, with its control wells (TemplateControls). The template the list was built
    // from changes nothing; another one replaces the list, unless a Chipper project cannot take it: then
    // the list and the last template stay as they were and the message is returned.
    std::string TemplateChosen(int64_t idGabarito, const std::vector<TXControlWell>& wells,
                               const std::string& tipoColeta);
    // Leaving the collection type: a Chipper project's list must pass the Chipper check (a template
    // chosen while the project was Manual was never checked).
    std::string TipoColetaChosen(const std::string& tipoColeta) const;
    // Before saving: while the template can still change, a Chipper project's list passes the Chipper
    // check; while the control panel is shown, every row names a control or has a free name.
    std::string RecordCheck(const TXGenotipagemState& state) const;

    std::vector<TXControlWell> Wells() const;
};
