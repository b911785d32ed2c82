/*
 * Turns the status and operation codes of the production-server tables into the texts the screens
 * show, and names and writes the chipper's error log file. WholeValue accepts a variant only when
 * its trimmed text is an integer, so codes stored as text and codes stored as numbers read alike.
 */
#include "chipper/UXApiTexts.h"

#include "foundation/UXText.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

bool WholeValue(const TXVariant& v, int64_t& out) {
    if (v.IsEmptyOrNull())
        return false;
    const std::string text = Trim(v.AsString());
    if (!IsInteger(text))
        return false;
    out = std::stoll(text);
    return true;
}

} // namespace

std::string ApiServerStatusText(const TXVariant& status) {
    int64_t s = -1;
    if (!WholeValue(status, s))
        return "Erro";
    // For example, 0 gives Inativo, 1 gives Ativo, and 2 or a text such as abc gives Erro.
    return s == 0 ? "Inativo" : s == 1 ? "Ativo" : "Erro";
}

bool ApiServerActive(const TXVariant& status) {
    int64_t s = -1;
    return WholeValue(status, s) && s == 1;
}

std::string ApiOperationText(const TXVariant& operation) {
    // Null is checked before WholeValue so that it gets its own text; any other non-integer value
    // gives an empty text.
    if (operation.IsEmptyOrNull())
        return "Null";
    int64_t op = 0;
    if (!WholeValue(operation, op))
        return {};
    switch (op) {
    case 1:
        return "PRODUCTION CREATE";
    case 2:
        return "PRODUCTION RESULT";
    case 3:
        return "MERGE CREATE";
    case 4:
        return "MERGE RESULT";
    case 99:
        return "SMT. SELECIONADA";
    default:
        return {};
    }
}

std::string ChipperLogProposedName(const std::string& projectCode, const std::string& stamp) {
    // stamp "yyyy-mm-dd hh:mm:ss"
    std::string s = stamp;
    // Padding to 19 characters with '0' keeps every substr below in range; a stamp holding only
    // the date gives 00_00_00 for the time.
    s.resize(19, '0');
    return "Log_Erro_" + projectCode + "_" + s.substr(8, 2) + "_" + s.substr(5, 2) + "_" + s.substr(0, 4) +
           "-" + s.substr(11, 2) + "_" + s.substr(14, 2) + "_" + s.substr(17, 2);
}

std::string ChipperLogPath(const std::string& chosen) {
    // Only the file name is upper-cased: folders on Linux are case-sensitive.
    const std::filesystem::path path(chosen);
    // Any extension is replaced; for example, a chosen log.txt becomes LOG.CSV in the same folder.
    const std::string name = AnsiUpperCase(path.stem().string()) + ".CSV";
    return (path.parent_path() / name).string();
}

std::string WriteChipperLog(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return "Erro ao GRAVAR arquivo.\r\nErro : " + path;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // A CR before the LF is dropped first, so text that already has CR LF is not written with
        // a doubled CR.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out << line << "\r\n";
    }
    out.flush();
    // The stream state after the flush reports a failed write, so the caller gets the error text
    // rather than an empty one.
    if (!out)
        return "Erro ao GRAVAR arquivo.\r\nErro : " + path;
    return {};
}
