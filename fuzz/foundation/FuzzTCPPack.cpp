// The packet codec of both ends on arbitrary bytes. The stream is taken apart frame by frame as the
// data server does (from a string) and as the client does (from its wrapping queue, fed in pieces);
// both must agree packet for packet and fail at the same frame, and every accepted frame must encode
// back to the same bytes.

#include "foundation/UXBuffer.h"
#include "foundation/UXTCPPack.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int32_t kLimit = 1 << 20;

bool Same(const TXTCPPack& a, const TXTCPPack& b) {
    return a.ConnectionId == b.ConnectionId && a.Reserved == b.Reserved && a.Service == b.Service &&
           a.Command == b.Command && a.Payload == b.Payload && a.Seq == b.Seq;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t step = 1 + data[0] % 61;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<TXTCPPack> packets;
    bool malformed = false;
    size_t at = 0;
    while (at < bytes.size()) {
        TXTCPPack p;
        const TXPackParseResult r = ParsePackFrame(bytes.substr(at), p, kLimit);
        if (r.status == TXPackParse::NeedMore)
            break;
        if (r.status == TXPackParse::Malformed) {
            malformed = true;
            break;
        }
        if (r.consumed < size_t(kPackHeaderSize) || r.consumed > bytes.size() - at)
            std::abort();
        if (PackFrame(p) != bytes.substr(at, r.consumed))
            std::abort();
        packets.push_back(std::move(p));
        at += r.consumed;
    }

    TXBuffer queue(16);
    size_t taken = 0;
    bool thrown = false;
    for (size_t fed = 0; fed < bytes.size() && !thrown;) {
        const size_t n = std::min(step, bytes.size() - fed);
        queue.Write(bytes.data() + fed, int32_t(n));
        fed += n;
        try {
            TXTCPPack p;
            while (TakePackFrame(queue, p)) {
                if (taken >= packets.size() || !Same(p, packets[taken]))
                    std::abort();
                ++taken;
            }
        } catch (const EXPackError&) {
            thrown = true;
        }
    }
    if (taken != packets.size())
        std::abort();
    // The queue's limit is the codec's own, above kLimit: a frame between the two is still awaited there.
    if (thrown && !malformed)
        std::abort();
    return 0;
}
