/*
 * Keeps the rows of a fetched query. LoadStructure sizes the list to the server's total with
 * default records, FetchIn fills pages of them in place, and LoadedCount and Complete track how
 * many have arrived. InsertRecord and DeleteRecord edit the visible rows, and deleted rows that
 * came from the server are set aside in mDeleted. SetFiltered moves rows that fail FilterValues
 * into mHidden and back. The comparison it uses is SQLValuesEqual, which matches values across
 * kinds, so text, integers, currency and floats holding the same number compare equal.
 */
#include "sql/UXSQLRecordList.h"

#include "foundation/UXVarKind.h"
#include "sql/UXSQLWire.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Coarse kinds used only for comparison; dates count as reals, so they compare as numbers.
enum class Kind { None, Bool, Int, Curr, Real, Str, Other };

Kind KindOf(const TXVariant& v) {
    switch (VarKind(v.Type())) {
    case TXVarKind::None:
        return Kind::None;
    case TXVarKind::Bool:
        return Kind::Bool;
    case TXVarKind::Int:
        return Kind::Int;
    case TXVarKind::Currency:
        return Kind::Curr;
    case TXVarKind::Float:
    case TXVarKind::Date:
        return Kind::Real;
    case TXVarKind::Str:
        return Kind::Str;
    case TXVarKind::Other:
        break;
    }
    return Kind::Other;
}

// A number read from the whole text (surrounding blanks allowed), as int64 when it has no fraction.
struct Parsed {
    bool ok = false;
    bool isInt = false;
    int64_t i = 0;
    double d = 0;
};

// Tries an integer parse first, then a floating-point one, and each must consume the whole trimmed
// text. " 42 " gives the integer 42. "4.5" stops the integer parse at '.' and gives 4.5. "1e3"
// gives the real 1000. Blank text or "12x" leaves ok false.
Parsed ParseNumber(const std::string& text) {
    Parsed p;
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos) {
        return p;
    }
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    auto ri = std::from_chars(first, last, p.i);
    if (ri.ec == std::errc() && ri.ptr == last) {
        p.ok = p.isInt = true;
        p.d = static_cast<double>(p.i);
        return p;
    }
    auto rd = std::from_chars(first, last, p.d);
    p.ok = rd.ec == std::errc() && rd.ptr == last;
    return p;
}

// Currency is compared through its scaled integer, so exact amounts never pass through floating
// point. Against an integer, scaled 30000 equals 3, while 25000 equals no integer because 25000 %
// 10000 is not 0. Any other pair, including one with a real, is compared as doubles.
bool NumbersEqual(const TXVariant& a, Kind ka, const TXVariant& b, Kind kb) {
    if (ka == Kind::Int && kb == Kind::Int) {
        return a.AsInt64() == b.AsInt64();
    }
    if (ka == Kind::Curr && kb == Kind::Curr) {
        return a.AsCurrencyScaled() == b.AsCurrencyScaled();
    }
    if ((ka == Kind::Curr && kb == Kind::Int) || (ka == Kind::Int && kb == Kind::Curr)) {
        const TXVariant& c = ka == Kind::Curr ? a : b;
        const TXVariant& n = ka == Kind::Curr ? b : a;
        int64_t scaled = c.AsCurrencyScaled();
        return scaled % 10000 == 0 && scaled / 10000 == n.AsInt64();
    }
    auto real = [](const TXVariant& v, Kind k) {
        return k == Kind::Curr ? static_cast<double>(v.AsCurrencyScaled()) / 10000.0 : v.AsDouble();
    };
    return real(a, ka) == real(b, kb);
}

bool IsNumberKind(Kind k) {
    return k == Kind::Int || k == Kind::Curr || k == Kind::Real;
}

} // namespace

// A null equals only a null, and a Bool equals only a Bool. A string against a number is parsed,
// so "3" equals currency 3 and " 2.5 " equals the float 2.5, while "abc" equals no number. Pairs
// of any other kinds fall back to the variant's own ==.
bool SQLValuesEqual(const TXVariant& a, const TXVariant& b) {
    Kind ka = KindOf(a);
    Kind kb = KindOf(b);
    if (ka == Kind::None || kb == Kind::None) {
        return ka == kb;
    }
    if (ka == Kind::Str && kb == Kind::Str) {
        return a.AsString() == b.AsString();
    }
    if (ka == Kind::Bool || kb == Kind::Bool) {
        return ka == kb && a.AsBool() == b.AsBool();
    }
    if (IsNumberKind(ka) && IsNumberKind(kb)) {
        return NumbersEqual(a, ka, b, kb);
    }
    if ((ka == Kind::Str && IsNumberKind(kb)) || (kb == Kind::Str && IsNumberKind(ka))) {
        const TXVariant& s = ka == Kind::Str ? a : b;
        const TXVariant& n = ka == Kind::Str ? b : a;
        Kind kn = ka == Kind::Str ? kb : ka;
        Parsed p = ParseNumber(s.AsString());
        if (!p.ok) {
            return false;
        }
        if (p.isInt) {
            return NumbersEqual(TXVariant::FromInt64(p.i), Kind::Int, n, kn);
        }
        return NumbersEqual(TXVariant::FromDouble(p.d), Kind::Real, n, kn);
    }
    return a == b;
}

void TXSQLRecordList::CheckIndex(int index) const {
    if (index < 0) {
        throw EXSQLError("Error accessing BOF");
    }
    if (index >= Count()) {
        throw EXSQLError("Error accessing EOF");
    }
}

void TXSQLRecordList::Clear() {
    mRecords.clear();
    mDeleted.clear();
    mHidden.clear();
    LoadedCount = 0;
}

// The count is checked before the structure is replaced, so a bad header leaves the old rows
// intact. After that, every position holds a default record until its page arrives.
void TXSQLRecordList::LoadStructure(TXData& d, int32_t totalCount) {
    if (totalCount < 0) {
        throw EXDataError("invalid record count " + std::to_string(totalCount));
    }
    Struct.LoadFromData(d);
    Clear();
    mRecords.resize(static_cast<size_t>(totalCount));
}

TXSQLFetchResult TXSQLRecordList::FetchIn(TXData& d) {
    TXSQLWirePage page = ReadPageTypes(d, Struct.Types());
    TXSQLFetchResult result;
    result.First = page.firstPosition;
    result.Count = static_cast<int32_t>(page.entries.size());
    // Check every position before storing anything: a page never lands outside the placeholders.
    for (size_t i = 0; i < page.entries.size(); ++i) {
        int64_t pos = static_cast<int64_t>(page.firstPosition) + static_cast<int64_t>(i);
        if (page.entries[i] && (pos < 0 || pos >= Count())) {
            throw EXDataError("invalid position in TXSQLRecordList.FetchIn");
        }
    }
    for (size_t i = 0; i < page.entries.size(); ++i) {
        if (!page.entries[i]) {
            continue;
        }
        TXSQLRecord& r = mRecords[static_cast<size_t>(page.firstPosition) + i];
        if (r.State == rsPlaceholder) {
            ++LoadedCount; // a position sent twice counts once
        }
        r.Values = std::move(*page.entries[i]);
        r.OldValues.clear();
        r.Edited = false;
        r.State = rsLoaded;
    }
    // Complete is set only when every placeholder has been filled; a page with skipped entries
    // leaves it false.
    Complete = Count() == LoadedCount;
    return result;
}

// -1 appends, and any other index must lie in 0..Count, where Count itself also appends. The new
// row gets one null per structure field and is not counted in LoadedCount.
int TXSQLRecordList::InsertRecord(int index, uint8_t state) {
    if (index == -1) {
        index = Count();
    } else if (index < 0) {
        throw EXSQLError("Error accessing BOF");
    } else if (index > Count()) {
        throw EXSQLError("Error accessing EOF");
    }
    TXSQLRecord r;
    r.State = state;
    r.Values.assign(static_cast<size_t>(Struct.FieldCount()), TXVariant::Null());
    mRecords.insert(mRecords.begin() + index, std::move(r));
    return index;
}

void TXSQLRecordList::DeleteRecord(int index) {
    CheckIndex(index);
    auto it = mRecords.begin() + index;
    // Only rows that came from the server are remembered in mDeleted; an inserted row or an
    // unfetched placeholder simply disappears.
    if (it->State == rsLoaded) {
        mDeleted.push_back(std::move(*it));
    }
    mRecords.erase(it);
}

void TXSQLRecordList::SetFiltered(bool on) {
    if (on == mFiltered) {
        return;
    }
    // Hidden rows return at the end of the list, after the kept ones, so the row order after
    // switching the filter off can differ from before.
    if (!on) {
        for (auto& r : mHidden) {
            mRecords.push_back(std::move(r));
        }
        mHidden.clear();
        mFiltered = false;
        return;
    }
    // Validate every filter field before moving any record.
    std::vector<std::pair<int, const TXVariant*>> checks;
    for (int i = 0; i < FilterValues.Count(); ++i) {
        const std::string& name = FilterValues.Name(i);
        int field = Struct.IndexOf(name);
        if (field < 0) {
            throw EXSQLError("campo " + name + " inexistente para filtro");
        }
        TXSQLStructDataType t = Struct.Field(field).Type;
        if (t == sftUnknown || t == sftBlob) {
            throw EXSQLError("Invalid filter of datatype BLOB");
        }
        checks.emplace_back(field, &FilterValues.Value(i).AsVariant());
    }
    // An empty FilterValues keeps every row. Records are moved, not copied, into the kept and
    // hidden lists.
    std::vector<TXSQLRecord> kept;
    std::vector<TXSQLRecord> hidden;
    for (auto& r : mRecords) {
        bool keep = std::all_of(checks.begin(), checks.end(), [&](const auto& c) {
            return SQLValuesEqual(r.Value(static_cast<size_t>(c.first)), *c.second);
        });
        (keep ? kept : hidden).push_back(std::move(r));
    }
    mRecords = std::move(kept);
    mHidden = std::move(hidden);
    mFiltered = true;
}
