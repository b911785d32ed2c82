// The XZIP archive: round trips, the name rule, and archives that must not be trusted.

#include "UExchangeFixture.h"

#include "exchange/UXZip.h"

#include <zlib.h>

namespace {

// Archive writes a hand-built payload as a stored archive, and Inflate turns a packed archive back
// into its payload, so tests can build and check the layout byte by byte.
class XZip : public ExchangeTest {
protected:
    // An archive of raw payload bytes, compressed as the format wants.
    std::string Archive(const std::string& payload, const std::string& name = "RAW.XZIP") {
        // compressBound gives the worst-case size; compress2 lowers size to the bytes it really
        // wrote, and the resize keeps only those.
        uLongf size = compressBound(static_cast<uLong>(payload.size()));
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(payload.data()),
                  static_cast<uLong>(payload.size()), 9);
        out.resize(size);
        WriteBytes(Path(name), out);
        return Path(name);
    }
    // The buffer holds 1 MiB (1 << 20); size goes in as that capacity and comes back as the number
    // of bytes inflated.
    static std::string Inflate(const std::string& compressed) {
        std::string out(1 << 20, '\0');
        uLongf size = out.size();
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(compressed.data()), static_cast<uLong>(compressed.size()));
        out.resize(size);
        return out;
    }
};

// Four bytes, lowest first: U32(3) is 03 00 00 00.
std::string U32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// Entry layout: name length, name, data length, data, then one zero byte as end mark.
// Entry("VAZIO.MDB", "") is 4 + 9 + 4 + 0 + 1 = 18 bytes.
std::string Entry(const std::string& name, const std::string& bytes) {
    return U32(static_cast<uint32_t>(name.size())) + name + U32(static_cast<uint32_t>(bytes.size())) + bytes +
           std::string(1, '\0');
}

TEST_F(XZip, FilesRoundTripUnderTheirStoredNames) {
    std::filesystem::create_directory(Path("origem"));
    std::filesystem::create_directory(Path("destino"));
    const std::string binary("\0\1\2\0\xFF\xFE\0", 7);
    std::string big;
    for (int i = 0; i < 300000; ++i)
        big += static_cast<char>(i * 31 % 256);
    WriteBytes(Path("origem/VAZIO.MDB"), "");
    // The accented name must be stored as Windows-1252 bytes, as checked below.
    WriteBytes(Path("origem/BIN ÁRIO.MDB"), binary);
    WriteBytes(Path("origem/GRANDE.MDB"), big);
    const std::string archive = Path("MODELO.XZIP");
    ASSERT_TRUE(
        XZipPack(archive, {Path("origem/VAZIO.MDB"), Path("origem/BIN ÁRIO.MDB"), Path("origem/GRANDE.MDB")}))
        << LastError();

    const std::string payload = Inflate(ReadBytes(archive));
    EXPECT_EQ(payload.substr(0, 4), U32(3));
    // substr(4, 18) is exactly one entry after the count, so files are stored in the order given
    // to XZipPack.
    EXPECT_EQ(payload.substr(4, 4 + 9 + 4 + 1), Entry("VAZIO.MDB", "")); // no folder in the stored name
    EXPECT_NE(payload.find(Utf8ToCp1252("BIN ÁRIO.MDB")), std::string::npos);

    WriteBytes(Path("destino/GRANDE.MDB"), "old"); // replaced
    ASSERT_TRUE(XZipUnpack(archive, Path("destino"))) << LastError();
    EXPECT_EQ(ReadBytes(Path("destino/VAZIO.MDB")), "");
    EXPECT_EQ(ReadBytes(Path("destino/BIN ÁRIO.MDB")), binary);
    EXPECT_EQ(ReadBytes(Path("destino/GRANDE.MDB")), big);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("destino")), {}), 3);

    ASSERT_TRUE(XZipPack(Path("UM.XZIP"), {Path("origem/VAZIO.MDB")}));
    EXPECT_EQ(Inflate(ReadBytes(Path("UM.XZIP"))).substr(0, 4), U32(1));
}

TEST_F(XZip, DamagedOrHostileArchivesAreRefusedAndLeaveNoFile) {
    const std::string good = U32(2) + Entry("A.MDB", "abc") + Entry("B.MDB", "defg");
    const std::string compressedGood = ReadBytes(Archive(good, "GOOD.XZIP"));
    // Cases: the stream cut in half or overwritten at offset 8, no compression, an empty file, a
    // data size of 0xFFFFFFF0 with three bytes present, a name length of 0x7FFFFFFF, a count of 3
    // with one entry, an X in place of the end mark, bytes after the last entry, and names that
    // are not a bare file name.
    struct Case {
        const char* what;
        std::string archiveBytes; // as stored
    } cases[] = {
        {"truncated stream", compressedGood.substr(0, compressedGood.size() / 2)},
        {"garbled stream", std::string(compressedGood).replace(8, 6, "GARBLE")},
        {"not compressed at all", good},
        {"empty file", ""},
        {"size field beyond the data",
         ReadBytes(Archive(U32(1) + U32(5) + "A.MDB" + U32(0xFFFFFFF0) + "abc"))},
        {"name length beyond the data", ReadBytes(Archive(U32(1) + U32(0x7FFFFFFF) + "A.MDB"))},
        {"count beyond the entries", ReadBytes(Archive(U32(3) + Entry("A.MDB", "abc")))},
        {"missing end mark", ReadBytes(Archive(U32(1) + U32(5) + "A.MDB" + U32(3) + "abcX"))},
        {"data after the last file", ReadBytes(Archive(good + "tail"))},
        {"parent folder", ReadBytes(Archive(U32(2) + Entry("A.MDB", "abc") + Entry("../x", "evil")))},
        {"absolute path", ReadBytes(Archive(U32(1) + Entry("/tmp/x", "evil")))},
        {"folder inside", ReadBytes(Archive(U32(1) + Entry("sub/x", "evil")))},
        {"backslash", ReadBytes(Archive(U32(1) + Entry("..\\x", "evil")))},
        {"empty name", ReadBytes(Archive(U32(1) + Entry("", "evil")))},
        {"dot-dot", ReadBytes(Archive(U32(1) + Entry("..", "evil")))},
    };
    std::filesystem::create_directory(Path("alvo"));
    // The parent-folder case carries a valid A.MDB before its bad entry, so "keep" surviving shows
    // that a refused archive writes nothing.
    WriteBytes(Path("alvo/A.MDB"), "keep");
    for (const auto& c : cases) {
        Dialogs.Clear();
        WriteBytes(Path("CASO.XZIP"), c.archiveBytes);
        EXPECT_FALSE(XZipUnpack(Path("CASO.XZIP"), Path("alvo"))) << c.what;
        ASSERT_EQ(Errors().size(), 1u) << c.what;
        // rfind(prefix, 0) == 0 holds only when the message starts with the prefix.
        EXPECT_EQ(LastError().rfind("Erro ao Executar a descompactação. \r\nClasse: EXZipError\r\nErro: ", 0),
                  0u)
            << LastError();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("alvo")), {}), 1) << c.what;
        EXPECT_EQ(ReadBytes(Path("alvo/A.MDB")), "keep") << c.what;
        // "../x" taken from alvo lands at the test folder's x, so its absence shows that no entry
        // escaped the target.
        EXPECT_FALSE(std::filesystem::exists(Path("x")));
    }
    EXPECT_TRUE(XZipUnpack(Path("GOOD.XZIP"), Path("alvo")));
    EXPECT_EQ(ReadBytes(Path("alvo/A.MDB")), "abc");
}

TEST_F(XZip, ArchivesThatUnpackBeyondTheLimitsAreRefusedBeforeAnyFileIsWritten) {
    // Limits scaled down so the cases stay small; the sizes are those the entries announce.
    const TXZipLimits total{.MaxTotal = 1000, .MaxRatio = 1000, .RatioFloor = 100};
    const TXZipLimits ratio{.MaxTotal = 1000, .MaxRatio = 4, .RatioFloor = 100};
    // 600 + 400 = 1000 bytes is accepted, so the total is inclusive. 600 + 401 is refused after
    // A.MDB begins and before B.MDB does. 900 zeros compress far below 900 / 4 = 225 bytes, so the
    // ratio refuses before any Begin. An announced 0xFFFFFFF0 is refused by the total.
    struct Case {
        const char* what;
        TXZipLimits limits;
        std::string payload;
        const char* refusal; // empty: accepted
        int begun;           // entries opened before the refusal
    } cases[] = {
        {"within both limits", ratio, U32(2) + Entry("A.MDB", std::string(60, 'a')) + Entry("B.MDB", "b"), "", 2},
        {"up to the total", total, U32(2) + Entry("A.MDB", std::string(600, 'a')) + Entry("B.MDB", std::string(400, 'b')),
         "", 2},
        {"two files beyond the total", total,
         U32(2) + Entry("A.MDB", std::string(600, 'a')) + Entry("B.MDB", std::string(401, 'b')),
         "archive unpacks to more than 1000 bytes", 1},
        {"one file beyond the ratio", ratio, U32(1) + Entry("A.MDB", std::string(900, '\0')),
         "archive unpacks to more than 4 times its size", 0},
        {"a size announced beyond the total", ratio, U32(1) + U32(5) + "A.MDB" + U32(0xFFFFFFF0) + "abc",
         "archive unpacks to more than 1000 bytes", 0},
    };
    for (const auto& c : cases) {
        const std::string compressed = ReadBytes(Archive(c.payload));
        int begun = 0;
        TXZipSink sink;
        // Begin counts each entry opened; the comma expression returns true after the increment,
        // so reading goes on.
        sink.Begin = [&](const std::string&, uint32_t) { return ++begun, true; };
        std::string error;
        // *c.refusal is zero only for an empty text, so XZipRead must succeed exactly for the
        // accepted cases.
        EXPECT_EQ(XZipRead(compressed, sink, error, c.limits), !*c.refusal) << c.what;
        EXPECT_EQ(error, c.refusal) << c.what;
        EXPECT_EQ(begun, c.begun) << c.what;
    }

    // The real limits against a small archive of 20 MiB of zeros: the message, and nothing written.
    std::filesystem::create_directory(Path("alvo"));
    // 20 << 20 is 20 MiB of zeros in an archive under 100000 bytes, more than 200 times smaller,
    // so the default ratio of 100 refuses it.
    Archive(U32(1) + Entry("ZEROS.MDB", std::string(20 << 20, '\0')), "BOMBA.XZIP");
    EXPECT_LT(ReadBytes(Path("BOMBA.XZIP")).size(), 100000u);
    EXPECT_FALSE(XZipUnpack(Path("BOMBA.XZIP"), Path("alvo")));
    EXPECT_EQ(LastError(), "Erro ao Executar a descompactação. \r\nClasse: EXZipError\r\nErro: archive unpacks "
                           "to more than 100 times its size");
    EXPECT_TRUE(std::filesystem::is_empty(Path("alvo")));
    // ...and with a higher total and ratio the same archive unpacks.
    EXPECT_TRUE(XZipUnpack(Path("BOMBA.XZIP"), Path("alvo"), {.MaxTotal = 32 << 20, .MaxRatio = 2000}));
    EXPECT_EQ(std::filesystem::file_size(Path("alvo/ZEROS.MDB")), 20u << 20);
}

// FALTA.MDB does not exist, so packing fails and no P.XZIP may remain.
TEST_F(XZip, PackFailureRemovesThePartialArchive) {
    WriteBytes(Path("A.MDB"), "abc");
    EXPECT_FALSE(XZipPack(Path("P.XZIP"), {Path("A.MDB"), Path("FALTA.MDB")}));
    EXPECT_EQ(LastError().rfind("Erro ao Executar a compactação. \r\nClasse: EXZipError\r\nErro: ", 0), 0u)
        << LastError();
    EXPECT_FALSE(std::filesystem::exists(Path("P.XZIP")));
    EXPECT_FALSE(XZipPack(Path("nada/P.XZIP"), {Path("A.MDB")}));
}

// Only the last component's extension, in any case, becomes .XZIP: A.B.MDB keeps A.B, a dot in a
// folder name is ignored, and X. has an empty extension.
TEST(XZipName, ArchiveNameRule) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"A.B.MDB", "A.B.XZIP"},
        {"NOEXT", "NOEXT.XZIP"},
        {"/home/ana/modelo.mdb", "/home/ana/modelo.XZIP"},
        {"/home/ana.b/MODELO", "/home/ana.b/MODELO.XZIP"},
        {"X.", "X.XZIP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XZipFileName(c.in), c.out) << c.in;
}

// The bytes come back with the embedded zero and the file is deleted; on a missing file no value
// is returned.
TEST_F(XZip, ReadAndRemoveReportsAMissingFile) {
    WriteBytes(Path("A.XZIP"), std::string("x\0y", 3));
    const auto got = ReadAndRemoveFile(Path("A.XZIP"));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, std::string("x\0y", 3));
    EXPECT_FALSE(std::filesystem::exists(Path("A.XZIP")));
    EXPECT_FALSE(ReadAndRemoveFile(Path("A.XZIP")).has_value());
}

} // namespace
