/*
 * Writes and reads XZIP archives. XZipPack streams each file through TXDeflater straight into the
 * archive file. XZipUnpack loads a whole archive into memory and drives XZipRead with a sink that
 * writes every entry to a temporary file in the target folder; the files are renamed only after
 * the entire archive has been read without error. XZipRead pulls bytes through TXInflater, which
 * inflates on demand into a sliding buffer. Names are stored as Windows-1252 when they round-trip,
 * and are read back as is when they are valid UTF-8; every failure becomes an EXZipError caught at
 * the public entry points.
 */
#include "exchange/UXZip.h"

#include "foundation/UCp1252.h"
#include "foundation/UXDialogs.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kZipErrorClass = "EXZipError";
// Checked before Need is asked for the name, so a damaged length cannot make the buffer grow to
// hold a huge name.
constexpr uint32_t kMaxNameLength = 1024;
// Size of each inflate step, of the deflate output buffer and of the copy buffer in XZipPack.
constexpr size_t kChunk = 64 * 1024;

class EXZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks only the shape: a lead byte announcing 0 to 3 continuation bytes, each of the form
// 10xxxxxx; a lead of 0xF8 or above, or a continuation byte in lead position, gives false.
bool ValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if ((c & 0xF8) == 0xF0)
            extra = 3;
        else
            return false;
        // The last continuation byte sits at i + extra and must lie inside the string; e.g. a
        // 2-byte lead as the final byte fails here.
        if (i + extra >= s.size() && extra > 0)
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// The stored form of a native name: Windows-1252 when it has one, else UTF-8.
std::string StoredName(const std::string& native) {
    // The Windows-1252 form is stored only when converting it back gives the same UTF-8, so
    // nothing is lost; a name holding a character that Windows-1252 lacks stays UTF-8.
    const std::string cp = Utf8ToCp1252(native);
    return Cp1252ToUtf8(cp) == native ? cp : native;
}

// Reverses StoredName: a stored name that is valid UTF-8 (every ASCII name included) is used as
// is, and any other is taken as Windows-1252 and converted.
std::string NativeName(const std::string& stored) {
    return ValidUtf8(stored) ? stored : Cp1252ToUtf8(stored);
}

// Inflated bytes on demand.
class TXInflater {
public:
    // The input is not copied: in must outlive the inflater.
    explicit TXInflater(std::string_view in) {
        std::memset(&mZ, 0, sizeof mZ);
        if (inflateInit(&mZ) != Z_OK)
            throw EXZipError("inflateInit failed");
        // zlib takes a non-const pointer for next_in but only reads through it.
        mZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        mZ.avail_in = static_cast<uInt>(in.size());
        if (in.size() > UINT32_MAX)
            throw EXZipError("archive too large");
    }
    ~TXInflater() { inflateEnd(&mZ); }
    TXInflater(const TXInflater&) = delete;
    TXInflater& operator=(const TXInflater&) = delete;

    // Makes at least n bytes available; false at the end of the stream.
    bool Need(size_t n) {
        // Loops until n unread bytes are held; each pass inflates at most one chunk, so a large n
        // takes several passes.
        while (Available() < n) {
            if (mEnded)
                return false;
            // Dropping the taken prefix first keeps the buffer near n plus one chunk instead of
            // the whole inflated stream; it also moves the data, so views from an earlier Take
            // become invalid.
            if (mPos > 0) {
                mBuf.erase(0, mPos);
                mPos = 0;
            }
            const size_t old = mBuf.size();
            mBuf.resize(old + kChunk);
            mZ.next_out = reinterpret_cast<Bytef*>(mBuf.data() + old);
            mZ.avail_out = static_cast<uInt>(kChunk);
            const int rc = inflate(&mZ, Z_NO_FLUSH);
            // Shrinks back to what inflate actually produced, which may be nothing.
            mBuf.resize(old + (kChunk - mZ.avail_out));
            if (rc == Z_STREAM_END) {
                mEnded = true;
                // The compressed stream ended while input bytes remain, so the archive is refused
                // rather than the extra bytes ignored.
                if (mZ.avail_in != 0)
                    throw EXZipError("data after the end of the compressed stream");
            } else if (rc == Z_BUF_ERROR && mZ.avail_in == 0) {
                // All input was used up without reaching the stream end, so the archive was cut
                // short.
                throw EXZipError("truncated archive");
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                throw EXZipError(std::string("damaged archive: ") + (mZ.msg ? mZ.msg : "inflate error"));
            }
        }
        return true;
    }
    size_t Available() const { return mBuf.size() - mPos; }
    // The caller must have made n bytes available with Need; the view points into mBuf and lives
    // only until the next Need or U32.
    std::string_view Take(size_t n) {
        const std::string_view v(mBuf.data() + mPos, n);
        mPos += n;
        return v;
    }
    // Little-endian: the bytes 01 02 00 00 give 513.
    uint32_t U32(const char* what) {
        if (!Need(4))
            throw EXZipError(std::string("archive ends before the ") + what);
        const auto* p = reinterpret_cast<const unsigned char*>(mBuf.data() + mPos);
        mPos += 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

private:
    z_stream mZ;
    std::string mBuf;
    size_t mPos = 0;
    bool mEnded = false;
};

class TXDeflater {
public:
    // out stays the caller's; the deflater only writes to it and never closes it.
    explicit TXDeflater(std::FILE* out) : mOut(out) {
        std::memset(&mZ, 0, sizeof mZ);
        if (deflateInit(&mZ, Z_BEST_COMPRESSION) != Z_OK)
            throw EXZipError("deflateInit failed");
    }
    ~TXDeflater() { deflateEnd(&mZ); }
    TXDeflater(const TXDeflater&) = delete;
    TXDeflater& operator=(const TXDeflater&) = delete;

    // Repeats while deflate filled the whole output buffer, the sign that it may have more to
    // give; each round's output goes straight to the file.
    void Write(const void* data, size_t n) {
        mZ.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        mZ.avail_in = static_cast<uInt>(n);
        do {
            Deflate(Z_NO_FLUSH);
        } while (mZ.avail_out == 0);
    }
    void U32(uint32_t v) {
        const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        Write(b, 4);
    }
    // Z_FINISH is repeated until zlib reports the stream end, flushing everything it still holds.
    void Finish() {
        mZ.next_in = nullptr;
        mZ.avail_in = 0;
        while (Deflate(Z_FINISH) != Z_STREAM_END) {
        }
    }

private:
    int Deflate(int flush) {
        // The output is written to the file before returning, so nothing is kept between calls.
        char buf[kChunk];
        mZ.next_out = reinterpret_cast<Bytef*>(buf);
        mZ.avail_out = sizeof buf;
        const int rc = deflate(&mZ, flush);
        if (rc == Z_STREAM_ERROR)
            throw EXZipError("deflate failed");
        const size_t have = sizeof buf - mZ.avail_out;
        // A short write becomes an EXZipError carrying errno's text.
        if (have && std::fwrite(buf, 1, have, mOut) != have)
            throw EXZipError(std::strerror(errno));
        return rc;
    }

    std::FILE* mOut;
    z_stream mZ;
};

} // namespace

// Besides the rules in the header, '\\' and ':' are refused too, so an entry can only land
// directly in the target folder.
bool XZipPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0' || c == ':')
            return false;
    return true;
}

bool XZipRead(std::string_view compressed, const TXZipSink& sink, std::string& error,
              const TXZipLimits& limits) {
    try {
        // With the defaults, 1 MiB compressed gives a ratio cap of 100 MiB, above the 16 MiB floor
        // and below MaxTotal's 256 MiB, so cap is 100 MiB; 100 KiB compressed gives under 10 MiB,
        // so the 16 MiB floor applies.
        const uint64_t ratioCap = limits.MaxRatio * static_cast<uint64_t>(compressed.size());
        const uint64_t cap = std::min(limits.MaxTotal, std::max(limits.RatioFloor, ratioCap));
        uint64_t total = 0;
        TXInflater in(compressed);
        // Layout: the count, then per file the name length, the name, the size, the bytes and one
        // zero byte.
        const uint32_t count = in.U32("file count");
        for (uint32_t f = 0; f < count; ++f) {
            const uint32_t nameLen = in.U32("name length");
            if (nameLen > kMaxNameLength)
                throw EXZipError("name length " + std::to_string(nameLen) + " too large");
            if (!in.Need(nameLen))
                throw EXZipError("archive ends inside a file name");
            // Copied at once, because the view from Take dies at the next Need.
            const std::string name = NativeName(std::string(in.Take(nameLen)));
            if (!XZipPlainName(name))
                throw EXZipError("stored name is not a plain file name: " + name);
            uint32_t remaining = in.U32("file size");
            // Announced sizes are summed before any byte of the entry reaches the sink, so an
            // archive over the cap is refused before its oversized file is begun; the message
            // names MaxTotal when that is exceeded, else the ratio.
            total += remaining;
            if (total > cap)
                throw EXZipError(total > limits.MaxTotal
                                     ? "archive unpacks to more than " + std::to_string(limits.MaxTotal) + " bytes"
                                     : "archive unpacks to more than " + std::to_string(limits.MaxRatio) +
                                           " times its size");
            // Each sink member is optional: an empty one is skipped, and the bytes are still
            // consumed.
            if (sink.Begin && !sink.Begin(name, remaining))
                throw EXZipError("cannot write " + name);
            while (remaining > 0) {
                if (!in.Need(1))
                    throw EXZipError("archive ends inside " + name);
                // Hands over what is already inflated, up to the entry's remaining size, so an
                // entry may arrive as several chunks of varying size.
                const size_t n = std::min<size_t>(remaining, in.Available());
                const std::string_view chunk = in.Take(n); // consumed also without a data sink
                if (sink.Data && !sink.Data(chunk))
                    throw EXZipError("cannot write " + name);
                remaining -= static_cast<uint32_t>(n);
            }
            // The zero byte after each entry's bytes catches a size that disagrees with the data.
            if (!in.Need(1) || in.Take(1)[0] != '\0')
                throw EXZipError("missing end mark after " + name);
            if (sink.End && !sink.End())
                throw EXZipError("cannot write " + name);
        }
        // After the announced number of files the stream must hold nothing more.
        if (in.Need(1))
            throw EXZipError("data after the last file");
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

// E.g. "PLANTIO.MDB" becomes "PLANTIO.XZIP", while in "/dados/v1.2/modelo" the last '.' lies
// before the last '/', so the result is "/dados/v1.2/modelo.XZIP".
std::string XZipFileName(const std::string& name) {
    // only the file's own name: a folder may have a "." too
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name + ".XZIP";
    return name.substr(0, dot) + ".XZIP";
}

bool XZipPack(const std::string& archive, const std::vector<std::string>& files) {
    // Opened outside the try so the catch can close it; a failed open is thrown inside and reaches
    // the same cleanup.
    std::FILE* out = std::fopen(archive.c_str(), "wb");
    try {
        if (!out)
            throw EXZipError(archive + ": " + std::strerror(errno));
        TXDeflater z(out);
        z.U32(static_cast<uint32_t>(files.size()));
        std::vector<char> buf(kChunk);
        for (const std::string& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::error_code ec;
            // The size is taken once and written ahead of the bytes; only that many bytes are
            // copied, so a file that grows meanwhile is cut at the old size, and one that shrinks
            // is refused.
            const auto size = std::filesystem::file_size(file, ec);
            if (!in || ec)
                throw EXZipError(file + ": " + (ec ? ec.message() : std::string(std::strerror(errno))));
            if (size > UINT32_MAX)
                throw EXZipError(file + ": file too large");
            // Only the file's own name goes into the archive, never its folder.
            const std::string name = StoredName(std::filesystem::path(file).filename().string());
            z.U32(static_cast<uint32_t>(name.size()));
            z.Write(name.data(), name.size());
            z.U32(static_cast<uint32_t>(size));
            uint64_t left = size;
            while (left > 0) {
                in.read(buf.data(), static_cast<std::streamsize>(std::min<uint64_t>(left, buf.size())));
                const auto got = static_cast<size_t>(in.gcount());
                if (got == 0)
                    throw EXZipError(file + ": file changed while it was read");
                z.Write(buf.data(), got);
                left -= got;
            }
            const char zero = 0;
            // Zero byte that ends the entry, checked by XZipRead.
            z.Write(&zero, 1);
        }
        z.Finish();
        // out is cleared before throwing, so the catch does not close the file a second time.
        if (std::fclose(out) != 0) {
            out = nullptr;
            throw EXZipError(archive + ": " + std::strerror(errno));
        }
        return true;
    } catch (const std::exception& e) {
        if (out)
            std::fclose(out);
        std::error_code ec;
        // The partial archive is removed whatever failed; an error in removing it is ignored.
        std::filesystem::remove(archive, ec);
        // The text is built in UTF-8 and converted to Windows-1252 for the dialog.
        ShowError(Utf8ToCp1252(std::string("Erro ao Executar a compactação. \r\nClasse: ") + kZipErrorClass +
                               "\r\nErro: " + e.what()));
        return false;
    }
}

bool XZipUnpack(const std::string& archive, const std::string& folder, const TXZipLimits& limits) {
    // dir always ends in '/', so entry names and temporary names join to it directly.
    std::string dir = folder;
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    // A finished entry: its temporary file and the name it gets once everything succeeded.
    struct TXPending {
        std::string Temp, Final;
    };
    std::vector<TXPending> done;
    std::FILE* cur = nullptr;
    std::string curTemp;
    // Failure cleanup: closes the entry being written, then removes its temporary file and the
    // temporary file of every finished entry.
    auto dropAll = [&]() {
        if (cur)
            std::fclose(cur);
        cur = nullptr;
        std::error_code ec;
        if (!curTemp.empty())
            std::filesystem::remove(curTemp, ec);
        for (const auto& p : done)
            std::filesystem::remove(p.Temp, ec);
    };
    std::string error;
    bool ok = false;
    {
        std::ifstream in(archive, std::ios::binary);
        std::string data;
        std::error_code ec;
        // A compressed size above MaxTotal is refused before the file is read into memory.
        if (!in) {
            error = archive + ": " + std::strerror(errno);
        } else if (std::filesystem::file_size(archive, ec) > limits.MaxTotal && !ec) {
            error = archive + ": archive larger than " + std::to_string(limits.MaxTotal) + " bytes";
        } else {
            // The archive is read whole, because XZipRead takes one contiguous buffer.
            data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (in.bad())
                error = archive + ": read error";
        }
        if (error.empty()) {
            TXZipSink sink;
            std::string finalName;
            sink.Begin = [&](const std::string& name, uint32_t) {
                // written beside the final file under a temporary name, renamed once the whole archive read
                // well; created with the usual permissions (mkstemp's are private)
                std::string tmpl;
                int fd = -1;
                for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
                    // Random names are tried with O_EXCL up to 100 times, so an existing file is
                    // never opened or overwritten; any error other than EEXIST gives up at once.
                    tmpl = dir + ".xzip-" + std::to_string(std::random_device{}()) + ".tmp";
                    // Mode 0666 leaves the final permissions to the process umask.
                    fd = ::open(tmpl.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                    if (fd < 0 && errno != EEXIST)
                        return false;
                }
                if (fd < 0)
                    return false;
                curTemp = tmpl;
                cur = ::fdopen(fd, "wb");
                if (!cur) {
                    ::close(fd);
                    return false;
                }
                // XZipRead has already checked name as a plain file name before calling Begin, so
                // the path stays directly inside dir.
                finalName = dir + name;
                return true;
            };
            sink.Data = [&](std::string_view chunk) {
                return std::fwrite(chunk.data(), 1, chunk.size(), cur) == chunk.size();
            };
            // Closing can fail while flushing buffered data, so its result becomes the entry's
            // result.
            sink.End = [&]() {
                const bool closed = std::fclose(cur) == 0;
                cur = nullptr;
                done.push_back({curTemp, finalName});
                curTemp.clear();
                return closed;
            };
            ok = XZipRead(data, sink, error, limits);
        }
    }
    // Renames happen only after the whole archive read well, in archive order; two entries with
    // one name leave the later one.
    if (ok) {
        for (const auto& p : done) {
            std::error_code ec;
            // rename replaces an existing file of that name.
            std::filesystem::rename(p.Temp, p.Final, ec);
            if (ec) {
                error = p.Final + ": " + ec.message();
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        dropAll();
        ShowError(Utf8ToCp1252(std::string("Erro ao Executar a descompactação. \r\nClasse: ") +
                               kZipErrorClass + "\r\nErro: " + error));
    }
    return ok;
}

// A path that is not a regular file (missing, or a folder) gives nothing and is not removed;
// otherwise the file is removed even when reading it failed.
std::optional<std::string> ReadAndRemoveFile(const std::string& name) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec))
        return std::nullopt;
    std::optional<std::string> out;
    {
        // The stream is closed at the end of this block, before the file is removed.
        std::ifstream in(name, std::ios::binary);
        if (in) {
            std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.bad())
                out = std::move(data);
        }
    }
    std::filesystem::remove(name, ec);
    return out;
}
