#pragma once
// The lots and sub-lots of a lot list being imported, and their merge with the project's stored ones:
// after the first import only new lots and sub-lots are added; stored ones never change.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TInfo_SLote {
public:
    int64_t Numero = 0;
    std::string Descricao;
    int64_t QteTratamento = 0;
    char Acao = 'I';
};

class TInfo_Lote {
public:
    int64_t Numero = 0;
    std::string Descricao;
    double RelaInicial = 0;
    double RelaFinal = 0;
    // "I" new, "X" already stored.
    char Acao = 'I';
    // QTE_TRATAMENTO of the lot's stored sub-lots.
    int64_t QteExistente = 0;
    // By sub-lot number (kept as a number so that any number orders correctly).
    std::map<int64_t, TInfo_SLote> SubLotes;

    // Relation keys the lot offers: last - first + 1, the difference truncated.
    int64_t Capacidade() const;
};

// One row of the project's lots joined with their sub-lots (no sub-lot: SLote empty).
struct TLoteStored {
    int64_t Lote = 0;
    double RelaInicial = 0;
    double RelaFinal = 0;
    std::optional<int64_t> SLote;
    std::optional<int64_t> QteTratamento;
};

// Merges by lot number; file lots in ascending order. A stored lot becomes "X", its stored quantities
// are summed and its stored sub-lots removed from the file lot; its relation range must equal the
// file's. Existing lots without a new sub-lot are dropped; those with new ones must still fit their
// range. Returns the refusal (empty when the merge went through); file then holds what is to be written.
std::string MergeLotes(std::vector<TInfo_Lote>& file, const std::vector<TLoteStored>& stored);
