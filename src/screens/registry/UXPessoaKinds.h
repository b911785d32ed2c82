#pragma once
// The kinds of person the person list shows: program users, other persons, planting/collection users.

#include <string>
#include <string_view>

class TXPessoaKinds {
public:
    bool Users = true;
    bool Persons = true;
    bool FieldUsers = true;

    // The ticked kinds joined with " or "; empty (everyone) when none is ticked.
    std::string Condition() const;
    // How the list shows the usuario and usuario_genot columns.
    static std::string Shown(std::string_view flag);
};
