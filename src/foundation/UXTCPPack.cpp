/*
 * Builds and reads the length-prefixed frames that carry TXTCPPack packets. PackFrameSize checks
 * the sizes. WriteFrame lays the fields out little-endian into a buffer already sized to the
 * frame, and the AppendPackFrame and PackFrame overloads differ only in where that buffer lives.
 * ParsePackFrame checks every declared length against the total before it copies anything into the
 * packet. TakePackFrame uses it to pull whole frames off a TXBuffer, looking at the length first.
 */
#include "foundation/UXTCPPack.h"

#include "foundation/UXBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

// Low byte first: 0x1234 becomes the bytes 0x34, 0x12, as every multi-byte field of the frame is
// little-endian.
void Put16(char* p, uint16_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

// Goes through uint32_t so a negative value is written as its two's-complement bytes without
// shifting a signed number.
void Put32(char* p, int32_t v) {
    const auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        p[i] = char((u >> (8 * i)) & 0xFF);
}

// Each byte is widened through uint8_t first, because a plain char may be signed and 0x80 would
// otherwise sign-extend into the high bits.
uint16_t Get16(const char* p) {
    return uint16_t(uint8_t(p[0]) | (uint16_t(uint8_t(p[1])) << 8));
}

int32_t Get32(const char* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(uint8_t(p[i])) << (8 * i);
    return int32_t(u);
}

// Each name travels with a one-byte length, so 255 is the largest that fits.
void CheckName(std::string_view name) {
    if (name.size() > 255)
        throw EXPackError("package name longer than 255 bytes");
}

// Writes the frame into exactly PackFrameSize bytes at p.
void WriteFrame(char* p, int32_t total, uint16_t connectionId, uint16_t reserved, std::string_view service,
                std::string_view command, std::string_view payload, uint16_t seq) {
    // Nothing here checks bounds. Example: service "DB", command "Q" and a 5-byte payload give
    // 4+2+2+1+2+1+1+4+5+2 = 24 bytes, which is kPackHeaderSize 16 plus the 8 variable bytes.
    Put32(p, total);
    Put16(p + 4, connectionId);
    Put16(p + 6, reserved);
    p += 8;
    *p++ = char(service.size());
    if (!service.empty())
        std::memcpy(p, service.data(), service.size());
    p += service.size();
    *p++ = char(command.size());
    if (!command.empty())
        std::memcpy(p, command.data(), command.size());
    p += command.size();
    Put32(p, int32_t(payload.size()));
    p += 4;
    if (!payload.empty())
        std::memcpy(p, payload.data(), payload.size());
    p += payload.size();
    // The sequence number trails the payload, so it fills the last two bytes of the frame.
    Put16(p, seq);
}

TXPackParseResult Malformed(std::string why) {
    TXPackParseResult r;
    r.status = TXPackParse::Malformed;
    r.error = std::move(why);
    return r;
}

} // namespace

int32_t PackFrameSize(std::string_view service, std::string_view command, std::string_view payload) {
    CheckName(service);
    CheckName(command);
    // kPackHeaderSize covers all the fixed fields, so only the variable parts are added.
    const size_t total = kPackHeaderSize + service.size() + command.size() + payload.size();
    if (total > size_t(kMaxPackSize))
        throw EXPackError("package too big: " + std::to_string(total) + " bytes");
    return int32_t(total);
}

void AppendPackFrame(std::string& out, uint16_t connectionId, uint16_t reserved, std::string_view service,
                     std::string_view command, std::string_view payload, uint16_t seq) {
    const int32_t total = PackFrameSize(service, command, payload);
    // The size is computed, and may throw, before out grows, so a refused frame leaves out
    // unchanged. A frame that passes is written after any bytes already in out.
    const size_t at = out.size();
    out.resize(at + size_t(total));
    WriteFrame(out.data() + at, total, connectionId, reserved, service, command, payload, seq);
}

void AppendPackFrame(TXBuffer& queue, uint16_t connectionId, uint16_t reserved, std::string_view service,
                     std::string_view command, std::string_view payload, uint16_t seq) {
    const int32_t total = PackFrameSize(service, command, payload);
    // The frame is written straight into space reserved in the queue and committed once it is
    // filled in. A size error throws before anything is reserved.
    WriteFrame(queue.Reserve(total), total, connectionId, reserved, service, command, payload, seq);
    queue.Commit(total);
}

std::string PackFrame(uint16_t connectionId, uint16_t reserved, std::string_view service,
                      std::string_view command, std::string_view payload, uint16_t seq) {
    std::string frame;
    AppendPackFrame(frame, connectionId, reserved, service, command, payload, seq);
    return frame;
}

std::string PackFrame(const TXTCPPack& pack) {
    return PackFrame(pack.ConnectionId, pack.Reserved, pack.Service, pack.Command, pack.Payload, pack.Seq);
}

TXPackParseResult ParsePackFrame(std::string_view bytes, TXTCPPack& pack, int32_t maxLength) {
    TXPackParseResult r;
    // Fewer than four bytes cannot hold the length yet, so the default result goes back: NeedMore
    // with nothing consumed.
    if (bytes.size() < 4)
        return r;
    const int32_t total = Get32(bytes.data());
    // This is checked before waiting for the rest of the frame, so a garbage length is refused at
    // once. maxLength lets a caller set a lower ceiling than kMaxPackSize.
    if (total < kPackHeaderSize || total > std::min(maxLength, kMaxPackSize))
        return Malformed("invalid package length " + std::to_string(total));
    // Bytes beyond total belong to the next frame and are left alone; consumed counts only this
    // frame.
    if (bytes.size() < size_t(total))
        return r;
    const char* p = bytes.data();
    const char* end = p + total;
    const uint16_t connectionId = Get16(p + 4);
    const uint16_t reserved = Get16(p + 6);
    p += 8;
    const int32_t serviceLen = uint8_t(*p++);
    // What must still follow the service name: the command's length byte at least.
    if (end - p < serviceLen + 1)
        return Malformed("malformed package: service length overruns it");
    const char* service = p;
    p += serviceLen;
    const int32_t commandLen = uint8_t(*p++);
    // After the command name there must be at least the four bytes of the payload length.
    if (end - p < commandLen + 4)
        return Malformed("malformed package: command length overruns it");
    const char* command = p;
    p += commandLen;
    const int32_t payloadLen = Get32(p);
    p += 4;
    // Exactly payloadLen bytes plus the two-byte seq must fill the rest. The int64_t cast keeps
    // payloadLen + 2 from overflowing near INT32_MAX.
    if (payloadLen < 0 || end - p != int64_t(payloadLen) + 2)
        return Malformed("malformed package: payload length does not match the package length");

    // pack is written only here, after every check, so NeedMore and Malformed results leave it as
    // it was.
    pack.ConnectionId = connectionId;
    pack.Reserved = reserved;
    pack.Service.assign(service, size_t(serviceLen));
    pack.Command.assign(command, size_t(commandLen));
    pack.Payload.assign(p, size_t(payloadLen));
    pack.Seq = Get16(p + payloadLen);
    r.status = TXPackParse::Packet;
    r.consumed = size_t(total);
    return r;
}

bool TakePackFrame(TXBuffer& queue, TXTCPPack& pack) {
    if (queue.Count() < 4)
        return false;
    // This first parse sees only the four length bytes. It can only refuse a bad length or ask for
    // more, never return Packet, since a valid total is at least 16.
    TXPackParseResult r = ParsePackFrame(std::string_view(queue.ReadPtr(4), 4), pack);
    if (r.status == TXPackParse::NeedMore) {
        const int32_t total = Get32(queue.ReadPtr(4));
        // The frame is parsed in full only when all total bytes are queued.
        if (queue.Count() < total)
            return false;
        r = ParsePackFrame(std::string_view(queue.ReadPtr(total), size_t(total)), pack);
    }
    if (r.status == TXPackParse::Malformed)
        throw EXPackError(r.error);
    // Consume comes after the throw, so a malformed frame stays in the queue.
    queue.Consume(int32_t(r.consumed));
    return true;
}
