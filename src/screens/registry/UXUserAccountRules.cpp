/*
 * Implements the shared account rules as static functions; their only state is the fallback schema
 * that Schema builds once.
 */
#include "screens/registry/UXUserAccountRules.h"

#include "shell/UFMain.h"
#include "shell/UXAppUser.h"
#include "shell/UXUserRights.h"
#include "sql/UTBStruct_App.h"
#include "sql/UXDBDataBaseStructure.h"

TXDBDataBaseStructure* TXUserAccountRules::Schema() {
    if (TXDBDataBaseStructure* main = AppDatabaseStructure())
        return main;
    static TXDBDataBaseStructure* program = [] {
        auto* s = new TXDBDataBaseStructure;
        SetupAppStructure(*s);
        return s;
    }();
    return program;
}

bool TXUserAccountRules::IsUserCode(std::string_view code) {
    // ASCII ranges are tested directly, so "joao_1" passes, while "1joao" and "joão" fail.
    if (code.empty() || (code.front() >= '0' && code.front() <= '9'))
        return false;
    for (const char c : code) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

TXUserAccountGate TXUserAccountRules::Gate(bool hasAdmRight, bool programUser, bool active) {
    TXUserAccountGate g;
    // Code and password need the right and an active flag; groups need the right and a program
    // account; crops and agreements need only the right.
    g.CodeAndPassword = hasAdmRight && active;
    g.Groups = hasAdmRight && programUser;
    g.Crops = hasAdmRight;
    g.Agreements = hasAdmRight;
    return g;
}

bool TXUserAccountRules::OperatorIsAdministrator() {
    return UserRights().HasRight(kRightsName, "ADM");
}

bool TXUserAccountRules::FollowOwnAccount(TXAppUser& user, int64_t id, const std::string& code,
                                          const std::string& password) {
    // With no logged user, or another account, the session is left unchanged.
    if (!user.Logged() || user.Id() != id)
        return false;
    user.SetLoginCode(code);
    user.SetPassword(password);
    return true;
}
