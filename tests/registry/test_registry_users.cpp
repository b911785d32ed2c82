// Persons and user accounts: the person kinds listed, login codes, the administrator gate, password
// storage (the stored form always fits the column, on both engines) and the running user following
// a change of his own account.

#include "foundation/UXCipher.h"
#include "registry/URegistryFixture.h"
#include "screens/registry/UXPessoaKinds.h"
#include "screens/registry/UXUserAccountRules.h"
#include "screens/registry/UXUserPassword.h"
#include "shell/UAppUser.h"
#include "support/UTestMain.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Each tick adds one condition, joined by " or " in the fixed order users, persons, field, so only
// the case with no tick gives an empty condition. Shown turns "S" into "Sim" and anything else
// into empty text.
TEST(PessoaKinds, EveryCombinationOfTicks) {
    // People without user access cover both 'N' and a null usuario.
    const std::string users = "usuario='S'", persons = "(( (usuario='N') or (usuario is null)))",
                      field = "(usuario_genot='S')";
    struct Case {
        bool u, p, f;
        std::string condition;
    } cases[] = {
        {true, true, true, users + " or " + persons + " or " + field},
        {true, true, false, users + " or " + persons},
        {true, false, true, users + " or " + field},
        {false, true, true, persons + " or " + field},
        {true, false, false, users},
        {false, true, false, persons},
        {false, false, true, field},
        {false, false, false, ""},
    };
    for (const auto& c : cases) {
        TXPessoaKinds k{c.u, c.p, c.f};
        EXPECT_EQ(k.Condition(), c.condition) << c.u << c.p << c.f;
    }
    EXPECT_EQ(TXPessoaKinds::Shown("S"), "Sim");
    EXPECT_EQ(TXPessoaKinds::Shown("N"), "");
    EXPECT_EQ(TXPessoaKinds::Shown(""), "");
}

// A code starts with a letter or an underscore and continues with letters, digits or underscores.
// Empty text, a leading digit, spaces, hyphens, dots and accented letters are refused.
TEST(UserAccount, LoginCodesAreIdentifiers) {
    for (const char* ok : {"_A1", "AB_9", "A", "joao"})
        EXPECT_TRUE(TXUserAccountRules::IsUserCode(ok)) << ok;
    for (const char* bad : {"", "1AB", "A B", "A-B", "JOÃO", "A.B"})
        EXPECT_FALSE(TXUserAccountRules::IsUserCode(bad)) << bad;
}

// Read from the cases: a non-administrator opens nothing. An administrator always opens crops and
// agreements, opens groups only for a program user, and opens code and password only for an active
// account.
TEST(UserAccount, AdministratorGate) {
    struct Case {
        bool adm, programUser, active;
        TXUserAccountGate gate; // code and password, groups, crops, agreements
    } cases[] = {
        {true, true, true, {true, true, true, true}},       {true, true, false, {false, true, true, true}},
        {true, false, true, {true, false, true, true}}, // a field user gets code and password too
        {true, false, false, {false, false, true, true}},   {false, true, true, {false, false, false, false}},
        {false, false, true, {false, false, false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TXUserAccountRules::Gate(c.adm, c.programUser, c.active), c.gate)
            << c.adm << c.programUser << c.active;
}

// Thirty random passwords are made for each length from 1 to 20, from a fixed seed so a failure
// repeats. Every accepted form must fit the column, avoid the five bytes that a UTF-8 PostgreSQL
// database cannot hold, and show as the typed text again. Every refusal must say why.
TEST(UserPassword, EveryStoredFormFitsAndDecryptsBack) {
    const size_t column = TXUserPassword::ColumnSize(TXUserAccountRules::Schema());
    ASSERT_EQ(column, 34u);
    std::mt19937 random(7);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_#$%";
    // Indexed by length, so slot 0 stays unused.
    int accepted[21] = {}, tooLong[21] = {};
    for (int length = 1; length <= 20; ++length)
        for (int k = 0; k < 30; ++k) {
            std::string typed;
            for (int i = 0; i < length; ++i)
                typed += alphabet[random() % alphabet.size()];
            std::string refusal;
            const auto stored = TXUserPassword::ToStore(typed, "", column, &refusal);
            if (!stored) {
                EXPECT_FALSE(refusal.empty());
                // Only refusals for length are counted here; the comparison adds 0 or 1.
                tooLong[length] += refusal == TXUserPassword::kTooLong;
                continue;
            }
            ++accepted[length];
            EXPECT_LE(stored->size(), column) << typed;
            EXPECT_EQ(stored->find_first_of("\x81\x8D\x8F\x90\x9D"), std::string::npos) << typed;
            EXPECT_EQ(TXUserPassword::Shown(*stored), typed);
        }
    // Short ones always fit, though a few cannot be stored; long ones never fit.
    for (int length : {1, 4, 6}) {
        // At least 25 of the 30 short passwords are stored, and none of the others is refused for
        // its length.
        EXPECT_GE(accepted[length], 25) << length;
        EXPECT_EQ(tooLong[length], 0) << length;
    }
    // Length 8 sits near the limit, so only some need to be stored.
    EXPECT_GT(accepted[8], 0);
    for (int length : {11, 15, 20})
        EXPECT_EQ(tooLong[length], 30) << length;
}

// An empty entry stores an empty form. An unchanged password keeps its current form when that form
// can be read and fits. Any other entry gets a new form that fits and decrypts to the typed text,
// and a password too long for any form is refused.
TEST(UserPassword, Storage) {
    const size_t column = 34;
    const std::string current = *TXUserPassword::ToStore("SEGREDO", "", column);
    std::string tooLongForm = EncryptText("SEGREDO", kUserPasswordKey);
    while (tooLongForm.size() <= column)
        tooLongForm = "  " + tooLongForm; // never a valid form; only its length matters here
    struct Case {
        const char* name;
        std::string typed, current;
        const char* expected; // "same", "new", "empty", "refused"
    } cases[] = {
        {"nothing typed", "", current, "empty"},
        {"unchanged keeps its form", "SEGREDO", current, "same"},
        {"changed", "OUTRA", current, "new"},
        {"damaged stored form", "SEGREDO", "!!garbage", "new"},
        {"the stored form does not fit", "SEGREDO", tooLongForm, "new"},
        {"never fits", "ABCDEFGHIJKLMNOPQRST", "", "refused"},
    };
    for (const auto& c : cases) {
        const auto got = TXUserPassword::ToStore(c.typed, c.current, column);
        const std::string e = c.expected;
        if (e == "refused") {
            EXPECT_FALSE(got.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(got.has_value()) << c.name;
        if (e == "empty") {
            EXPECT_EQ(*got, "") << c.name;
        } else if (e == "same") {
            EXPECT_EQ(*got, c.current) << c.name;
        } else {
            // A new form differs from the current one, fits the column and gives back the typed
            // text.
            EXPECT_NE(*got, c.current) << c.name;
            EXPECT_LE(got->size(), column) << c.name;
            EXPECT_EQ(TXUserPassword::Shown(*got), c.typed) << c.name;
        }
    }
    // A form that cannot be read, like an empty one, shows as empty text.
    EXPECT_EQ(TXUserPassword::Shown("!!garbage"), "");
    EXPECT_EQ(TXUserPassword::Shown(""), "");
}

// FollowOwnAccount copies the new code and password into the running user, and returns true, only
// when that user is logged in and the changed account has his id.
TEST(UserAccount, TheRunningUserFollowsHisOwnAccountOnly) {
    TAppUser user;
    user.SetId(5);
    user.SetLoginCode("JOAO");
    user.SetPassword("A");
    EXPECT_FALSE(TXUserAccountRules::FollowOwnAccount(user, 5, "JOAO2", "B")) << "not logged in";
    user.SetLogged(true);
    // Another id leaves the running user's code as it was.
    EXPECT_FALSE(TXUserAccountRules::FollowOwnAccount(user, 6, "MARIA", "C"));
    EXPECT_EQ(user.LoginCode(), "JOAO");
    EXPECT_TRUE(TXUserAccountRules::FollowOwnAccount(user, 5, "JOAO2", "B"));
    EXPECT_EQ(user.LoginCode(), "JOAO2");
    EXPECT_EQ(user.Password(), "B");
}

// The stored forms go into the real column: PostgreSQL refuses anything longer than 34.
class PasswordColumn : public RegistryTest {};

// Sixty upper-case passwords of 5 to 10 letters go into the real column through a parameter, and
// each is read back and shown again. An empty text from Exec means the update succeeded.
TEST_F(PasswordColumn, EveryAcceptedPasswordIsStored) {
    Exec("INSERT INTO pessoa (id, nome, usuario) VALUES (1, 'ANA', 'S')");
    Exec("INSERT INTO usuario (id, codigo) VALUES (1, 'ANA')");
    // Near the limit, where the forms' lengths spread around the column size.
    std::mt19937 random(11);
    int stored = 0;
    for (int length = 5; length <= 10; ++length)
        for (int k = 0; k < 10; ++k) {
            std::string typed;
            for (int i = 0; i < length; ++i)
                typed += static_cast<char>('A' + random() % 26);
            const auto form =
                TXUserPassword::ToStore(typed, "", TXUserPassword::ColumnSize(TXUserAccountRules::Schema()));
            if (!form)
                continue;
            ++stored;
            ASSERT_EQ(sess->Exec("UPDATE usuario SET senha=:s WHERE id=1",
                                 [&](TXSQL& q) { q.ParamString("s", *form); }),
                      "");
            EXPECT_EQ(TXUserPassword::Shown(Column("SELECT senha FROM usuario WHERE id=1")), typed);
        }
    // Requiring more than 20 stored forms keeps the loop from passing with almost nothing tested.
    EXPECT_GT(stored, 20);
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests<QApplication>(argc, argv);
}
