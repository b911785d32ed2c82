/*
 * Holds the checks and rules of the genotyping project screens as free functions that return
 * Windows-1252 messages, empty when the value passes. Along with them are the SQL texts, with
 * named parameters, whose rows feed TemplateControls, ProjectCodeDuplicateRule and
 * LocateAccessRefusal. GenotipagemCanEnter and GenotipagemControlPanelVisible decide, from a
 * TXGenotipagemState, which fields can be edited and whether the control panel shows. The checks
 * use the state's Inserting, Status and PlacaGerada to tell a new project from one whose plates
 * already exist.
 */
#include "genotyping/UXGenotipagemChecks.h"

#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"
#include "foundation/UXText.h"
#include "genotyping/UXTipoColeta.h"
#include "sql/UXSQL.h"

#include <algorithm>

std::string CheckProjectCode(std::string& code) {
    // Spaces are removed from the caller's string even when the check fails, so " AB 12" becomes
    // "AB12" and passes.
    code.erase(std::remove(code.begin(), code.end(), ' '), code.end());
    if (code.empty())
        return Utf8ToCp1252("Informe o valor para o campo Código do Projeto");
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        // Only ASCII letters, digits, '-', '.', '/' and a '_' that is not first pass, so "_X" is
        // refused and "X_1" passes.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.' || c == '/' || (c == '_' && i > 0);
        if (!ok)
            return Utf8ToCp1252(
                "Código inválido.\r\nDeve conter apenas letras, números, \"_\", \".\", \"/\" e \"-\"");
    }
    return {};
}

std::string ChipperTemplateCheck(const std::vector<TXControlWell>& wells) {
    std::string outside;
    std::vector<std::string> lines;
    std::string seen = "|";
    for (const TXControlWell& w : wells) {
        const std::string name = Trim(w.Poco);
        // A usable well name is one character followed by exactly "12": "A12" passes, while "B11",
        // "A112" and "12" are listed as outside.
        if (name.size() < 2 || name.substr(1) != "12")
            outside +=
                (outside.empty() ? Utf8ToCp1252("Relação de poço(s) fora do intervalo válido para uso no "
                                                "Chipper: [")
                                 : std::string(", [")) +
                w.Poco + "]";
        const std::string ref = Trim(w.InfoControle);
        if (ref.empty())
            continue;
        // A reference must be an integer and used by only one well. The seen string holds values
        // between bars, such as "|3|5|", so a search for "|5|" matches whole values only.
        if (!IsInteger(ref)) {
            lines.push_back(Utf8ToCp1252("Referência a Panela de Controle no Poço [") + w.Poco +
                            Utf8ToCp1252("] deve conter um valor numérico."));
            continue;
        }
        if (seen.find("|" + ref + "|") != std::string::npos) {
            lines.push_back(Utf8ToCp1252("Referência a Panela de Controle no Poço [") + w.Poco +
                            "] repetido com o valor [" + ref + "].");
            continue;
        }
        seen += ref + "|";
    }
    // Wells that are outside the range are listed on the first line, and each reference problem is
    // added on a line of its own.
    if (outside.empty() && lines.empty())
        return {};
    std::string text =
        Utf8ToCp1252("Modelo de Gabarito Inválido para uso com o Projeto em Chipper: \r\n") + outside;
    if (!outside.empty())
        text += "\r\n";
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\r\n" : "") + lines[i];
    return text;
}

// Binds :id_gabarito and :amostra and returns only wells with a non-empty info_controle, in
// seq_coleta order.
const char* const kSQLTemplateControls =
    "SELECT poco, info_controle FROM gabarito_item WHERE (id_gabarito= :id_gabarito)  AND (amostra = "
    ":amostra)  "
    "AND ((NOT (info_controle is null)) AND (info_controle <> '')) ORDER BY seq_coleta";

// The fields are read by upper-case name, POCO and INFO_CONTROLE.
std::vector<TXControlWell> TemplateControls(TXSQL& rows) {
    std::vector<TXControlWell> out;
    for (int i = 0; i < rows.RecordCount(); ++i)
        out.push_back(
            {rows.FieldValueAt(i, "POCO").AsString(), rows.FieldValueAt(i, "INFO_CONTROLE").AsString()});
    return out;
}

// The condition g.id <> :id leaves the project being saved out of its own duplicates.
const char* const kSQLProjectCodeDuplicates =
    "SELECT g.id, g.projeto_codigo, g.tipo_coleta , s.codigo as codigo_safra, conv.nome as nome_convenio , "
    "cult.nome as nome_cultura FROM (( genotipagem g     LEFT OUTER JOIN safra s ON (s.id = g.id_safra))    "
    "LEFT OUTER JOIN convenio conv ON (conv.id = g.id_convenio))    LEFT OUTER JOIN cultura cult ON (cult.id "
    "= "
    "g.id_cultura) WHERE ((g.projeto_codigo = :codigo) AND (g.id <> :id)) ";

TXProjectChain::TRowsProc ProjectCodeDuplicateRule(const std::string& tipoColeta) {
    return [tipoColeta](TXSQL& rows) {
        // With no duplicates, the chain goes on to its next step without asking.
        if (rows.RecordCount() == 0)
            return TXChainStep::Next();
        std::string text =
            Utf8ToCp1252("O Código de projeto está duplicado em: \r\n(SAFRA / CONVENIO / TIPO COLETA ) ");
        bool chipper = false;
        for (int i = 0; i < rows.RecordCount(); ++i) {
            const std::string kind = rows.FieldValueAt(i, "TIPO_COLETA").AsString();
            chipper = chipper || kind == "C";
            text += "\r\n" + rows.FieldValueAt(i, "CODIGO_SAFRA").AsString() + " / " +
                    rows.FieldValueAt(i, "NOME_CONVENIO").AsString() + " / " + TipoColetaCaption(kind);
        }
        // The save is refused only when both this project and at least one duplicate are Chipper;
        // in any other case the user may confirm and save anyway.
        if (tipoColeta == "C" && chipper)
            return TXChainStep::Stop(ceRefused,
                                     text + "\r\n" +
                                         Utf8ToCp1252("Código de Projeto do tipo CHIPPER não pode ser "
                                                      "duplicado."));
        if (!Confirm(text + "\r\n" + Utf8ToCp1252("Confirma Gravação?")))
            return TXChainStep::Stop(ceDeclined);
        return TXChainStep::Next();
    };
}

const char* const kSQLLocateAccess =
    "SELECT count(1) as count_ok FROM convenioculturausuario WHERE (id_convenio = "
    ":id_convenio)  AND (id_cultura = :id_cultura)  AND (id_pessoa = :id_pessoa) ";

std::string LocateAccessRefusal(TXSQL& rows) {
    // Access needs a first row whose COUNT_OK is above 0; no rows or a count of 0 gives the
    // refusal.
    if (rows.RecordCount() > 0 && rows.FieldValueAt(0, "COUNT_OK").AsInt64() > 0)
        return {};
    return Utf8ToCp1252(
        "O Usuário conectado não tem direito de acesso ao Projeto de Genotipagem\r\nvinculado a "
        "[Cultura] / [Convênio].");
}

bool GenotipagemCanEnter(const TXGenotipagemState& state, const std::string& field) {
    // Each named field has its own rule; any other field can always be entered.
    if (field == "total_placa")
        return state.TipoColeta != "M";
    if (field == "tipo_coleta")
        return state.Status == 0;
    if (field == "projeto_codigo" || field == "sequencia_inicial" || field == "digito_placa" ||
        field == "id_gabarito")
        return state.PlacaGerada == 0;
    if (field == "tipo_amostra")
        return state.TipoColeta == "C" && state.Status == 0;
    if (field == "id_controle")
        return state.ControleCadastrado;
    if (field == "nome_livre")
        return !state.ControleCadastrado;
    return true;
}

bool GenotipagemControlPanelVisible(const TXGenotipagemState& state) {
    // The panel shows while inserting or while the status is 0 or 1.
    return state.Inserting || state.Status <= 1;
}

std::string CheckProjectCodeField(const TXGenotipagemState& state, std::string& code,
                                  const std::string& stored) {
    // Before status 2, or on a new project, the code gets the normal format check. After that the
    // code is put back to the stored value and the change is refused.
    if (state.Inserting || state.Status < 2)
        return CheckProjectCode(code);
    if (code == stored)
        return {};
    code = stored;
    return "Para alterar o projeto deve-se excluir as placas geradas.";
}

std::string CheckSequenciaInicial(const std::optional<double>& value) {
    // A missing value or one of 0 or less gets the message.
    if (value && *value > 0)
        return {};
    return "A Sequencia inicial da placa deve ser um valor positivo maior que ZERO.";
}

std::string CheckDigitoPlaca(const std::optional<int64_t>& value) {
    // An empty value is accepted; only a negative one is refused.
    if (!value || *value >= 0)
        return {};
    return Utf8ToCp1252("Quantidade de dígitos da sequencia numérica da placa não pode ser negativo.");
}

std::string CheckTotalPlaca(const std::optional<int64_t>& value, int64_t placaGerada) {
    if (!value || *value <= 0)
        return "A quantidade de placa deve ser um valor positivo maior que ZERO.";
    // The count cannot go below the plates already generated; for example, with 3 generated, a
    // value of 2 is refused.
    if (*value < placaGerada)
        return Utf8ToCp1252("Já foram gerados ") + std::to_string(placaGerada) +
               " placas para esse projeto." + "\r\n" +
               "Para diminuir a quantidade deve-se excluir todas as placas " + "\r\n" +
               "e gerar novamente com a quantidade correta.";
    return {};
}

std::string CheckDataResultado(const std::optional<double>& envio, const std::optional<double>& resultado) {
    // The check applies only when both dates are present, so a missing date always passes.
    if (envio && resultado && *resultado < *envio)
        return Utf8ToCp1252("Data do Resultado não pode ser anterior a data do Envio.");
    return {};
}

std::string CheckTipoAmostra(const std::string& tipoColeta, int64_t tipoAmostra) {
    // Only a Chipper collection ("C") with sample type 0 is refused.
    if (tipoColeta == "C" && tipoAmostra == 0)
        return Utf8ToCp1252("A amostra para o tipo de coleta [C]hipper não pode ser [Amostra Individual].");
    return {};
}
