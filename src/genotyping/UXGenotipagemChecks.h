#pragma once
// Checks of a genotyping project's registration that need no window: the project code, the control
// wells a template gives, the Chipper template check and the duplicate project code of the save.
// Texts are Windows-1252.

#include "genotyping/UXProjectChain.h"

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

// "Manual", "Relacional", "Chipper" for "M", "R", "C"; any other letter as it is.
std::string TipoColetaCaption(const std::string& letter);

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
