/*
 * Computes how many relation keys a lot offers and merges the lots of a file with the project's
 * stored rows. The first loop marks stored lots, adds up their quantities and drops the sub-lots
 * already stored. The second loop removes lots with nothing new and checks the capacity of the
 * rest. Refusal texts are built in Cp1252.
 */
#include "exchange/UInfo_Lote.h"

#include "foundation/UCp1252.h"

#include <cmath>

int64_t TInfo_Lote::Capacidade() const {
    // For example, RELA 1001 to 1100.7 gives trunc(99.7) + 1, which is 100.
    return static_cast<int64_t>(std::trunc(RelaFinal - RelaInicial)) + 1;
}

std::string MergeLotes(std::vector<TInfo_Lote>& file, const std::vector<TLoteStored>& stored) {
    for (TInfo_Lote& lote : file) {
        // A lot with several stored sub-lots appears in several rows, so QteExistente adds up each
        // of them.
        for (const TLoteStored& row : stored) {
            if (row.Lote != lote.Numero)
                continue;
            lote.Acao = 'X';
            lote.QteExistente += row.QteTratamento.value_or(0);
            // A range mismatch returns at once, so lots after this one are left unmarked.
            if (row.RelaInicial != lote.RelaInicial || row.RelaFinal != lote.RelaFinal)
                return Utf8ToCp1252("Inconsistência na faixa dos campos [RELA] para o lote ") +
                       std::to_string(lote.Numero) + ".";
            if (row.SLote)
                lote.SubLotes.erase(*row.SLote);
        }
    }
    // Walking backwards lets erase remove elements without shifting the ones still to visit. With
    // an empty list the loop does not run.
    for (size_t i = file.size(); i-- > 0;) {
        TInfo_Lote& lote = file[i];
        if (lote.Acao != 'X')
            continue;
        if (lote.SubLotes.empty()) {
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // For example, capacity 100 with 60 stored and new sub-lots of 30 and 20 gives 110 and is
        // refused. New 'I' lots are not checked here.
        int64_t total = lote.QteExistente;
        for (const auto& [n, s] : lote.SubLotes)
            total += s.QteTratamento;
        if (lote.Capacidade() < total)
            return "A quantidade de tratamentos do Lote " + std::to_string(lote.Numero) +
                   " excedeu o total de " + "\r\n" +
                   Utf8ToCp1252(" valores disponíveis nas chaves de relacionamento [RELA].");
    }
    return {};
}
