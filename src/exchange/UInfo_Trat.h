#pragma once
// One treatment of a treatment list being imported, and the merge of a pass of them with the project's
// stored treatments of the same NCC range.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TInfo_Trat {
public:
    double NCC = 0;
    double NC = 0;
    std::optional<int64_t> REP;
    std::optional<int64_t> ORDEM_COLETA;
    std::optional<std::string> LINHAGEM;
    std::optional<std::string> GENEALOGIA;
    // "X" no change (as created), "U" update, "I" insert.
    char Acao = 'X';
};

// Marks each file treatment (ordered by NCC) against the stored ones (ordered by NCC): found with equal
// NC, REP and ORDEM_COLETA stays "X", found with any of them different becomes "U", not found "I"
// (LINHAGEM and GENEALOGIA are not compared). Returns the "U" and "I" ones in file order.
std::vector<TInfo_Trat> MergeTratamentos(std::vector<TInfo_Trat> file, const std::vector<TInfo_Trat>& stored);
