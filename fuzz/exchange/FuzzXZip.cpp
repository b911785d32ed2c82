// The archive reader on arbitrary bytes: every entry it accepts must have a plain name and exactly the
// size it announced, and all of them together stay within the limits.
#include "exchange/UXZip.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TXZipLimits limits;
    const uint64_t cap = std::min(limits.MaxTotal, std::max(limits.RatioFloor, limits.MaxRatio * size));
    uint64_t announced = 0, got = 0, total = 0;
    bool open = false;
    TXZipSink sink;
    sink.Begin = [&](const std::string& name, uint32_t n) {
        if (!XZipPlainName(name) || open)
            std::abort();
        open = true;
        announced = n;
        total += n;
        if (total > cap)
            std::abort();
        got = 0;
        return true;
    };
    sink.Data = [&](std::string_view chunk) {
        got += chunk.size();
        return got <= announced;
    };
    sink.End = [&]() {
        if (!open || got != announced)
            std::abort();
        open = false;
        return true;
    };
    std::string error;
    if (!XZipRead(std::string_view(reinterpret_cast<const char*>(data), size), sink, error) && error.empty())
        std::abort();
    return 0;
}
