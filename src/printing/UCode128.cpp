/*
 * Turns a text into a Code 128 symbol in code set B, in two forms: characters for a Code 128 font,
 * and bar and space widths for drawing the bars. Code128BValues is the core. It maps each byte
 * through Code128BValue and adds the Start B, check and Stop values. Code128B passes those values
 * through FontChar, and Code128Modules looks up each value's widths in kPatterns.
 */
#include "printing/UCode128.h"

#include <array>
#include <cstdint>

namespace {

constexpr int kStartB = 104;
constexpr int kStop = 106;

// Bar and space widths of every symbol value (bar, space, bar, space, bar, space); the Stop has a
// seventh element, its closing bar.
constexpr std::array<const char*, 107> kPatterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// The font character of a symbol value.
char FontChar(int value) {
    // FontChar is the inverse of Code128BValue for data values: 0 gives 128, 1-94 give 33-126, and
    // 95-102 give 145-152. Only Start B (104) and Stop (106) reach the last line; Start B gives
    // 154 and Stop gives 156.
    if (value == 0)
        return static_cast<char>(128);
    if (value <= 94)
        return static_cast<char>(value + 32);
    if (value <= 102)
        return static_cast<char>(value + 50);
    return static_cast<char>(value == kStartB ? 154 : 156);
}

} // namespace

int Code128BValue(unsigned char c) {
    // A space byte (32) is not accepted here. Only byte 128 maps to value 0, the value an illegal
    // byte is encoded as.
    if (c == 128)
        return 0;
    if (c >= 33 && c <= 126)
        return c - 32;
    // 145-152 are the font's characters of values 95-102; every other byte would give a value whose
    // character is another one (or a start/stop code), so a scanner would read something else.
    if (c >= 145 && c <= 152)
        return c - 50;
    return -1;
}

std::vector<int> Code128BValues(std::string_view text, const TXCode128Report& report) {
    std::vector<int> values;
    values.reserve(text.size() + 3);
    values.push_back(kStartB);
    // The check value is Start B plus the sum of each data value times its 1-based position,
    // modulo 103. For "A" ('A' is value 33): (104 + 1*33) % 103 = 34, so the values are 104, 33,
    // 34, 106.
    int64_t sum = kStartB;
    int64_t position = 0;
    for (char ch : text) {
        ++position;
        int value = Code128BValue(static_cast<unsigned char>(ch));
        // An illegal byte is reported with its 1-based position but still takes part in the check
        // sum as value 0. The symbol therefore stays well formed.
        if (value < 0) {
            value = 0;
            if (report)
                report("Erro: Caracter ilegal na string.\r\nPosi\xE7\xE3o: " + std::to_string(position));
        }
        sum = (sum + position * value) % 103;
        values.push_back(value);
    }
    values.push_back(static_cast<int>(sum % 103));
    values.push_back(kStop);
    return values;
}

std::string Code128B(std::string_view text, const TXCode128Report& report) {
    const std::vector<int> values = Code128BValues(text, report);
    std::string out;
    out.reserve(values.size());
    for (int v : values)
        out.push_back(FontChar(v));
    return out;
}

std::vector<int> Code128Modules(const std::vector<int>& values) {
    std::vector<int> modules;
    // Six widths per symbol plus the Stop's extra closing bar.
    modules.reserve(values.size() * 6 + 1);
    for (int v : values) {
        // Values outside the table are skipped, so they add no modules.
        if (v < 0 || v >= static_cast<int>(kPatterns.size()))
            continue;
        for (const char* p = kPatterns[static_cast<size_t>(v)]; *p; ++p)
            modules.push_back(*p - '0');
    }
    return modules;
}
