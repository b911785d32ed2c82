// The production server's replies as the client reads them: the create check, the results check, status
// and plates, and the members the merge-order replies are read by.

#include "chipper/UTTavrin_JSON.h"
#include "chipper/UTTavrin_Production_Create.h"
#include "chipper/UTTavrin_Production_Result.h"
#include "foundation/UCp1252.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The same text feeds both the create check and the result reply. err is shared by both and
    // never read.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string err;

    TXTavrin_Production_Create create;
    // The create check receives the text as reformatted by Indented, not the raw bytes.
    create.Comm.ReplyText = TTavrin_JSON::Indented(text);
    create.CheckReply(err);

    TXTavrin_Production_Result result;
    // Parse's outcome is not checked; the calls below run on whatever Reply holds.
    TTavrin_JSON::Parse(text, result.Reply);
    result.CheckReply(err);
    result.StatusIndex();
    // Plates are built before PlateCount and Plate are read, so the loop sees the built set.
    result.BuildPlates();
    for (int i = 0; i < result.PlateCount(); ++i) {
        TTavrin_Placa_Result& plate = result.Plate(i);
        // Grouping runs before TreatmentCount is read.
        plate.GroupByBag();
        for (int t = 0; t < plate.TreatmentCount(); ++t) {
            plate.Treatment(t).MinCounter();
            plate.Treatment(t).MaxCounter();
        }
        plate.TotalCounters();
    }
    for (int i = 0; i <= result.PositionCount(); ++i)
        TTavrin_JSON::Text(result.Position(i), "well");

    // Merge replies: create (success, reason, data.error[0]) and results (status, echo, seeds).
    const nlohmann::json& reply = result.Reply;
    TTavrin_JSON::Bool(reply, "success");
    TTavrin_JSON::Text(reply, "reason");
    const nlohmann::json& body = TTavrin_JSON::Object(reply, "data");
    const nlohmann::json& errors = TTavrin_JSON::Array(body, "error");
    // Only the first entry is converted, and only when it is a string; an empty array or a
    // non-string entry is skipped.
    if (!errors.empty() && errors[0].is_string())
        Utf8ToCp1252(errors[0].get<std::string>());
    TTavrin_JSON::Text(body, "merge_order_status");
    const nlohmann::json& order = TTavrin_JSON::Object(body, "merge_order");
    TTavrin_JSON::Text(order, "project_number");
    TTavrin_JSON::Int(order, "package_id");
    // Each merge_list_data element is read for its situation, plate, micro plate and well.
    for (const nlohmann::json& seed : TTavrin_JSON::Array(order, "merge_list_data")) {
        TTavrin_JSON::Int(seed, "situation");
        TTavrin_JSON::Text(seed, "plate_id");
        TTavrin_JSON::Text(seed, "micro_plate_id");
        TTavrin_JSON::Text(seed, "well");
    }
    return 0;
}
