/*
 * Writes semicolon-separated lines to a hidden temporary file created beside the target, and
 * renames it over the target in Finish only if every write, the flush and the close succeeded.
 * Open, WriteLine and Finish are called in that order. The first failure sets mFailed and is kept
 * in mError, and later lines are refused. Finish on failure, or Discard (also run by the
 * destructor), removes the temporary.
 */
#include "foundation/UXCSVWriter.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

TXCSVWriter::~TXCSVWriter() {
    Discard();
}

namespace {

// Appends value with ";" -> "," and CR LF / CR / LF -> " ".
void AppendClean(std::string& out, std::string_view value) {
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ';') {
            out += ',';
        } else if (c == '\r' || c == '\n') {
            out += ' ';
            // A CR directly followed by LF is skipped as a pair, so CR LF yields one space, not
            // two.
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
}

} // namespace

std::string TXCSVWriter::CleanValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    AppendClean(out, value);
    return out;
}

void TXCSVWriter::Fail(const std::string& what) {
    // Only the first failure's message is kept; errno is read here, so Fail must be called right
    // after the call that failed.
    if (!mFailed)
        mError = what + ": " + std::strerror(errno);
    mFailed = true;
}

bool TXCSVWriter::Open(const std::string& path) {
    Discard();
    mFailed = false;
    mError.clear();
    mPath = path;
    const std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    // The temporary name starts with a dot and sits in the target's folder, so the later rename
    // stays within one file system.
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        Fail("cannot create a file in " + folder.string());
        return false;
    }
    // mkstemp makes the file private; the lab file is an ordinary file of the folder.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    mFile = ::fdopen(fd, "wb");
    if (!mFile) {
        ::close(fd);
        std::remove(pattern.c_str());
        Fail("cannot open " + pattern);
        return false;
    }
    mTemporary = pattern;
    return true;
}

bool TXCSVWriter::WriteLine(const std::vector<std::string>& values) {
    if (!mFile || mFailed)
        return false;
    mLine.clear();
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            mLine += ';';
        AppendClean(mLine, values[i]);
    }
    mLine += "\r\n";
    if (std::fwrite(mLine.data(), 1, mLine.size(), mFile) != mLine.size()) {
        Fail("cannot write " + mPath);
        return false;
    }
    return true;
}

bool TXCSVWriter::Finish() {
    if (!mFile)
        return false;
    std::FILE* f = mFile;
    // mFile is cleared before closing so a later Discard or the destructor does not close the
    // stream again.
    mFile = nullptr;
    if (!mFailed && std::fflush(f) != 0)
        Fail("cannot write " + mPath);
    if (std::fclose(f) != 0)
        Fail("cannot close " + mPath);
    // The rename is tried only when nothing failed earlier, which leaves an existing target
    // untouched otherwise.
    if (!mFailed && std::rename(mTemporary.c_str(), mPath.c_str()) != 0)
        Fail("cannot rename to " + mPath);
    if (mFailed) {
        std::remove(mTemporary.c_str());
        mTemporary.clear();
        return false;
    }
    mTemporary.clear();
    return true;
}

void TXCSVWriter::Discard() {
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
    if (!mTemporary.empty()) {
        std::remove(mTemporary.c_str());
        mTemporary.clear();
    }
}
