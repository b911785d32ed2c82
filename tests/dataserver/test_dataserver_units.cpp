// Queue, frame and log formats of the transport, without a socket.
#include "dataserver/UXLogFile.h"
#include "foundation/UXBuffer.h"
#include "foundation/UXTCPPack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>

namespace {

// Returns n consecutive characters starting at first, so a byte's position shows in comparisons;
// Bytes(8, 'c') is what remains of Bytes(10, 'a') after two bytes are consumed.
std::string Bytes(int n, char first) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char(first + i);
    return s;
}

// Drains the queue: ReadPtr(Count()) yields every queued byte as one run even when the data wraps,
// and Consume then empties the buffer, which the tests expect to reset both positions to 0.
std::string ReadAll(TXBuffer& b) {
    const int n = b.Count();
    std::string s(b.ReadPtr(n), size_t(n));
    b.Consume(n);
    return s;
}

} // namespace

// Capacity 16: writing 12 and consuming 8 leaves "ijkl" at 8..12, with 4 bytes free after it and 8
// before it. The 6 new bytes go to 0..6, so 4 bytes are readable up to the wrap end and 2 free
// bytes lie between the new data and the read position.
TEST(Buffer, WrapsWhenTheFrontHasRoomAndUnwrapsAtTheWrapEnd) {
    TXBuffer b(16);
    b.Write(Bytes(12, 'a').data(), 12);
    b.Consume(8); // "ijkl" left at 8..12
    b.Write(Bytes(6, 'A').data(), 6);
    EXPECT_TRUE(b.Wrapped()) << "4 bytes after write, 8 before read: continue at the block start";
    EXPECT_EQ(b.Capacity(), 16);
    EXPECT_EQ(b.ContiguousReadable(), 4);
    EXPECT_EQ(b.FreeContiguous(), 2);
    // Consuming the 4 bytes at the wrap end moves reading to 0, where the 6 newer bytes are, so
    // the buffer is no longer wrapped.
    b.Consume(4);
    EXPECT_FALSE(b.Wrapped());
    EXPECT_EQ(b.ReadPos(), 0);
    EXPECT_EQ(ReadAll(b), Bytes(6, 'A'));
    EXPECT_EQ(b.ReadPos(), 0);
    EXPECT_EQ(b.WritePos(), 0) << "an emptied buffer starts over at the block start";
}

// Ten bytes are written at 0..10 and 2 consumed, which leaves 8 queued at 2..10, with 6 bytes free
// after them and 2 before them.
TEST(Buffer, ReallocatesByAQuarterMoreAndPutsTheDataAtTheEnd) {
    TXBuffer b(16);
    b.Write(Bytes(10, 'a').data(), 10);
    b.Consume(2);
    b.Write(Bytes(20, 'A').data(), 0); // no-op
    // 8 queued, 8 free in total: 12 more do not fit -> (12 + 8) + 20/4 = 25.
    char* w = b.Reserve(12);
    // After growing, the 8 old bytes sit at the end of the block (17..25) and writing restarts at
    // 0. The pointer Reserve returns is therefore the write pointer, with the 12 reserved bytes
    // lying before the old data.
    EXPECT_EQ(b.Capacity(), 25);
    EXPECT_TRUE(b.Wrapped());
    EXPECT_EQ(b.ReadPos(), 25 - 8);
    EXPECT_EQ(b.WritePos(), 0);
    EXPECT_EQ(w, b.WritePtr());
    std::memcpy(w, Bytes(12, 'A').data(), 12);
    // Commit adds the bytes copied through the reserved pointer to the queue; a read returns the
    // older bytes first.
    b.Commit(12);
    EXPECT_EQ(ReadAll(b), Bytes(8, 'c') + Bytes(12, 'A'));
}

// Writing 10 and consuming 5 leaves 11 bytes free, but split 5 and 6. An 8-byte write is served by
// moving the queued bytes rather than by growing, so the capacity stays 16 and the order is kept.
TEST(Buffer, FreeSpaceSplitAcrossTheBlockIsMadeContiguousAtTheSameCapacity) {
    TXBuffer b(16);
    b.Write(Bytes(10, 'a').data(), 10);
    b.Consume(5); // 5 free before, 6 after: 8 fit in total but in neither run
    b.Write(Bytes(8, 'A').data(), 8);
    EXPECT_EQ(b.Capacity(), 16);
    EXPECT_EQ(ReadAll(b), Bytes(5, 'f') + Bytes(8, 'A'));
}

// "kl" remains at 10..12; the 8 new bytes fit only in the 10 free bytes at the front, not the 4
// after it, so the queue wraps.
TEST(Buffer, ContiguousReadAcrossTheWrapPointKeepsTheOrder) {
    TXBuffer b(16);
    b.Write(Bytes(12, 'a').data(), 12);
    b.Consume(10);
    b.Write(Bytes(8, 'A').data(), 8); // wrapped: "kl" + "ABCDEFGH"
    ASSERT_TRUE(b.Wrapped());
    // A 6-byte request spanning the wrap point still yields one contiguous run in queue order, and
    // the block does not grow.
    const char* p = b.ReadPtr(6);
    EXPECT_EQ(std::string(p, 6), "klABCD");
    EXPECT_EQ(b.Capacity(), 16);
    // Only 10 bytes are queued, so asking for 11 throws std::out_of_range.
    EXPECT_THROW(b.ReadPtr(11), std::out_of_range);
}

// Checks the buffer against a std::deque model. The fixed seed makes runs repeatable, and a
// starting capacity of 8 with writes of up to 39 bytes forces growth, wrapping and compaction.
TEST(Buffer, BehavesLikeAQueueUnderRandomTraffic) {
    std::mt19937 rng(7);
    TXBuffer b(8);
    std::deque<char> model;
    char next = 0;
    for (int step = 0; step < 20000; ++step) {
        // Op 0 writes through Write and op 1 through Reserve and Commit. Op 2 reads n bytes and
        // consumes them; op 3 reads n bytes but consumes one, so later reads overlap earlier ones.
        const int op = int(rng() % 4);
        if (op <= 1) {
            const int n = int(rng() % 40);
            std::string s;
            for (int i = 0; i < n; ++i)
                s += next++;
            if (op == 0) {
                b.Write(s.data(), n);
            } else {
                std::memcpy(b.Reserve(n), s.data(), size_t(n));
                b.Commit(n);
            }
            model.insert(model.end(), s.begin(), s.end());
        } else if (!model.empty()) {
            // n ranges from 1 to the model's size, so ReadPtr never asks past Count().
            const int n = 1 + int(rng() % model.size());
            const char* p = b.ReadPtr(n);
            ASSERT_TRUE(std::equal(p, p + n, model.begin())) << "step " << step;
            b.Consume(op == 2 ? n : 1);
            model.erase(model.begin(), model.begin() + (op == 2 ? n : 1));
        }
        ASSERT_EQ(b.Count(), int(model.size()));
    }
}

// Empty service and payload with a one-byte command give the 16-byte header plus 1. The first four
// bytes hold the total, 17 (0x11), little-endian.
TEST(PackFrame, EmptyServiceAndPayloadMakeSeventeenBytes) {
    const std::string f = PackFrame(0, 0, "", "X", "", 1);
    ASSERT_EQ(f.size(), 17u);
    EXPECT_EQ(f.substr(0, 4), std::string("\x11\0\0\0", 4));
}

// A frame is the 16-byte header plus the service, command and payload lengths: 16 + 3 + 7 + 9 =
// 35.
TEST(PackFrame, RoundTripsAndWaitsForTheWholeFrame) {
    const std::string payload("\0\1\2binary", 9);
    const std::string f = PackFrame(0x1234, 7, "CFG", "VERSION", payload, 0xFFFE);
    EXPECT_EQ(f.size(), size_t(16 + 3 + 7 + 9));
    TXBuffer q(4);
    TXTCPPack p;
    // Every byte but the last is fed one at a time into a 4-byte queue, and TakePackFrame must
    // return false after each one, waiting for the whole frame while the queue grows.
    for (size_t i = 0; i + 1 < f.size(); ++i) {
        q.Write(&f[i], 1);
        ASSERT_FALSE(TakePackFrame(q, p)) << "after " << i + 1 << " bytes";
    }
    q.Write(&f.back(), 1);
    const std::string second = PackFrame(1, 0, "", "$ID", "5", 2);
    // A second frame queued right behind the first shows that each call takes exactly one frame
    // and leaves the next one intact.
    q.Write(second.data(), int32_t(second.size()));
    ASSERT_TRUE(TakePackFrame(q, p));
    EXPECT_EQ(p.ConnectionId, 0x1234u);
    EXPECT_EQ(p.Reserved, 7u);
    EXPECT_EQ(p.Service, "CFG");
    EXPECT_EQ(p.Command, "VERSION");
    EXPECT_EQ(p.Payload, payload);
    EXPECT_EQ(p.Seq, 0xFFFE);
    ASSERT_TRUE(TakePackFrame(q, p));
    EXPECT_EQ(p.Command, "$ID");
    EXPECT_EQ(q.Count(), 0);
}

// In each case a length field does not agree with the frame. TakePackFrame must throw EXPackError
// and leave the queue untouched, and ParsePackFrame must report Malformed for the same bytes.
TEST(PackFrame, FramesWhoseFieldsDoNotAddUpAreRejected) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string longPayload = PackFrame(0, 0, "S", "C", "abc", 1);
    longPayload[12] = 9; // payload length 9 in a frame sized for 3
    std::string longService = PackFrame(0, 0, "S", "C", "abc", 1);
    // Byte 8 holds the service length; 200 is more than the frame has left.
    longService[8] = char(200);
    std::string negative = PackFrame(0, 0, "S", "C", "abc", 1);
    // Bytes 12..15 hold the payload length; all set to 0xFF, it reads as negative.
    negative[15] = negative[14] = negative[13] = negative[12] = char(0xFF);
    const Case cases[] = {
        {"total below the header", std::string("\x0F\0\0\0", 4) + std::string(11, '\0')},
        {"negative total", std::string("\xFF\xFF\xFF\xFF", 4)},
        {"payload longer than the frame", longPayload},
        {"service longer than the frame", longService},
        {"negative payload length", negative},
    };
    for (const Case& c : cases) {
        TXBuffer q;
        q.Write(c.bytes.data(), int32_t(c.bytes.size()));
        TXTCPPack p;
        EXPECT_THROW(TakePackFrame(q, p), EXPackError) << c.name;
        EXPECT_EQ(q.Count(), int32_t(c.bytes.size())) << c.name;
        // The data server's reading of the same bytes, from its string buffer.
        EXPECT_EQ(ParsePackFrame(c.bytes, p).status, TXPackParse::Malformed) << c.name;
    }
    // The service length must fit in one byte, so a 256-byte service cannot be packed.
    EXPECT_THROW(PackFrame(0, 0, std::string(256, 'S'), "C", "", 1), EXPackError);
}

// The data server reads from one string: frame after frame, the rest awaited, and a frame above its own
// limit refused as soon as its length is in, without waiting for its bytes.
TEST(PackFrame, TheServersReadingFromAStringStopsAtItsLimit) {
    // Both frames are 28 bytes long: 16 + 4 + 5 + 3 and 16 + 0 + 12 + 0.
    std::string out;
    AppendPackFrame(out, 3, 0, "SESS", "FETCH", "abc", 1);
    AppendPackFrame(out, 3, 0, "", "$LIB$WARNING", "", 2);
    TXTCPPack p;
    TXPackParseResult r = ParsePackFrame(out, p, 64);
    ASSERT_EQ(r.status, TXPackParse::Packet);
    EXPECT_EQ(r.consumed, size_t(16 + 4 + 5 + 3));
    EXPECT_EQ(p.ConnectionId, 3u);
    EXPECT_EQ(p.Command, "FETCH");
    EXPECT_EQ(p.Payload, "abc");
    // Only 20 of the second frame's 28 bytes are passed, so the result is NeedMore.
    r = ParsePackFrame(std::string_view(out).substr(r.consumed, 20), p, 64);
    EXPECT_EQ(r.status, TXPackParse::NeedMore);
    r = ParsePackFrame(std::string_view(out).substr(28), p, 64);
    ASSERT_EQ(r.status, TXPackParse::Packet);
    EXPECT_EQ(p.Command, "$LIB$WARNING");
    EXPECT_EQ(p.Seq, 2);

    // This frame is 16 + 1 + 1 + 100 = 118 bytes. Against a limit of 64 its four length bytes
    // alone make it Malformed; under a limit of 200 it only needs more bytes.
    const std::string big = PackFrame(0, 0, "S", "C", std::string(100, 'x'), 1);
    EXPECT_EQ(ParsePackFrame(big.substr(0, 4), p, 64).status, TXPackParse::Malformed);
    EXPECT_EQ(ParsePackFrame(big.substr(0, 4), p, 200).status, TXPackParse::NeedMore);
}

// tm_mon counts from 0, so 2 is March; the header shows the date as day/month/year.
TEST(LogFile, EntryFormat) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    // The header is CRLF, the date, dashes filling the line to 79 characters, then a blank line.
    const std::string header = "\r\n05/03/2024" + std::string(79 - 10, '-') + "\r\n\r\n";
    // Continuation lines of a wrapped message begin after 28 spaces.
    const std::string indent(28, ' ');
    struct Case {
        const char* context;
        std::string message;
        std::string lines;
    };
    const std::string longWords = "wrong package id 2 must be 1 while reading the reply of CFG";
    // Each line is two spaces, the time, a space, the context padded to 16 characters (a longer
    // one is followed by a single space), then the message. Tabs and newlines become spaces and
    // long messages wrap at word breaks. A single 60-character word is split after 52 characters,
    // which ends the first line at 79.
    const Case cases[] = {
        {"C.Activate", "boom", "  07:08:09 C.Activate      boom\r\n"},
        {"C.ReceiveData", "a\tb\nc", "  07:08:09 C.ReceiveData   a b c\r\n"},
        {"C.SocketClientOnDataAvailable", "x", "  07:08:09 C.SocketClientOnDataAvailable x\r\n"},
        {"C.ReceiveData", longWords,
         "  07:08:09 C.ReceiveData   wrong package id 2 must be 1 while reading the\r\n" + indent +
             "reply of CFG\r\n"},
        {"C.ReceiveData", std::string(60, 'x'),
         "  07:08:09 C.ReceiveData   " + std::string(52, 'x') + "\r\n" + indent + std::string(8, 'x') +
             "\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXLogFile::FormatEntry(t, c.context, c.message), header + c.lines) << c.message;
}
