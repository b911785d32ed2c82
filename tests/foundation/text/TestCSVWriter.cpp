/*
 * Tests TXCSVWriter: values are cleaned so that a separator or line break cannot add columns or
 * rows, lines end in CRLF, and the target gets its name only when Finish succeeds. Each test works
 * in a TempFolder, whose entry count shows that no temporary file stays behind.
 */
#include "foundation/UXCSVWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A fresh folder for one test, removed afterwards.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "csvwriter.XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(path), {})); }
};

} // namespace

TEST(CSVWriter, ValuesCannotShiftColumns) {
    // ';' becomes ',' and each CR or LF becomes one space, so "a\nb\rc" gives "a b c". A CR LF
    // pair gives a single space, so "\r\n\r\n" gives two.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"A;B", "A,B"},
        {";;", ",,"},
        {"linha1\r\nlinha2", "linha1 linha2"},
        {"a\nb\rc", "a b c"},
        {"\r\n\r\n", "  "},
        {"\xc7"
         "AO",
         "\xc7"
         "AO"}, // Windows-1252 bytes pass as they are
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TXCSVWriter::CleanValue(in), out) << in;
}

TEST(CSVWriter, WritesLinesWithCRLFThroughATemporaryFile) {
    TempFolder dir;
    const fs::path target = dir.path / "LOTE.CSV";
    TXCSVWriter w;
    ASSERT_TRUE(w.Open(target.string())) << w.Error();
    // The empty last value leaves a trailing ';'.
    EXPECT_TRUE(w.WriteLine({"LOTE", "PLACA_DNA", "PROJETO", ""}));
    EXPECT_TRUE(w.WriteLine({"L;1", "P\r\n1", "", ""}));
    EXPECT_TRUE(w.WriteLine({"\xc7"}));
    // Nothing at the target's name until the file is complete.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::exists(w.TemporaryPath()));
    ASSERT_TRUE(w.Finish()) << w.Error();
    EXPECT_EQ(ReadAll(target), "LOTE;PLACA_DNA;PROJETO;\r\nL,1;P 1;;\r\n\xc7\r\n");
    EXPECT_EQ(dir.Entries(), 1u) << "the temporary is gone";
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_read, fs::perms::owner_read);
}

TEST(CSVWriter, AnUnfinishedFileLeavesNothing) {
    TempFolder dir;
    {
        TXCSVWriter w;
        ASSERT_TRUE(w.Open((dir.path / "A.CSV").string()));
        EXPECT_TRUE(w.WriteLine({"x"}));
    }
    // The writer, destroyed without Finish, removed its temporary file.
    EXPECT_EQ(dir.Entries(), 0u);

    TXCSVWriter missing;
    EXPECT_FALSE(missing.Open((dir.path / "no" / "such" / "A.CSV").string()));
    EXPECT_FALSE(missing.Error().empty());
    EXPECT_FALSE(missing.WriteLine({"x"}));
    EXPECT_FALSE(missing.Finish());
}

// The device fills up while writing (the kernel's file-size limit, which fails writes the way a full
// disk does): the writer says so, keeps the file that was there and leaves no partial file behind.
TEST(CSVWriter, AFullDeviceFailsAndKeepsTheTarget) {
    TempFolder dir;
    const fs::path target = dir.path / "B.CSV";
    std::ofstream(target, std::ios::binary) << "old";
    // Ignoring SIGXFSZ makes writes past the size limit fail with an error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // 64 KiB, while 20000 lines of about 40 bytes each, some 800 KB, cannot fit.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    TXCSVWriter w;
    bool opened = w.Open(target.string());
    bool allWritten = true;
    // allWritten sits on the right of && so every WriteLine still runs after one has failed.
    for (int i = 0; opened && i < 20000; ++i)
        allWritten = w.WriteLine({"PLACA" + std::to_string(i), "A01", "123456789012345678", "COLETA", ""}) &&
                     allWritten;
    // Finish runs while the limit is still set; limit and handler are restored before any ASSERT,
    // which would return early and leave them in force.
    const bool finished = opened && w.Finish();

    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(allWritten && finished);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(w.Failed());
    EXPECT_FALSE(w.Error().empty());
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(dir.Entries(), 1u) << "no temporary left";
}
