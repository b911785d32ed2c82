#pragma once
// The machine-C file tool's work without its window: a seed-selection file with its package keys
// into one merge-order JSON file for the selector, or (with "Otimização") only the file's checks.
// Messages go through the dialog service. Texts and paths are Windows-1252 / native.

#include <string>

class TXMaqCConvert {
public:
    // The token parts of the files this tool writes. The production server that reads them must hold
    // the same prefix and suffix.
    static constexpr const char* Prefix = "T4vR1nM4qC0Pr3f1x0S3l3c40Sm7sK9dQ2wE6rY1";
    static constexpr const char* Suffix = "S5f1x0M4qCT4vR1nJs0nG3r4d0rLp8Zx3Vb7Nm2Q";

    std::string Source;
    std::string JsonFile;
    std::string ProjectCode;
    bool Optimize = false;

    // The JSON name proposed for a source: "SELECIONADOR_SMTS-" + its name, in its folder, ".JSON".
    static std::string ProposedJsonName(const std::string& source);
    // Checks and converts; true when the JSON file was written.
    bool Gerar();
};
