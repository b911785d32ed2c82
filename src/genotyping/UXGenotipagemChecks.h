#pragma once
// Checks of a genotyping project's registration that need no window: the project code, the control
// wells a template gives, the Chipper template check and the duplicate project code of the save.
// Texts are Windows-1252.

#include "genotyping/UXProjectChain.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TXSQL;

// A control well of a project as the template gives it.
struct TXControlWell {
    std::string Poco;
    std::string InfoControle;
};

// Removes every space from code and checks what is left: required ("Informe o valor para o campo
// Código do Projeto"), only letters A-Z/a-z, digits, "-", "." and "/", and "_" anywhere but first.
// Returns the message for the user, empty when the code is valid.
std::string CheckProjectCode(std::string& code);

// A Chipper project's control wells must be in column 12 and hold distinct integer references to
// control pans. Returns the one message listing every finding, empty when the wells pass.
std::string ChipperTemplateCheck(const std::vector<TXControlWell>& wells);

// The template's control wells that name a control (kind "C" with a text), in collection order;
// parameters :id_gabarito and :amostra ("C").
extern const char* const kSQLTemplateControls;
std::vector<TXControlWell> TemplateControls(TXSQL& rows);

// The save's duplicate code check ("PASSO2.SQL", parameters :codigo and :id): other projects of any
// crop, season or agreement with the same code.
extern const char* const kSQLProjectCodeDuplicates;
// Its rows decide: none goes on; for a Chipper project (tipoColeta "C") a Chipper project among them
// refuses the save; otherwise the user is asked "Confirma Gravação?" and "no" declines.
TXProjectChain::TRowsProc ProjectCodeDuplicateRule(const std::string& tipoColeta);

// The locate screen's access check ("find_prj.", parameters :id_convenio, :id_cultura, :id_pessoa):
// whether the logged-in person works on the project's crop and agreement.
extern const char* const kSQLLocateAccess;
// Empty when the rows grant access, else the message for the user.
std::string LocateAccessRefusal(TXSQL& rows);

// What the registration knows when it decides which fields take the focus and how they are checked.
struct TXGenotipagemState {
    bool Inserting = false;
    int64_t Status = 0;
    int64_t PlacaGerada = 0;        // plates already generated
    std::string TipoColeta;         // "M", "R", "C"
    bool ControleCadastrado = true; // the control panel's choice: "Cadastrado" or "Edição Livre"
};

// Whether a field (lower-case name) takes the focus.
bool GenotipagemCanEnter(const TXGenotipagemState& state, const std::string& field);
// The control panel is shown when inserting and otherwise while the status is at most 1.
bool GenotipagemControlPanelVisible(const TXGenotipagemState& state);

// Leaving the project code: inserting, or changing while the status is below 2, the code is checked
// (CheckProjectCode); from status 2 on a changed code is put back to stored with its message.
std::string CheckProjectCodeField(const TXGenotipagemState& state, std::string& code,
                                  const std::string& stored);
// Empty (none) counts as not positive: the plate ids are computed from it.
std::string CheckSequenciaInicial(const std::optional<double>& value);
// Empty counts as 0.
std::string CheckDigitoPlaca(const std::optional<int64_t>& value);
std::string CheckTotalPlaca(const std::optional<int64_t>& value, int64_t placaGerada);
// Dates as day numbers; a result date before the sending date is refused.
std::string CheckDataResultado(const std::optional<double>& envio, const std::optional<double>& resultado);
// A Chipper project cannot take the individual sample (0).
std::string CheckTipoAmostra(const std::string& tipoColeta, int64_t tipoAmostra);
