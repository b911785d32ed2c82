/*
 * Reads a seed-selection CSV into TDataLine records and checks each line's fields, the file's
 * duplicates, and the database's plate and envelope rows. It also collects the envelopes an import
 * must create. ReadFile or ReadText fills Lines and PlateNames. CheckPlateRows runs per plate name
 * on SQLCheckPlaca's rows and sets NoPackage, which BuildEnvelopes needs. SQLCheckEnvelope and
 * CheckEnvelopeRows then index the Envelopes that BuildEnvelopes filled. Errors accumulate on the
 * lines themselves, and several steps re-sort Lines, so no index into Lines survives them.
 */
#include "chipper/merge/UTTavrin_Selected_Seed.h"

#include "chipper/merge/UXMergeTexts.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "foundation/UXText.h"
#include "sql/UXSQL.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <unordered_set>

// One plate's wells with the package each is linked to. The outer joins give a row without a well,
// or a well without package columns, where those rows are absent.
const char* const TXTavrin_Selected_Seed::PlacaSQL =
    "SELECT  GP.NOME AS CODIGO_PLACA, GP.STATUS AS ST_PLACA, GP.ID_PLACA,  GPP.POCO, GPP.STATUS_POCO, "
    "GPP.ID_PCTE_CHIPPER, GPP.NCC,  GPC.BARCODE_ENV AS ID_PACOTE, GPC.GRUPO AS AGRUPAMENTO, GPC.STATUS AS "
    "ST_ENVIO, GPC.NOME_PCTE AS LINHAGEM  FROM GENOTIP_PLACA GP   LEFT OUTER JOIN GENOTIP_PLACA_POCO GPP ON "
    "((GPP.ID_GENOTIPAGEM = GP.ID_GENOTIPAGEM) AND (GPP.ID_PLACA = GP.ID_PLACA))   LEFT OUTER JOIN "
    "GENOTIP_PCTE_CHIPPER GPC ON ((GPC.ID_GENOTIPAGEM = GPP.ID_GENOTIPAGEM) AND (GPC.ID = "
    "GPP.ID_PCTE_CHIPPER))  WHERE (GP.ID_GENOTIPAGEM=:id) AND (GP.NOME = :PLACA)  ORDER BY  GP.NOME, "
    "GPP.POCO ";

// The rows of one barcode in one project; CheckEnvelopeRows reads only the first.
const char* const TXTavrin_Selected_Seed::EnvelopeSQL =
    "SELECT  GPC.ID, GPC.BARCODE_ENV, GPC.NOME_PCTE, GPC.STATUS, GPC.GRUPO  FROM GENOTIP_PCTE_CHIPPER GPC  "
    "WHERE (GPC.ID_GENOTIPAGEM=:id_genotipagem) AND (GPC.BARCODE_ENV = :BARCODE)";

namespace {

// Blanks and control characters off both ends, as Trim does, without a copy.
std::string_view TrimView(std::string_view text) {
    size_t a = 0, b = text.size();
    // Every byte at or below a blank counts as one, compared unsigned so that Windows-1252 letters
    // above 127 are kept.
    while (a < b && static_cast<unsigned char>(text[a]) <= ' ')
        ++a;
    while (b > a && static_cast<unsigned char>(text[b - 1]) <= ' ')
        --b;
    return text.substr(a, b - a);
}

} // namespace

void TDataLine::AddError(const std::string& text) {
    // A blank text adds nothing, so Errors stays empty and the line still counts as free of
    // errors.
    const std::string t = Trim(text);
    if (!t.empty())
        Errors += t + ";";
}

void TXTavrin_Selected_Seed::Clear() {
    Lines.clear();
    PlateNames.clear();
    Envelopes.clear();
    LastError.clear();
    mFileName.clear();
}

void TXTavrin_Selected_Seed::SetFileName(const std::string& name) {
    std::error_code ec;
    // The name is kept only when it names a regular file; otherwise the previous name stays and
    // the call throws.
    if (!std::filesystem::is_regular_file(name, ec))
        throw std::runtime_error(Cp("Arquivo [") + name + Cp("] não encontrado."));
    mFileName = name;
}

std::string TXTavrin_Selected_Seed::EnvelopeKey(int64_t envelope) {
    return IntToStrZero(envelope, 12);
}

// Accepts only ASCII digits, at most 12 of them after leading zeros. Example: "000000000000042"
// reads as 42, while "1234567890123" fails. A sign, a blank or any other character fails, and
// value is 0 on every failure.
bool TXTavrin_Selected_Seed::ParseNumber12(std::string_view text, int64_t& value) {
    value = 0;
    if (text.empty())
        return false;
    size_t i = 0;
    // The last character is never skipped, so "0" or "000" still reads as 0.
    while (i + 1 < text.size() && text[i] == '0')
        ++i;
    if (text.size() - i > 12)
        return false;
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') {
            value = 0;
            return false;
        }
        value = value * 10 + (text[k] - '0');
    }
    return true;
}

std::vector<std::string_view> TXTavrin_Selected_Seed::SplitLines(std::string_view bytes,
                                                                 std::string& storage) {
    // A leading UTF-8 byte order mark makes the whole text UTF-8. It is converted to Windows-1252
    // into storage, and the views then point into storage, so storage must outlive the returned
    // lines. Without the mark, the bytes are taken as they are.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        storage = Utf8ToCp1252(bytes.substr(3));
        bytes = storage;
    }
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        // Lines end at LF with an optional CR before it. A final line without LF is kept, a
        // trailing LF adds no empty line, and empty input gives no lines.
        size_t end = bytes.find('\n', start);
        const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos)
            end = bytes.size();
        size_t stop = end;
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        lines.push_back(bytes.substr(start, stop - start));
        start = next;
    }
    return lines;
}

bool TXTavrin_Selected_Seed::ReadFile() {
    LastError.clear();
    std::ifstream in(mFileName, std::ios::binary);
    if (!in) {
        LastError = "Erro ao acessar o arquivo CSV.";
        return false;
    }
    std::string bytes;
    char chunk[ChunkSize];
    // The last partial chunk is still appended through gcount, even though read reports failure at
    // the end of the file.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
    // Only a stream error fails; reaching the end of the file is the normal stop.
    if (in.bad()) {
        LastError = "Erro ao acessar o arquivo CSV.";
        return false;
    }
    return ReadText(bytes);
}

bool TXTavrin_Selected_Seed::ReadText(std::string_view bytes) {
    // The results of an earlier read are dropped first, including Envelopes, also when this read
    // then fails on the header.
    Lines.clear();
    PlateNames.clear();
    Envelopes.clear();
    LastError.clear();
    std::string storage;
    const std::vector<std::string_view> text = SplitLines(bytes, storage);
    const std::string first(text.empty() ? std::string_view() : text[0].substr(0, 80));
    if (first != Header) {
        LastError = Cp("Estrutura do arquivo selecionado não confere com o esperado.\r\nCabeçalho não "
                       "confere.\r\nEsperado: [") +
                    Header + "]\r\nLido: [" + first + "]";
        return false;
    }
    std::unordered_set<std::string> plates;
    std::string lastPlate;
    std::vector<std::string_view> fields;
    // Reserves for the line count, capped at MaxLines.
    Lines.reserve(std::min<size_t>(text.size(), MaxLines));
    for (size_t i = 1; i < text.size(); ++i) {
        const std::string_view line = text[i];
        fields.clear();
        size_t start = 0;
        // At most seven fields are split off, and the seventh stops at its next semicolon, so
        // anything after it is ignored. A line with fewer semicolons yields fewer fields, which
        // AddLine pads.
        while (fields.size() < 7) {
            const size_t sep = line.find(';', start);
            fields.push_back(line.substr(std::min(start, line.size()), sep == std::string_view::npos
                                                                           ? std::string_view::npos
                                                                           : sep - start));
            if (sep == std::string_view::npos)
                break;
            start = sep + 1;
        }
        const std::string_view selected = TrimView(fields[0]);
        // Unlike LoadSelectionText, the mark is case-sensitive here: only a field starting with an
        // upper-case S counts.
        if (selected.empty() || selected[0] != 'S')
            continue;
        // The limit is checked before a line is added, so at most MaxLines lines are kept. One
        // more selected line fails the whole read and leaves Lines and PlateNames empty.
        if (Lines.size() >= MaxLines) {
            LastError = Cp("O número de sementes selecionado por importação excedeu o limite de 65.536.");
            Lines.clear();
            PlateNames.clear();
            return false;
        }
        AddLine(fields, static_cast<int>(i + 1));
        // Files list a plate's wells together: the set is asked only when the plate changes.
        const TDataLine& added = Lines.back();
        // The upper-case plate part of the key, up to its last "|".
        const std::string_view plate(added.PlateWellKey.data(), added.PlateWellKey.rfind('|'));
        // PlateNames keeps each plate once, in first-seen order and with the first line's
        // spelling; spellings that differ only in case share one entry.
        if (!added.Plate.empty() && plate != lastPlate) {
            lastPlate.assign(plate);
            if (plates.insert(lastPlate).second)
                PlateNames.push_back(added.Plate);
        }
    }
    return true;
}

void TXTavrin_Selected_Seed::AddLine(std::vector<std::string_view>& fields, int lineNumber) {
    // Pads a short line with empty fields, so a line of just "S" still yields seven fields, all
    // but the first empty.
    fields.resize(7);
    TDataLine line;
    line.Selected = TrimView(fields[0]);
    line.Group = TrimView(fields[1]);
    line.Envelope = TrimView(fields[2]);
    line.Lineage = TrimView(fields[3]);
    line.Plate = TrimView(fields[4]);
    line.Well = TrimView(fields[5]);
    line.Project = TrimView(fields[6]);
    line.LineNumber = lineNumber;
    line.PlateWellKey = AnsiUpperCase(line.Plate) + "|" + AnsiUpperCase(line.Well);
    // Validate runs before the move, so every stored line already carries its field errors.
    Validate(line);
    Lines.push_back(std::move(line));
}

// Group and envelope go to NUMBER(12) columns and the lineage to a 30-character one: anything they
// cannot hold exactly is refused here, before a single envelope is written.
void TXTavrin_Selected_Seed::Validate(TDataLine& line) const {
    // An empty group fails too, because ParseNumber12 rejects empty text.
    if (!ParseNumber12(line.Group, line.GroupNumber))
        line.AddError(Cp("[Agrupamento] deve ser um valor numérico, valor importado[") + line.Group + "].");
    if (!ParseNumber12(line.Envelope, line.EnvelopeNumber))
        line.AddError(Cp("[ID_Envelope] deve ser um valor numérico, Valor importado [") + line.Envelope +
                      "].");
    // The length is counted in bytes, which for Windows-1252 text is also characters.
    if (line.Lineage.size() > MaxLineage)
        line.AddError(Cp("[Linhagem] deve ter no máximo 30 caracteres, valor importado[") + line.Lineage +
                      "].");
    if (line.Plate.empty())
        line.AddError("[Placa] deve ser informado.");
    if (line.Well.empty())
        line.AddError("[Poco] deve ser informado.");
    // The project code must match exactly, case included.
    if (line.Project != ProjectCode)
        line.AddError(Cp("[Projeto] não confere, Esperado [") + ProjectCode + "] / Importado [" +
                      line.Project + "].");
}

// Sorts the lines by less through an index and moves each line once: the lines are large.
template <class Less>
void TXTavrin_Selected_Seed::Reorder(Less less) {
    std::vector<uint32_t> order(Lines.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // std::sort is not stable, so each less breaks ties by LineNumber, and equal keys keep their
    // file order.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return less(Lines[a], Lines[b]); });
    std::vector<TDataLine> sorted;
    sorted.reserve(Lines.size());
    for (const uint32_t i : order)
        sorted.push_back(std::move(Lines[i]));
    // The moved-from lines are discarded when Lines is replaced wholesale.
    Lines = std::move(sorted);
}

void TXTavrin_Selected_Seed::SortByEnvelope() {
    // Envelope, then group, then file line, so the lines of one envelope end up next to each
    // other, which CheckDuplicates and BuildEnvelopes rely on.
    Reorder([](const TDataLine& a, const TDataLine& b) {
        if (a.EnvelopeNumber != b.EnvelopeNumber)
            return a.EnvelopeNumber < b.EnvelopeNumber;
        if (a.GroupNumber != b.GroupNumber)
            return a.GroupNumber < b.GroupNumber;
        return a.LineNumber < b.LineNumber;
    });
}

void TXTavrin_Selected_Seed::SortByPlateWell() {
    Reorder([](const TDataLine& a, const TDataLine& b) {
        // Byte-wise order of the upper-case key with ties broken by file line, so repeats of a
        // plate and well become neighbours.
        const int c = a.PlateWellKey.compare(b.PlateWellKey);
        return c != 0 ? c < 0 : a.LineNumber < b.LineNumber;
    });
}

bool TXTavrin_Selected_Seed::CheckDuplicates() {
    bool found = false;
    // After this sort, an envelope used with two groups shows up as neighbours that differ in
    // group. Example: envelope 7 in groups 1, 1 and 2 flags only the third line and names the
    // second line's number.
    SortByEnvelope();
    for (size_t i = 1; i < Lines.size(); ++i) {
        const TDataLine& prev = Lines[i - 1];
        TDataLine& cur = Lines[i];
        if (cur.EnvelopeNumber == prev.EnvelopeNumber && cur.GroupNumber != prev.GroupNumber) {
            cur.AddError("ID_Envelope duplicado em Agrupamentos diferentes nas linhas [" +
                         std::to_string(prev.LineNumber) + "] e [" + std::to_string(cur.LineNumber) + "].");
            found = true;
        }
    }
    // When the envelope pass finds anything, the plate-and-well pass is skipped and Lines stays in
    // envelope order. Its errors appear only once the envelope errors are gone.
    if (found)
        return false;
    SortByPlateWell();
    for (size_t i = 1; i < Lines.size(); ++i) {
        const TDataLine& prev = Lines[i - 1];
        TDataLine& cur = Lines[i];
        // Each repeat is flagged against the line just before it, so three copies of a plate and
        // well give two errors.
        if (cur.PlateWellKey == prev.PlateWellKey) {
            cur.AddError(Cp("Placa x Poço duplicado nas linhas [") + std::to_string(prev.LineNumber) +
                         "] e [" + std::to_string(cur.LineNumber) + "].");
            found = true;
        }
    }
    return !found;
}

bool TXTavrin_Selected_Seed::HasErrors() const {
    return std::any_of(Lines.begin(), Lines.end(), [](const TDataLine& l) { return l.HasErrors(); });
}

std::string TXTavrin_Selected_Seed::ErrorList() const {
    std::vector<const TDataLine*> wrong;
    for (const TDataLine& l : Lines)
        if (l.HasErrors())
            wrong.push_back(&l);
    // Lines may be in any sort order by now, so the list is put back into file order. Each row is
    // the line number, ";", then error texts that each already end in ";".
    std::sort(wrong.begin(), wrong.end(),
              [](const TDataLine* a, const TDataLine* b) { return a->LineNumber < b->LineNumber; });
    std::string text;
    for (const TDataLine* l : wrong)
        text += std::to_string(l->LineNumber) + ";" + l->Errors + "\r\n";
    return text;
}

int TXTavrin_Selected_Seed::ErrorLineCount() const {
    return static_cast<int>(
        std::count_if(Lines.begin(), Lines.end(), [](const TDataLine& l) { return l.HasErrors(); }));
}

bool TXTavrin_Selected_Seed::SQLCheckPlaca(TXSQLSessionGUI* session, const std::string& name, int index,
                                           int64_t projectId) {
    if (!session)
        throw std::runtime_error(Cp("Session não informado no método [SQLCheckPlaca]"));
    // A null session throws first; an index outside PlateNames runs no query and returns false.
    if (index < 0 || index >= static_cast<int>(PlateNames.size()))
        return false;
    TXSQL& sql = session->SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = PlacaSQL;
    PlacaParams(sql, index, projectId);
    session->Select(name);
    return true;
}

// Stored plate names are the upper-case project code and digits: the file's spelling is looked up in
// upper case.
void TXTavrin_Selected_Seed::PlacaParams(TXSQL& sql, int index, int64_t projectId) const {
    sql.ParamInteger("id", projectId);
    sql.ParamString("PLACA", AnsiUpperCase(PlateNames.at(static_cast<size_t>(index))));
}

void TXTavrin_Selected_Seed::CheckPlateRows(const TXSQL& rows, int index) {
    const std::string plate = AnsiUpperCase(PlateNames.at(static_cast<size_t>(index)));
    // Wells by their stored name in upper case; a collected row wins over another of the same well.
    std::map<std::string, int> wells;
    for (int r = 0; r < rows.RecordCount(); ++r) {
        const TXVariant& poco = rows.FieldValueAt(r, "POCO");
        // Rows without a well, as the outer join gives for a plate with no wells, are skipped.
        if (poco.IsEmptyOrNull())
            continue;
        const std::string key = AnsiUpperCase(Trim(poco.AsString()));
        auto it = wells.find(key);
        if (it == wells.end())
            wells.emplace(key, r);
        else if (rows.FieldValueAt(it->second, "NCC").AsInt64() == 0 &&
                 rows.FieldValueAt(r, "NCC").AsInt64() != 0)
            it->second = r;
    }
    SortByPlateWell();
    for (TDataLine& line : Lines) {
        // Matching is by upper-case plate and well, so the file's spelling may differ in case from
        // the stored one.
        if (AnsiUpperCase(line.Plate) != plate)
            continue;
        const auto it = wells.find(AnsiUpperCase(line.Well));
        if (it == wells.end()) {
            line.AddError(Cp("Placa x Poço não cadastrado no banco de dados."));
            continue;
        }
        const int r = it->second;
        const int64_t pacote = rows.FieldValueAt(r, "ID_PACOTE").AsInt64();
        const int64_t grupo = rows.FieldValueAt(r, "AGRUPAMENTO").AsInt64();
        // NoPackage, PlateDbId and StoredWell are set before the NCC check, so a well without a
        // collected sample still carries them.
        line.NoPackage = pacote == 0;
        line.PlateDbId = rows.FieldValueAt(r, "ID_PLACA").AsInt64();
        line.StoredWell = rows.FieldValueAt(r, "POCO").AsString();
        // A well without a collected sample is an error whatever its package. A well with neither
        // package nor group may be linked, and one whose stored package and group equal the line's
        // is accepted. Any other pairing is an error naming the stored values. Example: stored
        // envelope 5 and group 2 against a line with 5 and 3 fails.
        if (rows.FieldValueAt(r, "NCC").AsInt64() == 0)
            line.AddError(Cp("Placa x Poço não tem amostra coletada."));
        else if (pacote == 0 && grupo == 0)
            continue;
        else if (pacote == line.EnvelopeNumber && grupo == line.GroupNumber)
            continue;
        else
            line.AddError(
                Cp("ID_Envelope e/ou Agrupamento não confere com os dados gravados no Banco de Dados "
                   "[ID_ENVELOPE (") +
                std::to_string(pacote) + ")/ Agrupamento(" + std::to_string(grupo) + ")].");
    }
}

// Only lines marked NoPackage by CheckPlateRows give envelopes. Each envelope number gives one
// entry, with group and lineage taken from its first line in envelope, group and line order.
void TXTavrin_Selected_Seed::BuildEnvelopes() {
    Envelopes.clear();
    SortByEnvelope();
    for (const TDataLine& line : Lines) {
        if (!line.NoPackage)
            continue;
        // Comparing with the last entry is enough, because the sort puts each envelope's lines
        // next to each other.
        if (!Envelopes.empty() && Envelopes.back().Envelope == line.EnvelopeNumber)
            continue;
        TEnvelopeData e;
        e.Envelope = line.EnvelopeNumber;
        e.Group = line.GroupNumber;
        e.Lineage = line.Lineage;
        Envelopes.push_back(std::move(e));
    }
}

bool TXTavrin_Selected_Seed::SQLCheckEnvelope(TXSQLSessionGUI* session, const std::string& name, int index,
                                              int64_t projectId) {
    if (!session)
        throw std::runtime_error(Cp("Session não informado no método [SQLCheckEnvelope]"));
    // A null session throws first; an index outside Envelopes runs no query and returns false.
    if (index < 0 || index >= static_cast<int>(Envelopes.size()))
        return false;
    TXSQL& sql = session->SQL();
    sql.ClearSQL();
    sql.ClearParams();
    sql.SQLText = EnvelopeSQL;
    EnvelopeParams(sql, index, projectId);
    session->Select(name);
    return true;
}

void TXTavrin_Selected_Seed::EnvelopeParams(TXSQL& sql, int index, int64_t projectId) const {
    sql.ParamInteger("id_genotipagem", projectId);
    sql.ParamInteger("BARCODE", Envelopes.at(static_cast<size_t>(index)).Envelope);
}

void TXTavrin_Selected_Seed::CheckEnvelopeRows(const TXSQL& rows, int index) {
    TEnvelopeData& envelope = Envelopes.at(static_cast<size_t>(index));
    // With no stored row, DbId stays 0, the mark of an envelope still to be created, and no line
    // is checked.
    if (rows.RecordCount() == 0)
        return;
    // Only the first row is used.
    envelope.DbId = rows.FieldValueAt(0, "ID").AsInt64();
    const int64_t status = rows.FieldValueAt(0, "STATUS").AsInt64();
    const int64_t grupo = rows.FieldValueAt(0, "GRUPO").AsInt64();
    // Every line with this envelope number is checked, not only those marked NoPackage.
    for (TDataLine& line : Lines) {
        if (line.EnvelopeNumber != envelope.Envelope)
            continue;
        // Any stored status above 0 flags every line of the envelope.
        if (status > 0)
            line.AddError(Cp("Dados do Envelope já foi transmitido para o Servidor."));
        // A stored group of 0 accepts any line group; otherwise the two groups must be equal.
        if (grupo > 0 && grupo != line.GroupNumber)
            line.AddError(
                Cp("[Agrupamento] x [ID_ENVELOPE] a importar difere dos dados gravados. Valor esperado "
                   "para o [Agrupamento]: ") +
                std::to_string(grupo) + ".");
    }
}
