// The registry rules that need no server: the season code rule.
#include "screens/registry/UXSeasonCode.h"
#include "support/UTestMain.h"

#include <gtest/gtest.h>

namespace {

// Each case pairs typed text with its eight-character stored form when accepted, or with the
// refusal message when refused. An empty message marks an accepted case. A missing sequence letter
// is stored as a trailing space, and a lower-case letter is stored upper-case. The final year must
// repeat the start's last two digits or follow them, so a start ending in 99 takes 00 but not 01.
TEST(SeasonCode, FormYearsAndSequenceLetter) {
    struct TCase {
        const char* text;
        const char* stored;  // when accepted
        const char* message; // when refused (UTF-8)
    };
    const TCase cases[] = {
        {"2023/24", "2023/24 ", ""},
        {"2023/24b", "2023/24B", ""},
        {"2023/23", "2023/23 ", ""},
        {"2099/00", "2099/00 ", ""},
        {"0000/01", "0000/01 ", ""},
        {"2023-24", "", "Formato 9999/99X"},
        {"2023", "", "Formato 9999/99X"},
        {"", "", "Formato 9999/99X"},
        {"20X3/24", "", "Ano inicial inválido"},
        {"-123/24", "", "Ano inicial inválido"},
        {"2023/2X", "", "Ano final inválido"},
        {"2023/2", "", "Ano final inválido"},
        {"2023/25", "", "Ano final inválido"},
        {"2023/22", "", "Ano final inválido"},
        {"2099/01", "", "Ano final inválido"},
        {"2023/24-", "", "Sequencial de safra inválido"},
        {"2023/24", "2023/24 ", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const TXSeasonCode r = CheckSeasonCode(c.text);
        // Valid and an empty message must agree, so every refusal carries its message and every
        // refused text leaves the code empty.
        EXPECT_EQ(r.Valid, std::string(c.message).empty());
        EXPECT_EQ(r.Message, c.message);
        EXPECT_EQ(r.Code, c.stored);
    }
}

} // namespace

int main(int argc, char** argv) {
    return RunQtTests(argc, argv);
}
