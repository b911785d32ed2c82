/*
 * Reads a Manual project's treatments and pairs them with treatment wells. Load keeps each row's
 * ncc and collection order and tracks the lowest and highest ncc. Relate then marks the leading
 * treatments as placed in the wells it is given.
 */
#include "genotyping/plates/UTTrat_Manual.h"

#include "foundation/UXText.h"
#include "sql/UXSQL.h"

#include <algorithm>

namespace gabarito {

namespace {

int64_t Int(const TXVariant& v) {
    return v.IsEmptyOrNull() ? 0 : v.AsInt64();
}

} // namespace

void TTrat_Manual::Load(const TXSQL& rows) {
    mTratamentos.clear();
    mNccMin = mNccMax = 0;
    for (int i = 0; i < rows.RecordCount(); ++i) {
        TTratamento t;
        t.Ncc = Int(rows.FieldValueAt(i, "ncc"));
        t.OrdemColeta = Int(rows.FieldValueAt(i, "ordem_coleta"));
        // The first row sets both bounds; with no rows both stay 0.
        mNccMin = mTratamentos.empty() ? t.Ncc : std::min(mNccMin, t.Ncc);
        mNccMax = mTratamentos.empty() ? t.Ncc : std::max(mNccMax, t.Ncc);
        mTratamentos.push_back(t);
    }
}

int TTrat_Manual::Relate(const TXSQL& rows) {
    // Pairing stops at the shorter list: 10 treatments and 8 wells place the first 8 and leave the
    // last 2 with Colocado false.
    const int n = std::min(static_cast<int>(mTratamentos.size()), rows.RecordCount());
    for (int i = 0; i < n; ++i) {
        TTratamento& t = mTratamentos[static_cast<size_t>(i)];
        t.Colocado = true;
        t.IdPlaca = Int(rows.FieldValueAt(i, "id_placa"));
        t.Placa = static_cast<int>(Int(rows.FieldValueAt(i, "placa")));
        t.Poco = TrimRight(rows.FieldValueAt(i, "poco").AsString());
    }
    return n;
}

} // namespace gabarito
