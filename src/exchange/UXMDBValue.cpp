/*
 * Converts values read from a file into checked numbers and texts. Any null, unparsable,
 * non-finite, fractional or oversized value becomes an EXMDBError whose text names the field and
 * the row. The optional forms return nullopt for null and otherwise apply the same rules as the
 * required forms.
 */
#include "exchange/UXMDBValue.h"

#include "exchange/UXMDBConnection.h"
#include "foundation/UCp1252.h"

#include <charconv>
#include <cmath>

namespace {

// Integers above this lose digits in a float column.
constexpr double kExactLimit = 9007199254740992.0;

std::string Refusal(const std::string& field, const std::string& where, const std::string& what) {
    return Utf8ToCp1252("Valor inválido no campo [") + field + "]" + where + ": " + what;
}

} // namespace

// Only blanks are trimmed, and a leading '+' is skipped because from_chars rejects it. The whole
// rest must parse, so ' 12.5 ' gives 12.5 while '12,5' and '1e' fail.
std::optional<double> MDBParseNumber(const std::string& text) {
    size_t b = text.find_first_not_of(' ');
    size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos)
        return std::nullopt;
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    if (*first == '+')
        ++first;
    double v = 0;
    const auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last)
        return std::nullopt;
    return v;
}

std::string MDBNumberText(double v) {
    char buf[64];
    // to_chars without a format writes the shortest text that reads back as the same double, and
    // 64 bytes holds any such text.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

double MDBNumber(const TXVariant& v, const std::string& field, const std::string& where, bool integral) {
    double d = 0;
    if (v.IsEmptyOrNull())
        throw EXMDBError(Refusal(field, where, "(nulo)"));
    if (v.IsString()) {
        const auto parsed = MDBParseNumber(v.AsString());
        if (!parsed)
            throw EXMDBError(Refusal(field, where, "'" + v.AsString().substr(0, 40) + "'"));
        d = *parsed;
    } else if (v.IsNumeric()) {
        d = v.AsDouble();
    } else {
        throw EXMDBError(Refusal(field, where, "?"));
    }
    // Integral values must equal their truncation and stay within kExactLimit. So 3.0 passes,
    // while 3.5 and 1e17 are refused, and the refusal shows the number found.
    if (!std::isfinite(d) || (integral && (std::trunc(d) != d || std::fabs(d) > kExactLimit)))
        throw EXMDBError(Refusal(field, where, MDBNumberText(d)));
    return d;
}

int64_t MDBInteger(const TXVariant& v, const std::string& field, const std::string& where) {
    // The cast is exact because MDBNumber has already required a whole value within kExactLimit.
    return static_cast<int64_t>(MDBNumber(v, field, where, true));
}

std::optional<int64_t> MDBOptInteger(const TXVariant& v, const std::string& field, const std::string& where) {
    if (v.IsEmptyOrNull())
        return std::nullopt;
    return MDBInteger(v, field, where);
}

std::optional<double> MDBOptNumber(const TXVariant& v, const std::string& field, const std::string& where,
                                   bool integral) {
    if (v.IsEmptyOrNull())
        return std::nullopt;
    return MDBNumber(v, field, where, integral);
}

std::optional<std::string> MDBOptText(const TXVariant& v, const std::string& field, const std::string& where,
                                      size_t size) {
    if (v.IsEmptyOrNull())
        return std::nullopt;
    std::string s = v.AsString();
    // The size counts bytes of the Windows-1252 text, one byte per character.
    if (s.size() > size)
        throw EXMDBError(
            Refusal(field, where, Utf8ToCp1252("mais de ") + std::to_string(size) + " caracteres"));
    return s;
}

std::string MDBText(const TXVariant& v, const std::string& field, const std::string& where, size_t size) {
    auto s = MDBOptText(v, field, where, size);
    if (!s)
        throw EXMDBError(Refusal(field, where, "(nulo)"));
    return *s;
}
