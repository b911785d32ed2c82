#pragma once
// The files of a laboratory batch: the collection interface file the laboratory system reads and the
// two listings of the batch's plates and wells, each with its query, header and line rules, written
// through the one CSV writer. Texts are Windows-1252.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TXSQL;

enum TXLoteLabExportKind { ekKraken = 0, ekPlacas = 1, ekPlacasPocos = 2, ekBrAPI = 3 };

class TXLoteLabExport {
public:
    // The kinds as the screen lists them, in the order of TXLoteLabExportKind.
    static std::vector<std::string> Captions();
    // The kind of a caption; -1 when it names none.
    static int KindOf(const std::string& caption);
    // The statement id and the query (:id_genotipagem, :id_lote_lab) of a kind; empty for none.
    static std::string StatementId(int kind);
    static std::string SQL(int kind);
    // Why the batch cannot give this kind (empty: it can).
    static std::string Refusal(int kind, int64_t batchStatus);

    static std::vector<std::string> Header(int kind);
    static std::vector<std::string> Line(int kind, const TXSQL& rows, int row);
    // The same into out, whose strings are reused from line to line.
    static void Line(int kind, const TXSQL& rows, int row, std::vector<std::string>& out);
    // "Registros Exportados: (0001/0096)".
    static std::string Progress(int row, int count);

    // Writes the header and every row to path (progress after each row). False when the file could
    // not be made or written; then no file is left at path and error says why.
    static bool WriteCSV(int kind, const TXSQL& rows, const std::string& path,
                         const std::function<void(int row, int count)>& progress, std::string& error);
};
