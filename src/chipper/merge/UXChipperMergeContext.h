#pragma once
// What the chipper screen hands the import and the merge orders: its project, the chosen production
// server and the file of the operation. Texts are Windows-1252.

#include <cstdint>
#include <string>

struct TXChipperMergeContext {
    int64_t ProjectId = 0;
    std::string ProjectCode;
    int64_t ServerId = 0;
    std::string BaseURL;
    std::string PrefixToken;
    std::string SufixToken;
    int64_t UserId = 0;
    bool FileMode = false; // "Utilizar Arquivo": merge orders go to files
    std::string DBFile;    // the selection file (import) or the files' name (merge orders in file mode)
};
