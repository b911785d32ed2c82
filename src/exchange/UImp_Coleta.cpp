/*
 * Holds the plates of a collection import in file order and works out their statuses. Add builds
 * the plates. SetPocoUtil gives each plate its useful well count. SetStatus then compares the
 * wells collected per origin with that count.
 */
#include "exchange/UImp_Coleta.h"

#include "foundation/UCp1252.h"

#include <stdexcept>

// Assigning a new default object resets every field, Transf and the plate list included.
void TImp_Coleta::Clear() {
    *this = TImp_Coleta();
}

void TImp_Coleta::Add(int64_t idPlaca, int64_t placa) {
    campo::TPlaca p;
    p.IdPlaca = idPlaca;
    p.Placa = placa;
    mPlacas.push_back(std::move(p));
}

campo::TPlaca& TImp_Coleta::Placa(int index) {
    // Valid indexes run from 0 to Count()-1.
    if (index < 0 || index >= Count())
        throw std::out_of_range(Utf8ToCp1252("Índice da Placa inválida."));
    return mPlacas[static_cast<size_t>(index)];
}

const campo::TPlaca& TImp_Coleta::Placa(int index) const {
    // The const overload reuses the checked overload; that overload does not modify the object.
    return const_cast<TImp_Coleta*>(this)->Placa(index);
}

// Linear search that returns the first plate with that id, or null when there is none.
campo::TPlaca* TImp_Coleta::Find(int64_t idPlaca) {
    for (campo::TPlaca& p : mPlacas)
        if (p.IdPlaca == idPlaca)
            return &p;
    return nullptr;
}

std::string TImp_Coleta::IdList() const {
    std::string out;
    for (const campo::TPlaca& p : mPlacas)
        out += (out.empty() ? "" : ", ") + std::to_string(p.IdPlaca);
    return out;
}

int TImp_Coleta::Written() const {
    int n = 0;
    for (const campo::TPlaca& p : mPlacas)
        n += p.Count();
    return n;
}

void TImp_Coleta::SetPocoUtil(const std::vector<std::pair<int64_t, int64_t>>& util) {
    // When several pairs name the same plate number, the last one wins. A plate that no pair names
    // keeps its PocoUtil.
    for (campo::TPlaca& p : mPlacas)
        for (const auto& [placa, count] : util)
            if (placa == p.Placa)
                p.PocoUtil = count;
}

void TImp_Coleta::SetStatus(const std::vector<TPocoColetado>& rows) {
    int64_t last = 0;
    bool any = false;
    for (const TPocoColetado& r : rows) {
        campo::TPlaca* p = Find(r.IdPlaca);
        // The rows must come grouped by IdPlaca; first is true only on the first row of each
        // group. For example, rows (5, 96 collected) and (5, 3) on plate 5 with PocoUtil 96 give 2
        // and then 99.
        const bool first = !any || r.IdPlaca != last;
        any = true;
        last = r.IdPlaca;
        // last is updated before this skip, so the rows of an unknown plate still end their group
        // correctly.
        if (!p)
            continue;
        if (first)
            p->NovoStatus = r.Coletado == p->PocoUtil ? 2 : 1;
        else
            p->NovoStatus = 99;
    }
}
