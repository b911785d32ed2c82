/*
 * Checks a typed season code and rewrites it to its stored form: "yyyy/yy" followed by an
 * upper-case letter or a space.
 */
#include "screens/registry/UXSeasonCode.h"

#include <cctype>
#include <cstdio>

namespace {

// The number written by the digits text[from, from + count), -1 when a character is no digit or the text
// is too short.
int Number(const std::string& text, size_t from, size_t count) {
    if (text.size() < from + count)
        return -1;
    int value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

TXSeasonCode CheckSeasonCode(const std::string& text) {
    TXSeasonCode r;
    const int first = Number(text, 0, 4);
    const int second = Number(text, 5, 2);
    // A seven-character text gets a space as its letter; characters past the eighth are neither
    // checked nor written.
    const char letter =
        text.size() >= 8 ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[7]))) : ' ';
    // Both years are parsed first, so a short text gives -1 instead of a read past its end. The
    // checks then run in order, and only the first failure is reported. The step compares with the
    // last two digits of the first year: 2023/24 gives 1, 2023/23 gives 0 and 2099/00 gives -99,
    // all accepted, while 2023/25 gives 2 and is refused.
    if (text.size() < 5 || text[4] != '/')
        r.Message = "Formato 9999/99X";
    else if (first < 0)
        r.Message = "Ano inicial inválido";
    else if (second < 0)
        r.Message = "Ano final inválido";
    else if (letter != ' ' && (letter < 'A' || letter > 'Z'))
        r.Message = "Sequencial de safra inválido";
    else if (const int step = second - first % 100; step != 0 && step != 1 && step != -99)
        r.Message = "Ano final inválido";
    if (!r.Message.empty())
        return r;
    char code[16];
    // "2023/24b" becomes "2023/24B", and "2023/24" becomes "2023/24 ".
    std::snprintf(code, sizeof code, "%04d/%02d%c", first, second, letter);
    r.Valid = true;
    r.Code = code;
    return r;
}
