#pragma once
// Checks of a genotyping project's registration that need no window: the project code and the Chipper
// template check. Texts are Windows-1252.

#include <string>
#include <vector>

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
