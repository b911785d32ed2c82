/*
 * A plate of a collection import. Decide rebuilds the wells to write from the file and the stored
 * rows. mIndex maps each upper-cased well name to its position, so Find and the duplicate check
 * ignore case. Poco gives access by position, with a bounds check.
 */
#include "exchange/UPlacaColeta.h"

#include "foundation/UCp1252.h"
#include "foundation/UXText.h"

#include <stdexcept>

namespace campo {

const TPoco& TPlaca::Poco(int index) const {
    if (index < 0 || index >= Count())
        throw std::out_of_range(Utf8ToCp1252("Posição do Poço solicitada inválida. Posição: [") +
                                std::to_string(index) + "]");
    return mPocos[static_cast<size_t>(index)];
}

const TPoco* TPlaca::Find(const std::string& poco) const {
    // Only the looked-up name needs upper-casing here, since the keys were upper-cased when
    // stored, so "a01" finds "A01".
    const auto it = mIndex.find(UpperCase(poco));
    return it == mIndex.end() ? nullptr : &mPocos[it->second];
}

void TPlaca::Decide(const std::vector<TPocoArquivo>& file, const std::vector<TPocoGravado>& stored,
                    int64_t maxRep, int64_t idLote, const std::string& maquina) {
    // Everything is reset first, so calling Decide again replaces the earlier result rather than
    // adding to it.
    mPocos.clear();
    mIndex.clear();
    Discarded = 0;
    for (const TPocoArquivo& f : file) {
        const std::string key = UpperCase(f.Poco);
        const auto seen = mIndex.find(key);
        if (seen != mIndex.end()) {
            // the same well twice: the later collection wins
            ++Discarded;
            TPoco& w = mPocos[seen->second];
            if (f.DataColeta > w.DataColeta) {
                w.NCC = f.NCC;
                w.OrigemPlantio = f.OrigemPlantio;
                w.DataColeta = f.DataColeta;
                w.UserColeta = f.UserColeta;
                w.IdSlote = f.IdSlote;
            }
            continue;
        }
        const TPocoGravado* s = nullptr;
        // The stored rows are searched linearly; the first row with the same upper-cased name is
        // used.
        for (const TPocoGravado& g : stored)
            if (UpperCase(g.Poco) == key) {
                s = &g;
                break;
            }
        TPoco w;
        if (!s) {
            w.Acao = 'I';
            // A well that is not stored gets the next repetition; for example, maxRep 2 gives 3.
            w.StatusPoco = maxRep + 1;
        } else if (!s->NCC || *s->NCC == 0) {
            w.Acao = 'U';
            w.StatusPoco = s->StatusPoco;
        } else if (s->DataColeta < f.DataColeta) {
            w.Acao = 'U';
            w.StatusPoco = s->StatusPoco;
        } else {
            ++Discarded;
            continue;
        }
        w.Placa = f.Placa;
        w.Poco = f.Poco;
        w.IdSlote = f.IdSlote;
        w.IdLote = idLote;
        w.NCC = f.NCC;
        w.OrigemPlantio = f.OrigemPlantio;
        w.DataColeta = f.DataColeta;
        w.UserColeta = f.UserColeta;
        w.OrigemColeta = maquina;
        // The index is recorded before push_back, so it is exactly the position of the new well.
        mIndex[key] = mPocos.size();
        mPocos.push_back(std::move(w));
    }
}

} // namespace campo
