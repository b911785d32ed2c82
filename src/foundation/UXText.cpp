/*
 * Helpers for byte strings: trimming and padding, ASCII and Windows-1252 case mapping, checks for
 * integer and decimal text, token cutting, command-line parameter lookup, the executable's folder
 * and the current time as text. The three trims all build on TrimView and differ only in which end
 * of the original text they keep. The case functions map one byte at a time.
 */
#include "foundation/UXText.h"

#include "foundation/UPTFormat.h"
#include "foundation/UXTextView.h"

#include <climits>
#include <unistd.h>

namespace {

char AsciiUpper(char c) {
    // Only 'a' to 'z' change; bytes above 0x7F pass through, so accented letters are not folded.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Lowercase letters in 0xE0 to 0xFE, except 0xF7, move down by 32 to their capitals. The four
// letters whose pairs lie elsewhere come from the switch.
unsigned char AnsiUpper(unsigned char c) {
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 32;
    switch (c) {
    case 0x9A:
        return 0x8A; // š
    case 0x9C:
        return 0x8C; // œ
    case 0x9E:
        return 0x8E; // ž
    case 0xFF:
        return 0x9F; // ÿ
    default:
        return c;
    }
}

// The inverse of AnsiUpper, with 0xD7 skipped just as 0xF7 is skipped there.
unsigned char AnsiLower(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    switch (c) {
    case 0x8A:
        return 0x9A;
    case 0x8C:
        return 0x9C;
    case 0x8E:
        return 0x9E;
    case 0x9F:
        return 0xFF;
    default:
        return c;
    }
}

// Digits with an optional leading minus and, when allowed, one decimal separator.
bool IsNumeric(std::string_view text, bool allowSeparator, char separator) {
    std::string_view s = TrimView(text);
    // Only a minus is stripped, so a plus sign makes the text non-numeric. Example: " -12 " trims
    // to "-12" and passes, while "-" alone has no digit and fails.
    if (!s.empty() && s.front() == '-')
        s.remove_prefix(1);
    bool digit = false, point = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (allowSeparator && c == separator && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

} // namespace

std::string NowText() {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", NowDateTime());
}

std::string ExeFolder() {
    char buf[PATH_MAX];
    // readlink does not add a terminating zero, so its byte count n bounds the string. A failure
    // falls back to the current folder.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    // The result keeps its trailing slash, so a file name can be appended: "/opt/app/prog" gives
    // "/opt/app/".
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

int ParamIndex(std::string_view name, const std::vector<std::string>& args) {
    // Starts at 1 to skip the program name in args[0], which also leaves 0 free as the not-found
    // result. Matching ignores ASCII case.
    for (size_t i = 1; i < args.size(); ++i)
        if (SameText(args[i], name))
            return static_cast<int>(i);
    return 0;
}

std::string CutToken(std::string& text, std::string_view separator) {
    // An empty separator is treated as absent, because find would match it at position 0 and
    // return an empty token without shortening text.
    const size_t p = separator.empty() ? std::string::npos : text.find(separator);
    std::string token;
    // With no separator the whole text is the token and text ends up empty. Example: "a;b;c" with
    // ";" returns "a" and leaves "b;c".
    if (p == std::string::npos) {
        token.swap(text);
    } else {
        token = text.substr(0, p);
        text.erase(0, p + separator.size());
    }
    return token;
}

std::string PadLeft(std::string_view text, int length, char c) {
    std::string out;
    // Text already as long as length is kept whole, never cut: PadLeft("7", 3, '0') gives "007",
    // and PadLeft("1234", 3, '0') gives "1234".
    if (static_cast<int>(text.size()) < length)
        out.assign(length - text.size(), c);
    out.append(text);
    return out;
}

std::string PadRight(std::string_view text, int length, char c) {
    std::string out(text);
    if (static_cast<int>(out.size()) < length)
        out.append(length - out.size(), c);
    return out;
}

std::string IntToStrZero(int64_t number, int width) {
    // The magnitude is taken in unsigned arithmetic, so INT64_MIN, whose negation does not fit in
    // int64_t, still converts.
    const uint64_t a = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    std::string digits = std::to_string(a);
    // The width includes the minus sign: -5 with width 3 gives "-05".
    const int wanted = width - (number < 0 ? 1 : 0);
    if (static_cast<int>(digits.size()) < wanted)
        digits.insert(0, wanted - digits.size(), '0');
    return number < 0 ? "-" + digits : digits;
}

bool IsInteger(std::string_view text) {
    return IsNumeric(text, false, 0);
}

bool IsNumber(std::string_view text, char decimalSeparator) {
    return IsNumeric(text, true, decimalSeparator);
}

std::string IfEmpty(std::string_view text, std::string_view def) {
    return std::string(text.empty() ? def : text);
}

TXVariant IfNull(const TXVariant& value, const TXVariant& def) {
    return value.IsEmptyOrNull() ? def : value;
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

std::string TrimLeft(std::string_view text) {
    const std::string_view t = TrimView(text);
    // Keeps everything from the first non-blank to the end of the original text. An all-blank text
    // trims to an empty view at its end, so the result is empty.
    return std::string(t.data(), text.data() + text.size());
}

std::string TrimRight(std::string_view text) {
    const std::string_view t = TrimView(text);
    // An all-blank text trims to an empty view placed at the end, and slicing up to it would keep
    // the whole blank text. The explicit empty result prevents that.
    return t.empty() ? std::string() : std::string(text.data(), t.data() + t.size());
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

std::string AnsiUpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(AnsiUpper(static_cast<unsigned char>(c)));
    return out;
}

std::string AnsiLowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(AnsiLower(static_cast<unsigned char>(c)));
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    // Lengths must match first; then bytes compare after ASCII upper-casing. So "abc" equals
    // "ABC", but accented letters must match exactly.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}
