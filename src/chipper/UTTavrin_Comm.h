#pragma once
// The production server's four operations over TAPI_Comm, with the client's token.

#include "chipper/UTAPI_Comm.h"
#include "chipper/UTTavrin_API_Sec.h"

#include <cstdint>
#include <string>

class TTavrin_Comm : public TAPI_Comm {
public:
    TTavrin_Comm() : TAPI_Comm("TTavrin_Comm") {}

    TTavrin_API_Sec Sec;

    // BaseURL + path, as stored: an address ending in "/" gives a double slash.
    std::string CreateURL() const { return BaseURL + "/production_order/create"; }
    std::string ResultsURL() const { return BaseURL + "/production_order/results"; }
    std::string MergeCreateURL() const { return BaseURL + "/merge_order/create"; }
    std::string MergeResultsURL() const { return BaseURL + "/merge_order/results"; }

    void SetTokenParts(const std::string& prefix, const std::string& suffix) {
        Sec.Prefix = prefix;
        Sec.Suffix = suffix;
    }
    const std::string& Token() const { return Sec.Token(); }
    std::string AToken() const { return Sec.AToken(); }

    bool PostCreate(const std::string& body) { return Post(CreateURL(), body); }
    // Builds the results request for sequence and posts it.
    bool RequestResults(int64_t sequence);
    // operation "CREATE" or "RESULT"; anything else fails without a post.
    bool PostMerge(const std::string& operation, const std::string& body);
};
