/*
 * Reads a grid's column script, one column per line, with semicolon-separated field, title,
 * width.margin, alignment and format, and turns cell values into text for those columns. FromLine
 * fills a TXGridCol from one line, and ParseGridScript applies it to every non-blank line.
 * FormatGridValue and GridValueHasDecimals use the column's Format and Decimals according to the
 * value's kind.
 */
#include "frames/UXGridCol.h"

#include "foundation/UPTFormat.h"
#include "foundation/UXTextView.h"
#include "foundation/UXVarKind.h"

#include <cctype>
#include <charconv>

namespace {

// Reads "a" or "a.b" as two non-negative numbers; false when a is not a number.
bool ReadPair(std::string_view s, int& a, int& b) {
    // Without a dot only a is read and b is left untouched. A bad or negative b after the dot is
    // also ignored, so "80.x" gives a = 80 with b unchanged.
    const size_t dot = s.find('.');
    std::string_view first = s.substr(0, dot);
    auto r = std::from_chars(first.data(), first.data() + first.size(), a);
    if (first.empty() || r.ec != std::errc() || r.ptr != first.data() + first.size() || a < 0)
        return false;
    if (dot != std::string_view::npos) {
        std::string_view second = s.substr(dot + 1);
        int v = 0;
        auto r2 = std::from_chars(second.data(), second.data() + second.size(), v);
        if (r2.ec == std::errc() && v >= 0)
            b = v;
    }
    return true;
}

char UpperFirst(std::string_view s, char fallback) {
    return s.empty() ? fallback : static_cast<char>(std::toupper(static_cast<unsigned char>(s.front())));
}

constexpr std::string_view kIntegerPattern = "###,###,###,###,###,###,##0";

bool IsIntegerType(uint16_t t) {
    return VarKind(t) == TXVarKind::Int;
}

bool IsFloatType(uint16_t t) {
    return VarKind(t) == TXVarKind::Float || VarKind(t) == TXVarKind::Currency;
}

} // namespace

TXGridCol TXGridCol::FromLine(std::string_view line) {
    TXGridCol c;
    // Split on every ';', so the list always has at least one element and parts[0] always exists.
    std::vector<std::string_view> parts;
    while (true) {
        const size_t p = line.find(';');
        parts.push_back(TrimView(line.substr(0, p)));
        if (p == std::string_view::npos)
            break;
        line.remove_prefix(p + 1);
    }
    c.Field = std::string(parts[0]);
    if (parts.size() > 1)
        c.Title = std::string(parts[1]);
    // For example, "Price; Unit price; 80.4; r; n.2" gives width 80, margin 4, align 'R', format
    // 'N' and 2 decimals. A width that fails ReadPair leaves both Width and Margin as they were.
    if (parts.size() > 2) {
        int w = 0, m = 0;
        if (ReadPair(parts[2], w, m)) {
            c.Width = w;
            c.Margin = m;
        }
    }
    if (parts.size() > 3)
        c.Align = UpperFirst(parts[3], 'L');
    if (parts.size() > 4 && !parts[4].empty()) {
        c.Format = UpperFirst(parts[4], 'S');
        const size_t dot = parts[4].find('.');
        // Decimals come from the digits after the format's dot.
        if (dot != std::string_view::npos) {
            int d = 0, unused = 0;
            if (ReadPair(parts[4].substr(dot + 1), d, unused))
                c.Decimals = d;
        }
    }
    return c;
}

std::vector<TXGridCol> ParseGridScript(std::string_view script) {
    std::vector<TXGridCol> cols;
    while (!script.empty()) {
        const size_t p = script.find('\n');
        std::string_view line = TrimView(script.substr(0, p));
        // Lines that are blank after trimming are skipped.
        if (!line.empty())
            cols.push_back(TXGridCol::FromLine(line));
        if (p == std::string_view::npos)
            break;
        script.remove_prefix(p + 1);
    }
    return cols;
}

std::string FormatGridValue(const TXGridCol& col, const TXVariant& value, const std::string& nullText) {
    const uint16_t t = value.Type();
    // A null or empty value gives nullText before any type test.
    if (value.IsEmptyOrNull())
        return nullText;
    try {
        if (IsIntegerType(t)) {
            if (col.Format == 'N')
                return FormatInteger(kIntegerPattern, value.AsInt64());
            return std::to_string(value.AsInt64());
        }
        if (IsFloatType(t)) {
            if (col.Format == 'N') {
                std::string pattern(kIntegerPattern);
                // With Decimals 2 the pattern ends in ".00"; with 0 it stays the integer pattern.
                if (col.Decimals > 0)
                    pattern += "." + std::string(static_cast<size_t>(col.Decimals), '0');
                return FormatFloat(pattern, value.AsDouble());
            }
            return FloatToStr(value.AsDouble());
        }
        if (t == varDate)
            return DateTimeToStr(value.AsDouble());
        if (value.IsString())
            return std::string(value.StringRef());
        // A boolean gives one of two fixed words.
        if (t == varBoolean)
            return value.AsBool() ? "Sim" : "N\xe3o";
    } catch (const EXVariantError&) {
    }
    // Both a conversion error and any kind not handled above give "(erro)".
    return "(erro)";
}

bool GridValueHasDecimals(const TXGridCol& col, const TXVariant& value) {
    // True only for float or currency values in an 'N' column; integers never count as having
    // decimals.
    return col.Format == 'N' && IsFloatType(value.Type());
}
