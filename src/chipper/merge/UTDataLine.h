#pragma once
// One selected line of a seed-selection file, with what the checks found out about it.

#include <cstdint>
#include <string>

struct TDataLine {
    // The fields as read (trimmed, Windows-1252).
    std::string Selected;
    std::string Group;
    std::string Envelope;
    std::string Lineage;
    std::string Plate;
    std::string Well;
    std::string Project;
    int LineNumber = 0;
    // Each error text followed by ";".
    std::string Errors;
    // The well has no package yet: the import links it.
    bool NoPackage = false;
    int64_t PlateDbId = 0;
    // The well as the database spells it: the import's UPDATE uses it, not the file's spelling.
    std::string StoredWell;
    // Group and envelope as numbers (0 when not a valid number; the line then has an error).
    int64_t GroupNumber = 0;
    int64_t EnvelopeNumber = 0;
    // Plate and well in upper case joined by "|": the key of the plate and well order.
    std::string PlateWellKey;

    // Trimmed; an empty text is dropped, else it is appended with ";".
    void AddError(const std::string& text);
    bool HasErrors() const { return !Errors.empty(); }
};
