#pragma once
// A closed laboratory batch as a BrAPI v2 vendor plate submission (VendorPlateSubmissionRequest), the
// JSON a genotyping laboratory's BrAPI service accepts: one plate per collection plate, one sample per
// collected well. The mapping is described in docs/brapi-plate-submission.md and the shape checked by
// docs/brapi-vendor-plate-submission.schema.json.

#include <string>

class TXSQL;

class TXBrAPIPlateSubmission {
public:
    std::string ClientId;              // the project code
    std::string SampleType = "Tissue"; // "DNA", "RNA" or "Tissue"

    // The request built from the rows of TXLoteLabExport::SQL(ekBrAPI) (Windows-1252 texts), as UTF-8
    // JSON with every non-ASCII character escaped.
    std::string Build(const TXSQL& rows) const;
    // The number of samples Build puts in the request.
    static int SampleCount(const TXSQL& rows);
    // Writes Build(rows) to path through a temporary file; false (error says why) leaves no file.
    bool Write(const TXSQL& rows, const std::string& path, std::string& error) const;

    // "B07" -> row "B", column 7; a name without letters or digits gives "" or 0.
    static void SplitWell(const std::string& well, std::string& row, int& column);
};
