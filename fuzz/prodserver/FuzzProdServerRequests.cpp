// The stand-in's handling of a request body on each of its four operations (and an unknown path), as
// the HTTP layer hands it over. The first byte picks the path.

#include "UPSServer.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TPSServer server([] {
        TPSOptions options;
        options.Admin = false;
        return options;
    }());
    static const char* const paths[] = {"/production_order/create", "/production_order/results",
                                        "/merge_order/create", "/merge_order/results", "/other"};
    if (size == 0)
        return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const TPSServer::Reply reply = server.Handle("POST", paths[data[0] % 5], body, true);
    if (reply.Body.empty())
        __builtin_trap(); // every refusal is a JSON body
    return 0;
}
