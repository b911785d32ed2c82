/*
 * Keeps one package's seeds unique by an upper-case plate-and-well key and turns the package into
 * the JSON object of a merge-order create request. AddWell asks FindWell first, and CreateObject
 * lists the seeds in the order they were added.
 */
#include "chipper/merge/UTStructMergeOrder.h"

#include "chipper/UTTavrin_JSON.h"
#include "foundation/UXText.h"

#include <nlohmann/json.hpp>

std::string TStructMergeOrder::Key(const std::string& microPlateId, const std::string& well) {
    return AnsiUpperCase(microPlateId) + "|" + AnsiUpperCase(well);
}

bool TStructMergeOrder::AddWell(const TTavrin_Merge_Poco& well) {
    if (FindWell(well.MicroPlateId, well.Well))
        return false;
    Wells.push_back(well);
    return true;
}

// Linear scan that rebuilds each seed's key. The first match is returned, and the pointer is valid
// only until Wells next grows.
TTavrin_Merge_Poco* TStructMergeOrder::FindWell(const std::string& microPlateId, const std::string& well) {
    const std::string key = Key(microPlateId, well);
    for (TTavrin_Merge_Poco& w : Wells)
        if (Key(w.MicroPlateId, w.Well) == key)
            return &w;
    return nullptr;
}

nlohmann::json TStructMergeOrder::CreateObject() const {
    nlohmann::json seeds = nlohmann::json::array();
    for (const TTavrin_Merge_Poco& w : Wells)
        seeds.push_back({{"micro_plate_id", TTavrin_JSON::String(w.MicroPlateId)},
                         {"well", TTavrin_JSON::String(w.Well)}});
    // PackageId goes out as merge_order_sequence and Barcode as package_id, both as JSON numbers
    // of type double.
    return {{"merge_order_sequence", static_cast<double>(PackageId)},
            {"package_id", static_cast<double>(Barcode)},
            {"package_position_destination", "PACKAGE-" + std::to_string(Position)},
            {"project_number", TTavrin_JSON::String(ProjectCode)},
            {"printed_package_number", TTavrin_JSON::String(Lineage)},
            {"merge_list_data", seeds}};
}
