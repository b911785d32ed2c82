#pragma once
// The rules of a user account that the user registration and the password change share: what a
// login code may look like, which controls the operator may use, and keeping the running session's
// user in step when the account saved is the operator's own.

#include <cstdint>
#include <string>
#include <string_view>

class TXAppUser;
class TXDBDataBaseStructure;

// What the operator may enter on a user account.
struct TXUserAccountGate {
    bool CodeAndPassword = false;
    bool Groups = false;
    bool Crops = false;
    bool Agreements = false;
    bool operator==(const TXUserAccountGate&) const = default;
};

class TXUserAccountRules {
public:
    // The screen whose "ADM" right lets an operator set codes, passwords, groups, crops and agreements.
    static constexpr std::string_view kRightsName = "CAD_USUARIO";
    static constexpr std::string_view kInvalidCode = "usuário inválido";
    // Only the columns the registration edits: saving never writes back favourites or defaults the
    // user changed meanwhile.
    static constexpr std::string_view kSelectUsuario = "SELECT id,codigo,senha FROM usuario WHERE id=:id";

    // The schema that types the screens' checks: the main window's, else the program's own script.
    static TXDBDataBaseStructure* Schema();

    // Letters, digits and "_", not empty and not starting with a digit.
    static bool IsUserCode(std::string_view code);

    // The same for an inclusion and a change. programUser: the account is for this program (else for
    // planting/collection); active: the person's flag of that kind is "S".
    static TXUserAccountGate Gate(bool hasAdmRight, bool programUser, bool active);
    // Whether the logged-in user holds "ADM" on the user registration.
    static bool OperatorIsAdministrator();

    // After a save of account id: when it is the logged-in user's, the session takes the saved code
    // and password, so later saves keyed by the login code still find the row. True when it did.
    static bool FollowOwnAccount(TXAppUser& user, int64_t id, const std::string& code,
                                 const std::string& password);
};
