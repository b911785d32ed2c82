// Seed-selection files as the import and the machine-C tool read them: every byte string is either
// refused as a whole (with its reason) or read into lines whose errors carry their line numbers; the
// merge-order replies of those packages are read as the server might send them.

#include "chipper/merge/UTTavrin_MergeOrder.h"
#include "chipper/merge/UTTavrin_Selected_Seed.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    TXTavrin_Selected_Seed reader;
    reader.ProjectCode = "PRJ01";
    if (reader.ReadText(bytes)) {
        reader.CheckDuplicates();
        const std::string list = reader.ErrorList();
        // Every listed line starts with its number (2 or more) and ";".
        for (size_t at = 0; at < list.size();) {
            const size_t end = list.find("\r\n", at);
            const size_t semi = list.find(';', at);
            if (end == std::string::npos || semi == std::string::npos || semi == at ||
                std::atoi(list.c_str() + at) < 2)
                std::abort();
            at = end + 2;
        }
        for (auto& line : reader.Lines)
            line.NoPackage = true;
        reader.BuildEnvelopes();
    } else if (reader.LastError.empty()) {
        std::abort();
    }

    TXTavrin_MergeOrder order;
    std::string error;
    if (!order.LoadSelectionText(bytes, error) && error.empty())
        std::abort();
    for (int i = 0; i < order.PackageCount(); ++i) {
        TStructMergeOrder& p = order.Package(i);
        p.ReplyText = std::string(bytes);
        order.InterpretCreate(p);
        order.InterpretResult(p);
        (void)p.CreateObject();
    }
    TStructMergeOrder probe;
    probe.ReplyText = std::string(bytes);
    order.InterpretCreate(probe);
    order.InterpretResult(probe);
    return 0;
}
