#include "genotyping/UXGenotipagemChecks.h"

#include "foundation/UCp1252.h"
#include "foundation/UXText.h"

#include <algorithm>

std::string CheckProjectCode(std::string& code) {
    code.erase(std::remove(code.begin(), code.end(), ' '), code.end());
    if (code.empty())
        return Utf8ToCp1252("Informe o valor para o campo Código do Projeto");
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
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
        if (name.size() < 2 || name.substr(1) != "12")
            outside +=
                (outside.empty() ? Utf8ToCp1252("Relação de poço(s) fora do intervalo válido para uso no "
                                                "Chipper: [")
                                 : std::string(", [")) +
                w.Poco + "]";
        const std::string ref = Trim(w.InfoControle);
        if (ref.empty())
            continue;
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
