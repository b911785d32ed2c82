// The project code and the Chipper template check.
#include "foundation/UCp1252.h"
#include "genotyping/UXGenotipagemChecks.h"

#include <gtest/gtest.h>

TEST(GenotipagemChecks, ProjectCode) {
    // The message shared by every refused character, held in UTF-8 because the checked result is
    // converted back from Windows-1252 before it is compared.
    const std::string invalid =
        "Código inválido.\r\nDeve conter apenas letras, números, \"_\", \".\", \"/\" e \"-\"";
    // Each case gives the typed input, the code as it must read after the check, and the expected
    // message. CheckProjectCode takes the code by reference and may rewrite it.
    struct TCase {
        const char* input; // UTF-8
        const char* stored;
        std::string message;
    };
    // Traced: "AB 12" comes back as "AB12", so inner spaces go. " A_B.1/2-3 " is trimmed and
    // accepted. "_AB" is refused and left as typed, even though "_" is allowed after the first
    // character. "   " comes back empty with the required-field message.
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
        // The check works on Windows-1252, so "AÇ" reaches it with a single non-ASCII byte for the
        // "Ç", which is refused like "*".
        std::string code = Utf8ToCp1252(c.input);
        EXPECT_EQ(Cp1252ToUtf8(CheckProjectCode(code)), c.message);
        // The code is read back after the check, so this compares the rewritten value, not the
        // input.
        EXPECT_EQ(Cp1252ToUtf8(code), c.stored);
    }
}

TEST(GenotipagemChecks, ChipperTemplate) {
    // The expected messages are built from these two prefixes. The head comes first whenever
    // anything is wrong, and the range line only when some well lies outside column 12.
    const std::string head = "Modelo de Gabarito Inválido para uso com o Projeto em Chipper: \r\n";
    const std::string range = "Relação de poço(s) fora do intervalo válido para uso no Chipper: ";
    struct TCase {
        const char* name;
        std::vector<TXControlWell> wells;
        std::string message; // UTF-8
    };
    // The wells outside column 12 are listed in input order, joined by ", " and ended with CR LF.
    // "A112" and "A1" are both refused, so the column is matched whole. Each non-numeric reference
    // gets its own line, joined by CR LF with none after the last. An "X" is not remembered, so
    // two of them are not a repeat. " 5" counts as "5" and is reported on B12, while "55" stays
    // distinct. An empty reference and " H12 " pass.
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

TEST(GenotipagemChecks, FocusRules) {
    // The enter vectors of the cases are indexed in this order.
    const std::vector<std::string> fields = {
        "projeto_codigo", "sequencia_inicial", "digito_placa", "id_gabarito",
        "total_placa",    "tipo_coleta",       "tipo_amostra", "pesquisador_responsavel"};
    struct TCase {
        const char* name;
        TXGenotipagemState state;
        std::vector<bool> enter; // in the order of fields
        bool panel;
    };
    // The states are given positionally. Traced: a new Manual project closes total_placa and
    // tipo_amostra. At status 1, tipo_coleta and tipo_amostra close. With plates generated (third
    // value 3), only total_placa and pesquisador_responsavel stay open. At status 2, only
    // pesquisador_responsavel stays open and the control panel is hidden.
    const std::vector<TCase> cases = {
        {"new Manual project", {true, 0, 0, "M", true}, {1, 1, 1, 1, 0, 1, 0, 1}, true},
        {"status 0 Chipper", {false, 0, 0, "C", true}, {1, 1, 1, 1, 1, 1, 1, 1}, true},
        {"status 1 Relacional", {false, 1, 0, "R", true}, {1, 1, 1, 1, 1, 0, 0, 1}, true},
        {"status 1 Chipper", {false, 1, 0, "C", true}, {1, 1, 1, 1, 1, 0, 0, 1}, true},
        {"plates generated", {false, 1, 3, "R", true}, {0, 0, 0, 0, 1, 0, 0, 1}, true},
        {"status 2", {false, 2, 3, "M", true}, {0, 0, 0, 0, 0, 0, 0, 1}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < fields.size(); ++i)
            EXPECT_EQ(GenotipagemCanEnter(c.state, fields[i]), c.enter[i]) << fields[i];
        EXPECT_EQ(GenotipagemControlPanelVisible(c.state), c.panel);
    }
    // A default state: id_controle and nome_livre are opened one at a time, and ControleCadastrado
    // switches which one.
    TXGenotipagemState s;
    EXPECT_TRUE(GenotipagemCanEnter(s, "id_controle"));
    EXPECT_FALSE(GenotipagemCanEnter(s, "nome_livre"));
    s.ControleCadastrado = false;
    EXPECT_FALSE(GenotipagemCanEnter(s, "id_controle"));
    EXPECT_TRUE(GenotipagemCanEnter(s, "nome_livre"));
}

TEST(GenotipagemChecks, FieldChecks) {
    // The code from status 2 on: put back.
    TXGenotipagemState generated{false, 2, 4, "R", true};
    std::string code = "NOVO";
    EXPECT_EQ(CheckProjectCodeField(generated, code, "VELHO"),
              "Para alterar o projeto deve-se excluir as placas geradas.");
    EXPECT_EQ(code, "VELHO");
    code = "VELHO";
    EXPECT_EQ(CheckProjectCodeField(generated, code, "VELHO"), "");
    TXGenotipagemState early{false, 1, 0, "R", true};
    code = "NO VO";
    // Before plates exist, the new code is accepted and rewritten as CheckProjectCode does, losing
    // its inner space.
    EXPECT_EQ(CheckProjectCodeField(early, code, "VELHO"), "");
    EXPECT_EQ(code, "NOVO");

    const std::string seq = "A Sequencia inicial da placa deve ser um valor positivo maior que ZERO.";
    // Only values of 1 and above pass; zero, negatives and a missing value share one message.
    EXPECT_EQ(CheckSequenciaInicial(1), "");
    EXPECT_EQ(CheckSequenciaInicial(0), seq);
    EXPECT_EQ(CheckSequenciaInicial(-5), seq);
    EXPECT_EQ(CheckSequenciaInicial(std::nullopt), seq);

    // The digit count may be missing or zero; only a negative value is refused.
    EXPECT_EQ(CheckDigitoPlaca(std::nullopt), "");
    EXPECT_EQ(CheckDigitoPlaca(0), "");
    EXPECT_EQ(Cp1252ToUtf8(CheckDigitoPlaca(-1)),
              "Quantidade de dígitos da sequencia numérica da placa não pode ser negativo.");

    const std::string zero = "A quantidade de placa deve ser um valor positivo maior que ZERO.";
    // The second argument is the count of plates already generated. A missing or zero total is
    // refused, equal counts pass, and 3 against 4 generated is refused with the 4 in the text.
    EXPECT_EQ(CheckTotalPlaca(std::nullopt, 0), zero);
    EXPECT_EQ(CheckTotalPlaca(0, 0), zero);
    EXPECT_EQ(CheckTotalPlaca(4, 4), "");
    EXPECT_EQ(
        Cp1252ToUtf8(CheckTotalPlaca(3, 4)),
        "Já foram gerados 4 placas para esse projeto.\r\nPara diminuir a quantidade deve-se excluir todas as "
        "placas \r\ne gerar novamente com a quantidade correta.");

    // Equal values pass, a missing first value passes, and a second value one below the first is
    // refused.
    EXPECT_EQ(CheckDataResultado(100, 100), "");
    EXPECT_EQ(CheckDataResultado(std::nullopt, 50), "");
    EXPECT_EQ(Cp1252ToUtf8(CheckDataResultado(100, 99)),
              "Data do Resultado não pode ser anterior a data do Envio.");

    // Only sample type 0 under collection type "C" is refused; the same type under "R", or type 1
    // under "C", passes.
    EXPECT_EQ(Cp1252ToUtf8(CheckTipoAmostra("C", 0)),
              "A amostra para o tipo de coleta [C]hipper não pode ser [Amostra Individual].");
    EXPECT_EQ(CheckTipoAmostra("C", 1), "");
    EXPECT_EQ(CheckTipoAmostra("R", 0), "");
}
