#pragma once
// The breeders' seed-selection list: reads the CSV file (header, selected lines, the field checks),
// finds duplicates, applies what the database holds for each plate and envelope, and lists the
// envelopes an import records. Plain class: the import (and the machine-C tool) drive it; the database
// checks are handed the rows of the queries below.

#include "chipper/merge/UTDataLine.h"
#include "chipper/merge/UTEnvelopeData.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TXSQL;
class TXSQLSessionGUI;

class TXTavrin_Selected_Seed {
public:
    static constexpr const char* Header =
        "SELECIONADO;AGRUPAMENTO;ID_ENVELOPE;LINHAGEM_ENVELOPE;PLACA_DNA;POCO_DNA;PROJETO";
    static constexpr int MaxLines = 65536;
    static constexpr int ChunkSize = 8096;
    static constexpr int MaxLineage = 30; // NOME_PCTE
    static const char* const PlacaSQL;
    static const char* const EnvelopeSQL;

    std::vector<TDataLine> Lines;
    std::vector<std::string> PlateNames;  // distinct, without regard to case, in order of first appearance
    std::vector<TEnvelopeData> Envelopes; // in envelope order
    std::string ProjectCode;
    // Why ReadFile failed (Windows-1252).
    std::string LastError;

    void Clear();
    // A missing file raises "Arquivo [name] não encontrado.".
    void SetFileName(const std::string& name);
    const std::string& FileName() const { return mFileName; }

    // Reads the file, checks its header and every selected line; false with LastError when the file
    // cannot be read, its header differs or it holds too many selected lines.
    bool ReadFile();
    // The same on bytes already read (the fuzz target and the benchmark use it).
    bool ReadText(std::string_view bytes);

    // Envelopes in two groups, then the same plate and well twice; true when none was found.
    bool CheckDuplicates();
    bool HasErrors() const;
    // Every line with errors, in line order: number ";" errors CR LF.
    std::string ErrorList() const;
    int ErrorLineCount() const;

    // The plate query of PlateNames[index] on session under name; false when index is past the list.
    bool SQLCheckPlaca(TXSQLSessionGUI* session, const std::string& name, int index, int64_t projectId);
    void PlacaParams(TXSQL& sql, int index, int64_t projectId) const;
    // Applies the rows of the plate query of PlateNames[index] to that plate's lines.
    void CheckPlateRows(const TXSQL& rows, int index);

    // The envelopes of the lines whose wells have no package yet, once each.
    void BuildEnvelopes();
    bool SQLCheckEnvelope(TXSQLSessionGUI* session, const std::string& name, int index, int64_t projectId);
    void EnvelopeParams(TXSQL& sql, int index, int64_t projectId) const;
    void CheckEnvelopeRows(const TXSQL& rows, int index);

    void SortByEnvelope();
    void SortByPlateWell();

    static std::string EnvelopeKey(int64_t envelope);
    // A whole number from 0 to 999999999999 (the NUMBER(12) columns); false for anything else.
    static bool ParseNumber12(std::string_view text, int64_t& value);
    // Lines of a file: cut at LF with a CR before it dropped, a last line without line end taken; a
    // UTF-8 BOM means UTF-8 text, handed back in Windows-1252.
    // UTF-8 BOM means UTF-8 text, converted into storage; the views point into bytes or storage.
    static std::vector<std::string_view> SplitLines(std::string_view bytes, std::string& storage);

private:
    void AddLine(std::vector<std::string_view>& fields, int lineNumber);
    void Validate(TDataLine& line) const;
    template <class Less>
    void Reorder(Less less);

    std::string mFileName;
};
