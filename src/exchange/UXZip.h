#pragma once
// The XZIP archive: one zlib stream (highest level) over a 32-bit little-endian file count and, per file,
// a 32-bit name length, the name (no folder), a 32-bit size, the bytes and one zero byte. Template model
// files travel in the database this way.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How far an archive may unpack: all its files together at most MaxTotal bytes, and beyond
// RatioFloor bytes at most MaxRatio times its compressed size, so a small hostile archive cannot fill
// the disk. Each file's size is announced before its bytes, so a larger archive is refused before
// anything of it is written.
struct TXZipLimits {
    uint64_t MaxTotal = uint64_t(256) << 20;
    uint64_t MaxRatio = 100;
    uint64_t RatioFloor = uint64_t(16) << 20;
};

// Packs the files into archive; on failure shows the message, removes the partial archive, false.
bool XZipPack(const std::string& archive, const std::vector<std::string>& files);
// Writes every file of archive into folder under its stored name, replacing an existing file; on
// failure (an archive beyond the limits included) shows the message and leaves no file of its own behind.
bool XZipUnpack(const std::string& archive, const std::string& folder, const TXZipLimits& limits = {});
// name with everything from its last "." replaced by ".XZIP" (appended when there is no ".").
std::string XZipFileName(const std::string& name);
// The whole file, which is then deleted (also when reading failed); nothing when it is missing or could
// not be read, so the caller can report it.
std::optional<std::string> ReadAndRemoveFile(const std::string& name);

// The archive reader itself, trusting nothing: every length is checked against what the stream still
// holds, a name must be a plain file name. begin(name, size) opens an entry, data(chunk) receives its
// bytes, end() closes it; any of them may refuse with false. Returns false with error set (English).
struct TXZipSink {
    std::function<bool(const std::string& name, uint32_t size)> Begin;
    std::function<bool(std::string_view chunk)> Data;
    std::function<bool()> End;
};
bool XZipRead(std::string_view compressed, const TXZipSink& sink, std::string& error,
              const TXZipLimits& limits = {});
// Whether a stored name may become a file: not empty, no separator, not "." or "..", no NUL.
bool XZipPlainName(const std::string& name);
