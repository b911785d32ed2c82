#pragma once
// One package of a merge order: its seeds, barcode, printed name, output position and the call made
// for it.

#include "chipper/merge/UTTavrin_Merge_Poco.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct TStructMergeOrder {
    std::vector<TTavrin_Merge_Poco> Wells;
    int64_t Barcode = 0;
    std::string Lineage;
    int Position = 0; // 1 to 5
    std::string ProjectCode;
    int64_t PackageId = 0;
    std::string RequestText;
    std::string ReplyText;
    bool Answered = false;
    int Status = 0;
    std::string Message;

    // "plate|well" in upper case: a package never holds a seed twice.
    static std::string Key(const std::string& microPlateId, const std::string& well);
    // false (nothing added) when the package already holds that seed.
    bool AddWell(const TTavrin_Merge_Poco& well);
    TTavrin_Merge_Poco* FindWell(const std::string& microPlateId, const std::string& well);
    // The package's object of a merge-order create request, with its position as destination.
    nlohmann::json CreateObject() const;
};
