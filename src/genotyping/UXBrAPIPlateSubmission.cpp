/*
 * Turns the rows of a batch export query into a BrAPI plate submission and writes it to disk.
 * Build skips rows that hold no sample. It starts a new plate whenever the plate name changes from
 * the last sample's plate, and it makes each sample from its treatment code or, for a control,
 * from the plate and well. SplitWell fills in each sample's row and column from the well name.
 * Write puts the text into a ".part" file and renames it onto the target, removing the temporary
 * file when any step fails.
 */
#include "genotyping/UXBrAPIPlateSubmission.h"

#include "foundation/UCp1252.h"
#include "sql/UXSQL.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

std::string Text(const TXVariant& v) {
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

bool IsControl(const TXSQL& rows, int i) {
    // A row is a control only when amostra is exactly "C".
    return Text(rows.FieldValueAt(i, "amostra")) == "C";
}

// A treatment well without its treatment holds no sample.
bool IsSample(const TXSQL& rows, int i) {
    return IsControl(rows, i) || !Text(rows.FieldValueAt(i, "ncc")).empty();
}

} // namespace

// Leading letters are taken upper-cased, then the digits that follow them. For example, "b07"
// gives "B" and 7, "12" gives "" and 12, and "A1x2" gives "A" and 1.
void TXBrAPIPlateSubmission::SplitWell(const std::string& well, std::string& row, int& column) {
    row.clear();
    column = 0;
    size_t i = 0;
    while (i < well.size() && std::isalpha(static_cast<unsigned char>(well[i])))
        row += static_cast<char>(std::toupper(static_cast<unsigned char>(well[i++])));
    for (; i < well.size() && std::isdigit(static_cast<unsigned char>(well[i])); ++i)
        column = column * 10 + (well[i] - '0');
}

int TXBrAPIPlateSubmission::SampleCount(const TXSQL& rows) {
    // This uses the same filter as Build, so numberOfSamples always equals the number of samples
    // written.
    int n = 0;
    for (int i = 0; i < rows.RecordCount(); ++i)
        n += IsSample(rows, i) ? 1 : 0;
    return n;
}

std::string TXBrAPIPlateSubmission::Build(const TXSQL& rows) const {
    using nlohmann::json;
    json plates = json::array();
    std::string currentPlate;
    for (int i = 0; i < rows.RecordCount(); ++i) {
        if (!IsSample(rows, i))
            continue;
        const std::string plate = Cp1252ToUtf8(Text(rows.FieldValueAt(i, "nome_placa")));
        // Plates are grouped only while consecutive, so the rows must come sorted by plate; the
        // order P1, P2, P1 would give three plate entries.
        if (plates.empty() || plate != currentPlate) {
            currentPlate = plate;
            const std::string wells = Text(rows.FieldValueAt(i, "poco_placa"));
            // The format is taken from the plate's first sample row: "96" gives PLATE_96, and any
            // other value gives TUBES.
            plates.push_back({{"clientPlateId", plate},
                              {"clientPlateBarcode", plate},
                              {"sampleSubmissionFormat", wells == "96" ? "PLATE_96" : "TUBES"},
                              {"samples", json::array()}});
        }
        const std::string well = Cp1252ToUtf8(Text(rows.FieldValueAt(i, "poco")));
        std::string row;
        int column = 0;
        SplitWell(well, row, column);
        json sample;
        if (IsControl(rows, i)) {
            const std::string info = Cp1252ToUtf8(Text(rows.FieldValueAt(i, "info_controle")));
            // A control has no treatment: its place names it, and the comment says which control it is.
            sample["clientSampleId"] = plate + "_" + well;
            sample["comments"] = info.empty() ? std::string("CONTROLE") : "CONTROLE " + info;
        } else {
            sample["clientSampleId"] = Text(rows.FieldValueAt(i, "ncc"));
        }
        // The barcode repeats whatever id was chosen above.
        sample["clientSampleBarCode"] = sample["clientSampleId"];
        sample["well"] = well;
        // Row and column are left out when the well name gives no letters or no digits.
        if (!row.empty())
            sample["row"] = row;
        if (column > 0)
            sample["column"] = column;
        const std::string crop = Cp1252ToUtf8(Text(rows.FieldValueAt(i, "cultura")));
        if (!crop.empty())
            sample["organismName"] = crop;
        plates.back()["samples"].push_back(std::move(sample));
    }
    json request = {{"clientId", Cp1252ToUtf8(ClientId)},
                    {"numberOfSamples", SampleCount(rows)},
                    {"sampleType", SampleType},
                    {"plates", std::move(plates)}};
    // The JSON is indented by two spaces, non-ASCII characters are written as escapes, and a
    // newline ends the text.
    return request.dump(2, ' ', true) + "\n";
}

bool TXBrAPIPlateSubmission::Write(const TXSQL& rows, const std::string& path, std::string& error) const {
    const std::string text = Build(rows);
    const std::string temporary = path + ".part";
    bool ok = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            out.flush();
            // The stream is checked after write and flush, and again after close, so a failure at
            // any of these steps counts.
            ok = static_cast<bool>(out);
        }
        out.close();
        ok = ok && !out.fail();
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        // The reason comes from errno at this point; the temporary file is removed, so a failure
        // leaves neither a new file nor a ".part" file.
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
    }
    return ok;
}
