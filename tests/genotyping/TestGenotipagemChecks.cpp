// The project code and the Chipper template check.
#include "foundation/UCp1252.h"
#include "genotyping/UXGenotipagemChecks.h"

#include <gtest/gtest.h>

TEST(GenotipagemChecks, ProjectCode) {
    const std::string invalid =
        "Código inválido.\r\nDeve conter apenas letras, números, \"_\", \".\", \"/\" e \"-\"";
    struct TCase {
        const char* input; // UTF-8
        const char* stored;
        std::string message;
    };
    const std::vector<TCase> cases = {
        {"AB 12", "AB12", ""},
        {" A_B.1/2-3 ", "A_B.1/2-3", ""},
        {"ab12", "ab12", ""},
        {"_AB", "_AB", invalid},
        {"A*B", "A*B", invalid},
        {"AÇ", "AÇ", invalid},
        {"", "", "Informe o valor para o campo Código do Projeto"},
        {"   ", "", "Informe o valor para o campo Código do Projeto"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.input);
        std::string code = Utf8ToCp1252(c.input);
        EXPECT_EQ(Cp1252ToUtf8(CheckProjectCode(code)), c.message);
        EXPECT_EQ(Cp1252ToUtf8(code), c.stored);
    }
}

TEST(GenotipagemChecks, ChipperTemplate) {
    const std::string head = "Modelo de Gabarito Inválido para uso com o Projeto em Chipper: \r\n";
    const std::string range = "Relação de poço(s) fora do intervalo válido para uso no Chipper: ";
    struct TCase {
        const char* name;
        std::vector<TXControlWell> wells;
        std::string message; // UTF-8
    };
    const std::vector<TCase> cases = {
        {"column 12, distinct references", {{"A12", "1"}, {"B12", "2"}}, ""},
        {"negative reference and an empty control", {{"A12", "-3"}, {" H12 ", ""}}, ""},
        {"no control wells", {}, ""},
        {"outside column 12", {{"A11", "1"}, {"B12", "2"}, {"C10", "3"}}, head + range + "[A11], [C10]\r\n"},
        {"column 112 and 1 are not 12", {{"A112", ""}, {"A1", ""}}, head + range + "[A112], [A1]\r\n"},
        {"non-numeric reference, not remembered",
         {{"A12", "X"}, {"B12", "X"}},
         head + "Referência a Panela de Controle no Poço [A12] deve conter um valor numérico.\r\n"
                "Referência a Panela de Controle no Poço [B12] deve conter um valor numérico."},
        {"repeated reference",
         {{"A12", "5"}, {"B12", " 5"}, {"C12", "55"}},
         head + "Referência a Panela de Controle no Poço [B12] repetido com o valor [5]."},
        {"both parts",
         {{"A11", "X"}},
         head + range +
             "[A11]\r\nReferência a Panela de Controle no Poço [A11] deve conter um valor numérico."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cp1252ToUtf8(ChipperTemplateCheck(c.wells)), c.message);
    }
}
