/*
 * Turns one query's rows into the values of CSV lines. Bind must run before Line for each query:
 * it resolves every report column's field name to an index once and finds the package fields. Line
 * then reads values by index and formats each one by its column kind. AddCounts fills a
 * per-package map of seeds not collected from a counts query; Line reads it for package rows, and
 * the map lasts until ClearCounts.
 */
#include "genotyping/reports/UXGenotipagemRelLines.h"

#include "foundation/UPTFormat.h"
#include "sql/UXSQL.h"

namespace {

// A negative index gives one shared null value, so columns with no field format as empty (or as
// the null code of a status).
const TXVariant& ValueAt(const TXSQL& rows, int row, int field) {
    static const TXVariant null = TXVariant::Null();
    return field < 0 ? null : rows.Records().Record(row).Value(static_cast<size_t>(field));
}

// String values are copied as stored; other types go through AsString.
void PutText(std::string& out, const TXVariant& v) {
    if (v.IsEmptyOrNull())
        out.clear();
    else if (v.IsString())
        out.assign(v.StringRef());
    else
        out = v.AsString();
}

void PutInteger(std::string& out, const TXVariant& v) {
    if (v.IsEmptyOrNull())
        out.clear();
    else
        out = std::to_string(v.AsInt64());
}

void PutNumber(std::string& out, const TXVariant& v) {
    if (v.IsEmptyOrNull())
        out.clear();
    else
        out = FloatToStr(v.AsDouble());
}

// Reads an integer, with the given fallback standing in for null or empty.
int64_t IntOr(const TXVariant& v, int64_t null) {
    return v.IsEmptyOrNull() ? null : v.AsInt64();
}

} // namespace

void TXGenotipagemRelLines::Bind(const TXRelReport& report, const TXRelQuery& query, const TXSQL& rows) {
    mError = query.Error;
    const TXSQLStruct& s = rows.Struct();
    mColumns.clear();
    for (const TXRelColumn& c : report.Columns)
        mColumns.push_back({c.Kind, c.Field.empty() ? -1 : s.FieldIndex(c.Field)});
    // These indexes stay -1 in queries that do not select the field, which turns off the package
    // and seed-count columns.
    mPackage = s.IndexOf("merge_order_sequence");
    mPackId = s.IndexOf("id");
    mPackStatus = s.IndexOf("status");
    mToCollect = s.IndexOf("smt_selecionar");
}

void TXGenotipagemRelLines::Line(const TXSQL& rows, int row, std::vector<std::string>& out) const {
    // One more value than columns; it stays empty so the joined line ends with ";".
    out.resize(mColumns.size() + 1);
    // A well belongs to a package when its merge order sequence (null as 0) is not 0.
    const bool packed = mPackage >= 0 && IntOr(ValueAt(rows, row, mPackage), 0) != 0;
    // A package's seeds; the collected ones count only from "produced" (status 3) on.
    const int64_t toCollect = mToCollect >= 0 ? IntOr(ValueAt(rows, row, mToCollect), 0) : 0;
    // counted needs the smt_selecionar field and a status of 3 or more; a null status reads as -1
    // and is not counted. With toCollect 10, NotCollected 4 and status 4: collected 6, not
    // collected 4; with status 1 both are 0.
    const bool counted = mToCollect >= 0 && IntOr(ValueAt(rows, row, mPackStatus), -1) >= 3;
    const int64_t notCollected = counted ? NotCollected(IntOr(ValueAt(rows, row, mPackId), 0)) : 0;
    for (size_t i = 0; i < mColumns.size(); ++i) {
        const TBound& c = mColumns[i];
        std::string& o = out[i];
        const TXVariant& v = ValueAt(rows, row, c.Field);
        switch (c.Kind) {
        case rcText:
            PutText(o, v);
            break;
        case rcInteger:
            PutInteger(o, v);
            break;
        case rcNumber:
            PutNumber(o, v);
            break;
        case rcPlateStatus:
            // Null codes become 0 for plates and seeds ("Disponível.", "Não Coletado") but -1 for
            // packages, which prints empty.
            o = TXGenotipagemRelTable::PlateStatusText(IntOr(v, 0));
            break;
        case rcPackageStatus:
            o = TXGenotipagemRelTable::PackageStatusText(IntOr(v, -1));
            break;
        case rcSeedStatus:
            o = TXGenotipagemRelTable::SeedStatusText(IntOr(v, 0));
            break;
        case rcError:
            o = mError;
            break;
        // The package columns stay empty for wells with no package, so rows of the same report mix
        // filled and empty cells.
        case rcPackSelected:
            if (packed)
                o = "SIM";
            else
                o.clear();
            break;
        case rcPackNumber:
            if (packed)
                PutNumber(o, v);
            else
                o.clear();
            break;
        case rcPackText:
            if (packed)
                PutText(o, v);
            else
                o.clear();
            break;
        case rcToCollect:
            o = std::to_string(toCollect);
            break;
        case rcCollected:
            o = std::to_string(counted ? toCollect - notCollected : 0);
            break;
        case rcNotCollected:
            o = std::to_string(counted ? notCollected : 0);
            break;
        }
    }
    // The extra trailing value is cleared each time, since out's strings are reused from the
    // previous row.
    out.back().clear();
}

void TXGenotipagemRelLines::AddCounts(const TXSQL& rows) {
    const TXSQLStruct& s = rows.Struct();
    const int package = s.FieldIndex("id_pcte_chipper");
    const int count = s.FieldIndex("count_smt_nsel");
    // Rows with a null package are skipped; each package can have several rows (one per
    // status_chipper), which add up. Package 7 with counts 3 and 1 totals 4.
    for (int i = 0; i < rows.RecordCount(); ++i) {
        const TXVariant& p = ValueAt(rows, i, package);
        if (!p.IsEmptyOrNull())
            mNotCollected[p.AsInt64()] += IntOr(ValueAt(rows, i, count), 0);
    }
}

// A package missing from the counts has 0 seeds not collected.
int64_t TXGenotipagemRelLines::NotCollected(int64_t package) const {
    const auto it = mNotCollected.find(package);
    return it == mNotCollected.end() ? 0 : it->second;
}
