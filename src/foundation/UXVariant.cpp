/*
 * Implements TXVariant, a tagged value whose type code decides where the value lives. Integers,
 * booleans and currency share the 64-bit integer slot (currency scaled by 10000), floats and dates
 * use the double slot, and strings use the separate string member. The factories set the code and
 * one slot. The As conversions dispatch on the code through VarKind and parse strings when needed.
 * They throw EXVariantError naming the source type when a value cannot convert or does not fit.
 * Empty and Null convert to zero, false or the empty string rather than failing.
 */
#include "foundation/UXVariant.h"

#include "foundation/UXTextView.h"
#include "foundation/UXVarKind.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Used only for error texts; codes outside the known set print as "Unknown".
const char* TypeName(uint16_t t) {
    switch (t) {
    case varEmpty:
        return "Empty";
    case varNull:
        return "Null";
    case varSmallint:
        return "Smallint";
    case varInteger:
        return "Integer";
    case varSingle:
        return "Single";
    case varDouble:
        return "Double";
    case varCurrency:
        return "Currency";
    case varDate:
        return "Date";
    case varOleStr:
        return "OleStr";
    case varBoolean:
        return "Boolean";
    case varShortInt:
        return "ShortInt";
    case varByte:
        return "Byte";
    case varWord:
        return "Word";
    case varLongWord:
        return "LongWord";
    case varInt64:
        return "Int64";
    case varStrArg:
        return "StrArg";
    case varString:
        return "String";
    default:
        return "Unknown";
    }
}

[[noreturn]] void CastError(uint16_t from, const char* to) {
    throw EXVariantError(std::string("Could not convert variant of type (") + TypeName(from) +
                         ") into type (" + to + ")");
}

[[noreturn]] void OverflowError(uint16_t from, const char* to) {
    throw EXVariantError(std::string("Overflow while converting variant of type (") + TypeName(from) +
                         ") into type (" + to + ")");
}

// Booleans convert as the integers 0 and -1; dates as their day numbers.
bool IsIntegerCode(uint16_t t) {
    return VarKind(t) == TXVarKind::Int || VarKind(t) == TXVarKind::Bool;
}

bool IsFloatCode(uint16_t t) {
    return VarKind(t) == TXVarKind::Float || VarKind(t) == TXVarKind::Date;
}

bool ParseInt64(std::string_view s, int64_t& out) {
    s = TrimView(s);
    // std::from_chars rejects a leading '+', so it is dropped here. A lone "+" then fails as
    // empty.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return false;
    }
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole trimmed text must be consumed, so "12abc" and "1.5" fail here, leaving AsInt64 to
    // try them as decimals.
    return ec == std::errc() && p == s.data() + s.size();
}

// Accepts '.' or ',' as the decimal separator (texts typed in the Portuguese format carry a comma).
bool ParseDouble(std::string_view s, double& out) {
    s = TrimView(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    // The size cap bounds the copy below; longer texts are refused as numbers.
    if (s.empty() || s.size() > 400) {
        return false;
    }
    std::string buf(s);
    // A comma becomes the point only when no point is present, and only the first comma. So "1,5"
    // parses as 1.5, while "1.234,5" keeps its comma and fails.
    if (buf.find('.') == std::string::npos) {
        auto comma = buf.find(',');
        if (comma != std::string::npos) {
            buf[comma] = '.';
        }
    }
    // The general format accepts both fixed and exponent forms, such as "2.5e3".
    auto [p, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), out, std::chars_format::general);
    return ec == std::errc() && p == buf.data() + buf.size();
}

bool DoubleToInt64(double v, int64_t& out) {
    return RoundToInt64(v, out);
}

// Round scaled / 10000 to nearest, ties to even (the currency-to-integer rule).
int64_t CurrencyToInt64(int64_t scaled) {
    // C++ division truncates toward zero, so r carries the sign of scaled and the negative branch
    // mirrors the positive one. Examples: 25000 gives 2 (a tie, and 2 is already even), 35000
    // gives 4, and -35000 gives -4.
    int64_t q = scaled / 10000;
    int64_t r = scaled % 10000;
    if (r > 5000 || (r == 5000 && (q & 1))) {
        ++q;
    } else if (r < -5000 || (r == -5000 && (q & 1))) {
        --q;
    }
    return q;
}

std::string CurrencyText(int64_t scaled) {
    std::string out;
    // The negation is done unsigned so the most negative value still has a magnitude.
    uint64_t mag = scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    if (scaled < 0) {
        out += '-';
    }
    out += std::to_string(mag / 10000);
    unsigned frac = static_cast<unsigned>(mag % 10000);
    // Trailing zeros of the four fractional digits are dropped, and a whole amount gets no point.
    // So 12345 gives "1.2345", 15000 gives "1.5" and 20000 gives "2".
    if (frac != 0) {
        char digits[5] = {char('0' + frac / 1000), char('0' + frac / 100 % 10), char('0' + frac / 10 % 10),
                          char('0' + frac % 10), 0};
        int n = 4;
        // The loop stops before n reaches 0, because frac is non-zero and so some digit is not
        // '0'.
        while (digits[n - 1] == '0') {
            --n;
        }
        out += '.';
        out.append(digits, n);
    }
    return out;
}

template <typename T>
std::string ShortestText(T v) {
    char buf[64];
    // to_chars with no precision writes the shortest text that reads back as the same value. That
    // text fits well within 64 bytes for any float or double.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    return std::string(buf, p);
}

// Folds only ASCII letters; AsBool uses it to match "true" and "false".
bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = char(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = char(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

} // namespace

TXVariant TXVariant::Null() {
    return WithCode(varNull);
}

TXVariant TXVariant::WithCode(uint16_t code) {
    TXVariant r;
    r.mType = code;
    return r;
}

// The integer constructors all keep the value in the 64-bit slot.
#define SV_VARIANT_INT(fn, type, code)                                                                       \
    TXVariant TXVariant::fn(type v) {                                                                        \
        TXVariant r;                                                                                         \
        r.mType = code;                                                                                      \
        r.mV.i64 = static_cast<int64_t>(v);                                                                  \
        return r;                                                                                            \
    }
// Each line expands to a factory that widens its argument into mV.i64. The unsigned types stay
// non-negative, since int64_t holds every uint32_t value.
SV_VARIANT_INT(FromSmallint, int16_t, varSmallint)
SV_VARIANT_INT(FromShortInt, int8_t, varShortInt)
SV_VARIANT_INT(FromByte, uint8_t, varByte)
SV_VARIANT_INT(FromWord, uint16_t, varWord)
SV_VARIANT_INT(FromLongWord, uint32_t, varLongWord)
#undef SV_VARIANT_INT

TXVariant TXVariant::FromBool(bool v) {
    TXVariant r;
    r.mType = varBoolean;
    r.mV.i64 = v ? 1 : 0;
    return r;
}

TXVariant TXVariant::FromSingle(float v) {
    TXVariant r;
    r.mType = varSingle;
    // The float is widened to double for storage. AsString narrows it back, so 0.1f prints as
    // "0.1" rather than as the longer digits of the widened double.
    r.mV.d = static_cast<double>(v);
    return r;
}

TXVariant TXVariant::FromDate(double dayNumber) {
    TXVariant r;
    r.mType = varDate;
    r.mV.d = dayNumber;
    return r;
}

TXVariant TXVariant::FromCurrency(double v) {
    int64_t scaled = 0;
    if (!DoubleToCurrencyScaled(v, scaled)) {
        OverflowError(varDouble, "Currency");
    }
    return FromCurrencyScaled(scaled);
}

TXVariant TXVariant::FromString(std::string v) {
    TXVariant r;
    r.mType = varString;
    r.mS = std::move(v);
    return r;
}

TXVariant TXVariant::FromOleStr(std::string v) {
    TXVariant r;
    r.mType = varOleStr;
    r.mS = std::move(v);
    return r;
}

bool TXVariant::IsNumeric() const {
    return IsIntegerCode(mType) || IsFloatCode(mType) || mType == varCurrency;
}

int64_t TXVariant::AsInt64() const {
    // Empty and Null read as 0 instead of failing.
    if (mType == varEmpty || mType == varNull) {
        return 0;
    }
    if (IsIntegerCode(mType)) {
        return mV.i64;
    }
    if (mType == varCurrency) {
        // Currency rounds half to even: 2.5, stored as 25000, gives 2, while 3.5 gives 4.
        return CurrencyToInt64(mV.i64);
    }
    int64_t out = 0;
    // Floats and dates go through DoubleToInt64. When it reports failure, that is thrown as an
    // overflow.
    if (IsFloatCode(mType)) {
        if (!DoubleToInt64(mV.d, out)) {
            OverflowError(mType, "Int64");
        }
        return out;
    }
    if (IsString()) {
        // An integer text is tried exactly first, so large values keep full 64-bit precision. Only
        // when that fails is it read as a decimal, such as "12,7", and then converted like a
        // float.
        if (ParseInt64(mS, out)) {
            return out;
        }
        double d = 0;
        if (ParseDouble(mS, d)) {
            if (!DoubleToInt64(d, out)) {
                OverflowError(mType, "Int64");
            }
            return out;
        }
    }
    // Reached for strings that are not numbers and for codes of kind Other.
    CastError(mType, "Int64");
}

int32_t TXVariant::AsIntSlow() const {
    int64_t v = AsInt64();
    // The range is checked after the full 64-bit conversion, so 3000000000 throws an Integer
    // overflow instead of wrapping.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        OverflowError(mType, "Integer");
    }
    return static_cast<int32_t>(v);
}

double TXVariant::AsDouble() const {
    if (mType == varEmpty || mType == varNull) {
        return 0.0;
    }
    if (IsIntegerCode(mType)) {
        return static_cast<double>(mV.i64);
    }
    if (IsFloatCode(mType)) {
        return mV.d;
    }
    if (mType == varCurrency) {
        // Currency keeps four decimals: a stored 12345 reads as 1.2345.
        return static_cast<double>(mV.i64) / 10000.0;
    }
    double d = 0;
    if (IsString() && ParseDouble(mS, d)) {
        return d;
    }
    CastError(mType, "Double");
}

int64_t TXVariant::AsCurrencyScaled() const {
    if (mType == varEmpty || mType == varNull) {
        return 0;
    }
    if (mType == varCurrency) {
        return mV.i64;
    }
    if (IsIntegerCode(mType)) {
        // Comparing against the bounds divided by 10000 keeps the multiplication from overflowing.
        // About 922 trillion is the largest integer that fits as currency.
        if (mV.i64 > std::numeric_limits<int64_t>::max() / 10000 ||
            mV.i64 < std::numeric_limits<int64_t>::min() / 10000) {
            OverflowError(mType, "Currency");
        }
        return mV.i64 * 10000;
    }
    int64_t out = 0;
    // Floats, dates and strings all go through AsDouble. A text like "1,25" converts, and a
    // non-numeric one throws the Double cast error.
    if (!DoubleToCurrencyScaled(AsDouble(), out)) {
        OverflowError(mType, "Currency");
    }
    return out;
}

bool TXVariant::AsBool() const {
    if (mType == varEmpty || mType == varNull) {
        return false;
    }
    if (IsIntegerCode(mType) || mType == varCurrency) {
        return mV.i64 != 0;
    }
    if (IsFloatCode(mType)) {
        return mV.d != 0.0;
    }
    if (IsString()) {
        // The words are matched case-insensitively after trimming. Any other text counts by its
        // numeric value, so "0,0" is false and "2" is true.
        std::string_view t = TrimView(mS);
        if (IEquals(t, "true")) {
            return true;
        }
        if (IEquals(t, "false")) {
            return false;
        }
        double d = 0;
        if (ParseDouble(t, d)) {
            return d != 0.0;
        }
    }
    CastError(mType, "Boolean");
}

std::string TXVariant::AsString() const {
    if (mType == varEmpty || mType == varNull) {
        return {};
    }
    if (IsString()) {
        return mS;
    }
    if (mType == varBoolean) {
        // Any non-zero value in the integer slot reads as "True".
        return mV.i64 ? "True" : "False";
    }
    if (mType == varCurrency) {
        return CurrencyText(mV.i64);
    }
    if (IsIntegerCode(mType)) {
        return std::to_string(mV.i64);
    }
    if (mType == varSingle) {
        return ShortestText(static_cast<float>(mV.d));
    }
    if (IsFloatCode(mType)) {
        // Dates too: their day number; display formatting belongs to the format helpers.
        return ShortestText(mV.d);
    }
    CastError(mType, "String");
}

bool TXVariant::operator==(const TXVariant& other) const {
    // Values with different type codes never compare equal, even when they are numerically the
    // same: a varSmallint 1 and a varInteger 1 differ.
    if (mType != other.mType) {
        return false;
    }
    if (IsString()) {
        return mS == other.mS;
    }
    if (IsFloatCode(mType)) {
        // A plain double comparison, so a NaN is not equal to itself.
        return mV.d == other.mV.d;
    }
    if (IsIntegerCode(mType) || mType == varCurrency) {
        return mV.i64 == other.mV.i64;
    }
    return true; // empty, null and the codes without a value
}
