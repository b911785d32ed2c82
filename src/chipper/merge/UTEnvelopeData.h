#pragma once
// One envelope (package) an import records, with the key it has or gets in GENOTIP_PCTE_CHIPPER.

#include <cstdint>
#include <string>

struct TEnvelopeData {
    int64_t DbId = 0; // 0 until found or created
    int64_t Group = 0;
    int64_t Envelope = 0;
    std::string Lineage;
};
