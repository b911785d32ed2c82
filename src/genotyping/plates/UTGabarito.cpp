/*
 * Loads a project's template from rows into plates, created in the order each plate number is
 * first seen. Each plate keeps its wells sorted by collection order, and a repeated order is
 * dropped. The template also counts treatment wells and forms plate names and six-digit keys.
 */
#include "genotyping/plates/UTGabarito.h"

#include "foundation/UXText.h"
#include "sql/UXSQL.h"

#include <algorithm>

namespace gabarito {

namespace {

int64_t Int(const TXVariant& v) {
    return v.IsEmptyOrNull() ? 0 : v.AsInt64();
}

std::string Text(const TXVariant& v) {
    return v.IsEmptyOrNull() ? std::string() : TrimRight(v.AsString());
}

} // namespace

bool TPoco::Tratamento() const {
    return SameText(Amostra, "T");
}

bool TPlaca::Add(const TPoco& poco) {
    // A binary search over wells kept sorted by SeqColeta. For example, with orders 1 and 3 held,
    // adding 2 inserts it between them, while adding 3 again returns false.
    const auto at = std::lower_bound(mPocos.begin(), mPocos.end(), poco.SeqColeta,
                                     [](const TPoco& p, int seq) { return p.SeqColeta < seq; });
    if (at != mPocos.end() && at->SeqColeta == poco.SeqColeta)
        return false;
    mPocos.insert(at, poco);
    return true;
}

int TPlaca::Tratamentos() const {
    return static_cast<int>(
        std::count_if(mPocos.begin(), mPocos.end(), [](const TPoco& p) { return p.Tratamento(); }));
}

void TGabarito::Clear() {
    mPlacas.clear();
    DigitoPlaca = 0;
    Offset = 0;
}

void TGabarito::Load(const TXSQL& rows) {
    mPlacas.clear();
    for (int i = 0; i < rows.RecordCount(); ++i) {
        // digito_placa comes from the first row even when that row carries no well.
        if (i == 0)
            DigitoPlaca = static_cast<int>(Int(rows.FieldValueAt(0, "digito_placa")));
        // A project whose template has no wells still gives its one row of the outer join.
        const TXVariant placa = rows.FieldValueAt(i, "placa");
        if (placa.IsEmptyOrNull())
            continue;
        TPoco p;
        p.Coluna = static_cast<int>(Int(rows.FieldValueAt(i, "coluna")));
        p.Linha = static_cast<int>(Int(rows.FieldValueAt(i, "linha")));
        p.Amostra = Text(rows.FieldValueAt(i, "amostra"));
        p.SeqColeta = static_cast<int>(Int(rows.FieldValueAt(i, "seq_coleta")));
        p.Poco = Text(rows.FieldValueAt(i, "poco"));
        p.InfoControle = Text(rows.FieldValueAt(i, "info_controle"));
        const int n = static_cast<int>(Int(placa));
        // A linear search for each row. A new plate goes to the back, so plates stay in the order
        // they were first seen.
        TPlaca* target = FindPlaca(n);
        if (!target) {
            TPlaca np;
            np.Placa = n;
            np.Key = Key(n);
            mPlacas.push_back(std::move(np));
            // The pointer to back() is used at once, before any later push_back can move the
            // vector.
            target = &mPlacas.back();
        }
        target->Add(p);
    }
}

TPlaca* TGabarito::FindPlaca(int placa) {
    for (TPlaca& p : mPlacas)
        if (p.Placa == placa)
            return &p;
    return nullptr;
}

int TGabarito::Tratamentos() const {
    int n = 0;
    for (const TPlaca& p : mPlacas)
        n += p.Tratamentos();
    return n;
}

std::string TGabarito::NomePlaca(int64_t idPlaca) const {
    // For example, "AB" with DigitoPlaca 4 and id 12 gives "AB0012"; with DigitoPlaca 0 it gives
    // "AB12".
    return ProjetoCodigo + (DigitoPlaca > 0 ? IntToStrZero(idPlaca, DigitoPlaca) : std::to_string(idPlaca));
}

std::string TGabarito::Key(int64_t n) {
    return IntToStrZero(n, 6);
}

} // namespace gabarito
