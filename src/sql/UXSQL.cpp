/*
 * TXSQL builds query text from clause parts, or takes a full SQLText that overrides them. It also
 * keeps typed parameters named by a prefix letter plus the name, a cursor mRecNo over mRecords,
 * master/detail links, and a serialised form. SetRecNo clamps the cursor to -1..RecordCount, and
 * CurrentIndex raises at Bof or Eof. Every current-record accessor goes through it.
 * Cursor-changing steps such as delete, filter and fetch re-clamp or reset mRecNo.
 */
#include "sql/UXSQL.h"

#include "foundation/UXTextView.h"

#include "sql/UXSQLCommandSink.h"

#include <algorithm>
#include <limits>

namespace {

// The first item brings the keyword, later ones a comma. Example: AddSelect("A"), then
// AddSelect("B") gives "SELECT A,B".
void AddListPart(std::string& part, std::string_view keyword, std::string_view s) {
    if (part.empty()) {
        part = std::string(keyword) + std::string(s);
    } else {
        part += ",";
        part += s;
    }
}

// Each condition is wrapped in parentheses and joined by AND; "(" and ")" open and close a group.
// Example: "X=1", "(", "Y=2", ")" gives "WHERE (X=1) AND ( (Y=2))".
void AddConditionPart(std::string& part, std::string_view keyword, std::string_view s) {
    if (s.empty()) {
        return;
    }
    if (s == ")") {
        part += ")";
        return;
    }
    if (part.empty()) {
        part = keyword;
    } else if (part.back() != '(') {
        part += " AND";
    }
    if (s == "(") {
        part += " (";
    } else {
        part += " (";
        part += s;
        part += ")";
    }
}

} // namespace

TXSQL::~TXSQL() {
    // Unlinks this from its master, then clears each detail's master pointer so none keeps
    // pointing at this object.
    SetMaster(nullptr);
    for (TXSQL* d : mDetails) {
        d->mMaster = nullptr;
    }
}

// ---- text ---------------------------------------------------------------------------------------

void TXSQL::AddSelect(std::string_view s) {
    AddListPart(SQLSelect, "SELECT ", s);
}
void TXSQL::AddFrom(std::string_view s) {
    AddListPart(SQLFrom, "FROM ", s);
}
void TXSQL::AddGroupBy(std::string_view s) {
    AddListPart(SQLGroupBy, "GROUP BY ", s);
}
void TXSQL::AddOrderBy(std::string_view s) {
    AddListPart(SQLOrderBy, "ORDER BY ", s);
}
void TXSQL::AddWhere(std::string_view s) {
    AddConditionPart(SQLWhere, "WHERE", s);
}
void TXSQL::AddHaving(std::string_view s) {
    AddConditionPart(SQLHaving, "HAVING", s);
}

void TXSQL::ClearSQL() {
    SQLSelect.clear();
    SQLFrom.clear();
    SQLWhere.clear();
    SQLGroupBy.clear();
    SQLHaving.clear();
    SQLOrderBy.clear();
    SQLText.clear();
}

std::string TXSQL::EffectiveText() const {
    if (!SQLText.empty()) {
        return SQLText;
    }
    // Parts are joined with single spaces even when empty, so a query with only SELECT and FROM
    // ends in four spaces.
    return SQLSelect + " " + SQLFrom + " " + SQLWhere + " " + SQLGroupBy + " " + SQLHaving + " " + SQLOrderBy;
}

// ---- parameters ---------------------------------------------------------------------------------

void TXSQL::SetParam(char prefix, std::string_view name, const TXVariant& v) {
    std::string bare(TrimView(name));
    // An empty or null value is stored under the '*' prefix with a Null value instead of its type
    // prefix.
    bool isNull = v.IsEmptyOrNull();
    std::string full = std::string(1, isNull ? '*' : prefix) + bare;
    // The same parameter under another prefix would reach the server twice with two values.
    bool clash = false;
    for (int i = 0; i < Params.Count(); ++i) {
        const std::string& n = Params.Name(i);
        // Compares the name after its prefix letter; a clash is the same bare name under a
        // different full name. Example: "SCOD" exists and ParamInteger("COD", 5) makes "ICOD", so
        // "SCOD" is removed.
        if (!n.empty() && SameTextAscii(std::string_view(n).substr(1), bare) && !SameTextAscii(n, full)) {
            clash = true;
            break;
        }
    }
    if (clash) {
        // The list is rebuilt from the other parameters in their order, dropping every entry with
        // this bare name.
        std::vector<std::pair<std::string, TXVariant>> keep;
        for (int i = 0; i < Params.Count(); ++i) {
            const std::string& n = Params.Name(i);
            if (n.empty() || !SameTextAscii(std::string_view(n).substr(1), bare)) {
                keep.emplace_back(n, Params.Value(i).AsVariant());
            }
        }
        Params.Clear();
        for (auto& [n, value] : keep) {
            Params.ValueOf(n).SetVariant(value);
        }
    }
    Params.ValueOf(full).SetVariant(isNull ? TXVariant::Null() : v);
}

void TXSQL::ParamString(std::string_view name, const TXVariant& v) {
    // Each Param* converts a non-empty value to its type before SetParam; empty or null passes
    // through so it takes the '*' prefix.
    SetParam('S', name, v.IsEmptyOrNull() ? v : TXVariant::FromString(v.AsString()));
}

void TXSQL::ParamInteger(std::string_view name, const TXVariant& v) {
    if (v.IsEmptyOrNull()) {
        SetParam('I', name, v);
        return;
    }
    int64_t i = v.AsInt64();
    // Example: 5 is stored as a 32-bit integer, 3000000000 as 64-bit.
    bool fits = i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max();
    SetParam('I', name, fits ? TXVariant::FromInt(static_cast<int32_t>(i)) : TXVariant::FromInt64(i));
}

void TXSQL::ParamCurrency(std::string_view name, const TXVariant& v) {
    SetParam('C', name, v.IsEmptyOrNull() ? v : TXVariant::FromCurrencyScaled(v.AsCurrencyScaled()));
}

void TXSQL::ParamFloat(std::string_view name, const TXVariant& v) {
    SetParam('E', name, v.IsEmptyOrNull() ? v : TXVariant::FromDouble(v.AsDouble()));
}

void TXSQL::ParamDateTime(std::string_view name, const TXVariant& v) {
    SetParam('D', name, v.IsEmptyOrNull() ? v : TXVariant::FromDate(v.AsDouble()));
}

void TXSQL::ParamBlob(std::string_view name, const TXVariant& v) {
    SetParam('B', name, v.IsEmptyOrNull() ? v : TXVariant::FromString(v.AsString()));
}

// ---- cursor -------------------------------------------------------------------------------------

void TXSQL::Next() {
    // At Eof the cursor stays where it is.
    if (!Eof()) {
        SetRecNo(mRecNo + 1);
    }
}

void TXSQL::SetRecNo(int32_t recNo) {
    // Example with 3 records: SetRecNo(7) gives 3 and SetRecNo(-5) gives -1.
    mRecNo = std::clamp(recNo, -1, static_cast<int32_t>(RecordCount()));
}

void TXSQL::ClampRecNo() {
    SetRecNo(mRecNo);
}

int TXSQL::CurrentIndex() const {
    if (Eof()) {
        throw EXSQLError("Error accessing EOF");
    }
    if (Bof()) {
        throw EXSQLError("Error accessing BOF");
    }
    return mRecNo;
}

const TXVariant& TXSQL::FieldValue(std::string_view name) const {
    int field = Struct().FieldIndex(name);
    return mRecords.Record(CurrentIndex()).Value(static_cast<size_t>(field));
}

const TXVariant& TXSQL::FieldValueAt(int index, std::string_view name) const {
    // The static lets the Null be returned by reference.
    static const TXVariant null = TXVariant::Null();
    mRecords.CheckIndex(index);
    int field = Struct().FieldIndex(name);
    // An index beyond the loaded part of an incomplete fetch reads as Null.
    if (!mRecords.Complete && index >= mRecords.LoadedCount) {
        return null;
    }
    return mRecords.Record(index).Value(static_cast<size_t>(field));
}

const TXVariant& TXSQL::OldFieldValue(std::string_view name) const {
    int field = Struct().FieldIndex(name);
    return mRecords.Record(CurrentIndex()).OldValue(static_cast<size_t>(field));
}

uint8_t TXSQL::RecordState() const {
    return mRecords.Record(CurrentIndex()).State;
}

uint8_t TXSQL::RecordState(int index) const {
    mRecords.CheckIndex(index);
    return mRecords.Record(index).State;
}

void TXSQL::SetRecordState(uint8_t state) {
    mRecords.Record(CurrentIndex()).State = state;
}

void TXSQL::SetRecordState(int index, uint8_t state) {
    mRecords.CheckIndex(index);
    mRecords.Record(index).State = state;
}

uint8_t TXSQL::RecordMark() const {
    return mRecords.Record(CurrentIndex()).Mark;
}

uint8_t TXSQL::RecordMark(int index) const {
    mRecords.CheckIndex(index);
    return mRecords.Record(index).Mark;
}

void TXSQL::SetRecordMark(uint8_t mark) {
    mRecords.Record(CurrentIndex()).Mark = mark;
}

void TXSQL::SetRecordMark(int index, uint8_t mark) {
    mRecords.CheckIndex(index);
    mRecords.Record(index).Mark = mark;
}

// ---- editing ------------------------------------------------------------------------------------

void TXSQL::SetFieldValue(std::string_view name, const TXVariant& v) {
    int field = Struct().FieldIndex(name);
    TXSQLRecord& r = mRecords.Record(CurrentIndex());
    size_t n = static_cast<size_t>(Struct().FieldCount());
    // The first edit copies the values into OldValues, padded with Null to the field count. Later
    // edits keep that copy, so OldFieldValue keeps the value from before editing.
    if (!r.Edited) {
        r.OldValues = r.Values;
        r.OldValues.resize(n, TXVariant::Null());
        r.Edited = true;
    }
    r.SetValue(static_cast<size_t>(field), n, v);
}

// Unlike SetFieldValue, this neither copies old values nor sets Edited.
void TXSQL::SetFieldValueAt(int index, std::string_view name, const TXVariant& v) {
    mRecords.CheckIndex(index);
    int field = Struct().FieldIndex(name);
    mRecords.Record(index).SetValue(static_cast<size_t>(field), static_cast<size_t>(Struct().FieldCount()),
                                    v);
}

void TXSQL::InsertRecord(int index, uint8_t state) {
    mRecNo = mRecords.InsertRecord(index, state);
}

void TXSQL::DeleteRecord(int index) {
    // -1 stands for the current record.
    if (index == -1) {
        index = CurrentIndex();
    }
    mRecords.DeleteRecord(index);
    // Deleting before the cursor keeps it on the same record (5 → 4 after deleting 2). Deleting
    // the current record 2 goes 2 → 1 → 2, the successor. Deleting after the cursor leaves it as
    // is, and the clamp turns a deleted last record into Eof.
    if (mRecNo >= index) {
        --mRecNo;
        if (mRecNo == index - 1) {
            ++mRecNo; // the successor becomes current
        }
    }
    ClampRecNo();
}

// ---- searching and positioning ------------------------------------------------------------------

bool TXSQL::Locate(const TXDataList& values) {
    std::vector<std::pair<size_t, const TXVariant*>> wanted;
    for (int i = 0; i < values.Count(); ++i) {
        // Names that are not fields of the result are ignored.
        int field = Struct().IndexOf(values.Name(i));
        if (field >= 0) {
            wanted.emplace_back(static_cast<size_t>(field), &values.Value(i).AsVariant());
        }
    }
    if (wanted.empty()) {
        // With no usable name, this succeeds without moving.
        return true;
    }
    // Searches forward from the current record, or from 0 at Bof; on failure the cursor ends at
    // RecordCount.
    if (mRecNo < 0) {
        mRecNo = 0;
    }
    for (; mRecNo < RecordCount(); ++mRecNo) {
        const TXSQLRecord& r = mRecords.Record(mRecNo);
        bool all = std::all_of(wanted.begin(), wanted.end(),
                               [&](const auto& w) { return SQLValuesEqual(r.Value(w.first), *w.second); });
        if (all) {
            return true;
        }
    }
    return false;
}

bool TXSQL::Contains(const TXDataList& values) {
    int32_t saved = mRecNo;
    // The saved position is restored, so the cursor does not move whatever the result.
    First();
    bool found = Locate(values);
    SetRecNo(saved);
    return found;
}

void TXSQL::PushPosition(bool suspendFilter) {
    // Positions form a stack. The filter is switched off only when asked for and currently on, and
    // PopPosition switches it back on only for the entry that switched it off.
    SavedPosition p{mRecNo, false};
    if (suspendFilter && Filtered()) {
        SetFiltered(false);
        p.filterSuspended = true;
    }
    mPositions.push_back(p);
}

void TXSQL::PopPosition() {
    if (mPositions.empty()) {
        return;
    }
    SavedPosition p = mPositions.back();
    mPositions.pop_back();
    if (p.filterSuspended && !Filtered()) {
        SetFiltered(true);
    }
    SetRecNo(p.recNo); // after the filter, so the cursor stays inside the visible records
}

void TXSQL::SetFiltered(bool on) {
    mRecords.SetFiltered(on);
    // The filter changes the visible record count, so the cursor is clamped again.
    ClampRecNo();
}

// ---- masters and details ------------------------------------------------------------------------

void TXSQL::SetMaster(TXSQL* other) {
    if (other == mMaster) {
        return;
    }
    // Walks up from the new master; finding this would close a cycle, so the link is left
    // unchanged. Example: with A the master of B, A.SetMaster(B) does nothing.
    for (TXSQL* p = other; p != nullptr; p = p->mMaster) {
        if (p == this) {
            return;
        }
    }
    if (mMaster != nullptr) {
        auto& list = mMaster->mDetails;
        // Removes this from the old master's detail list.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    mMaster = other;
    if (other != nullptr) {
        other->mDetails.push_back(this);
    }
}

// ---- serialisation ------------------------------------------------------------------------------

void TXSQL::SaveToData(TXData& d) const {
    // The order of these writes is the serialised layout: the integer 1, the effective text, the
    // transaction mark name, then the parameters.
    PutI(d, 1);
    PutS(d, EffectiveText());
    PutS(d, TransactionStatusName(TransactionMark));
    Params.SaveToData(d);
}

void TXSQL::FetchStructIn(TXData& d, int32_t totalCount) {
    mRecords.LoadStructure(d, totalCount);
    // After new structure the cursor sits before the first record.
    mRecNo = -1;
}

TXSQLFetchResult TXSQL::FetchIn(TXData& d) {
    TXSQLFetchResult r = mRecords.FetchIn(d);
    // Only a batch that starts at row 0 and has rows moves the cursor, onto record 0; later
    // batches leave it.
    if (r.First == 0 && r.Count > 0) {
        SetRecNo(0);
    }
    return r;
}
