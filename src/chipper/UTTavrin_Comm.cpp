/*
 * Builds the results request and routes merge posts to their addresses, and both hand over to
 * Post.
 */
#include "chipper/UTTavrin_Comm.h"

#include "chipper/UTTavrin_JSON.h"
#include "foundation/UCp1252.h"

#include <nlohmann/json.hpp>

bool TTavrin_Comm::RequestResults(int64_t sequence) {
    nlohmann::json request = nlohmann::json::object();
    request["token"] = Token();
    request["atoken"] = AToken();
    // Stored as a JSON double, which holds whole values exactly up to 2^53.
    request["production_order_sequence"] = static_cast<double>(sequence);
    return Post(ResultsURL(), TTavrin_JSON::Text(request));
}

bool TTavrin_Comm::PostMerge(const std::string& operation, const std::string& body) {
    if (operation == "CREATE")
        return Post(MergeCreateURL(), body);
    if (operation == "RESULT")
        return Post(MergeResultsURL(), body);
    // An unknown operation fills the same fields a failed post would, without contacting the
    // server.
    Ok = false;
    ReplyText.clear();
    ErrorText =
        Utf8ToCp1252("Erro: Operação [") + operation + Utf8ToCp1252("] não definida( Class : TTavrin_Comm).");
    return false;
}
