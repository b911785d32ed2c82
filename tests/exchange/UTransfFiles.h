#pragma once
// Treatment and lot list files for the transfer tests, made by the exchange layer itself: the model file,
// then rows written by plain SQL (so that a test can also plant values of the wrong type).

#include "exchange/UXMDBConnection.h"
#include "exchange/UXTransfFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// rows: "ncc, nc, rep, ordem_coleta, linhagem, genealogia" value lists. Without the key, as a file made
// by another tool may come, duplicate ids reach the checks.
inline void WriteTratamentos(const std::string& file, const std::vector<std::string>& rows, bool key = true) {
    ASSERT_TRUE(TXTransfFile::CreateModel(mdkTratamento, file));
    TXMDBConnection conn;
    conn.Open("Data Source=" + file);
    if (!key)
        conn.Execute("DROP INDEX PK_Tratamento");
    conn.BeginTrans();
    for (const auto& r : rows)
        conn.Execute("INSERT INTO Tratamento (ncc, nc, rep, ordem_coleta, linhagem, genealogia) VALUES (" +
                     r + ")");
    conn.CommitTrans();
}

// rows: "lote, descricao_lote, rela_inicial, rela_final, sublote, descricao_sublote, qte_tratamento".
inline void WriteLotes(const std::string& file, const std::vector<std::string>& rows, bool key = true) {
    ASSERT_TRUE(TXTransfFile::CreateModel(mdkLote, file));
    TXMDBConnection conn;
    conn.Open("Data Source=" + file);
    if (!key)
        conn.Execute("DROP INDEX PK_Lote");
    for (const auto& r : rows)
        conn.Execute(
            "INSERT INTO Lote (lote, descricao_lote, rela_inicial, rela_final, sublote, descricao_sublote, "
            "qte_tratamento) VALUES (" +
            r + ")");
}

// n treatments from first on: NCC first+i, NC 100+i, REP 1, ORDEM_COLETA i+1.
inline std::vector<std::string> TratamentoRows(long long first, int n) {
    std::vector<std::string> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(std::to_string(first + i) + ", " + std::to_string(100 + i) + ", 1, " +
                       std::to_string(i + 1) + ", 'LIN" + std::to_string(i) + "', 'GEN'");
    return rows;
}
