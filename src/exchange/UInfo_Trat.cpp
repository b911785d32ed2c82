#include "exchange/UInfo_Trat.h"

// Merge walk: both lists ascend by NCC and s only moves forward, so each stored row is passed at
// most once. file is taken by value so that the kept treatments can be moved into the result.
std::vector<TInfo_Trat> MergeTratamentos(std::vector<TInfo_Trat> file,
                                         const std::vector<TInfo_Trat>& stored) {
    std::vector<TInfo_Trat> out;
    size_t s = 0;
    for (TInfo_Trat& t : file) {
        // When the file holds the same NCC twice, both entries compare against the same stored
        // row.
        while (s < stored.size() && stored[s].NCC < t.NCC)
            ++s;
        if (s < stored.size() && stored[s].NCC == t.NCC) {
            const TInfo_Trat& d = stored[s];
            t.Acao = (d.NC == t.NC && d.REP == t.REP && d.ORDEM_COLETA == t.ORDEM_COLETA) ? 'X' : 'U';
        } else {
            t.Acao = 'I';
        }
        if (t.Acao != 'X')
            out.push_back(std::move(t));
    }
    return out;
}
