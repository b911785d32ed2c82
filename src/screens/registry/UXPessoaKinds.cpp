/*
 * Builds the person list's SQL filter from the ticked kinds and formats its yes/no flags.
 */
#include "screens/registry/UXPessoaKinds.h"

std::string TXPessoaKinds::Condition() const {
    std::string out;
    auto add = [&out](std::string_view part) {
        if (!out.empty())
            out += " or ";
        out += part;
    };
    if (Users)
        add("usuario='S'");
    if (Persons)
        add("(( (usuario='N') or (usuario is null)))");
    if (FieldUsers)
        add("(usuario_genot='S')");
    return out;
}

std::string TXPessoaKinds::Shown(std::string_view flag) {
    // Only "S" shows as "Sim"; "N", null-as-empty and anything else show blank.
    return flag == "S" ? "Sim" : "";
}
