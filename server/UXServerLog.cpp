/*
 * Writes one line per call to stderr, replacing control bytes with spaces. The write and flush
 * happen under one mutex so that lines from different threads do not interleave. A local
 * millisecond timestamp leads each line unless stderr is the systemd journal. RunLogged runs a
 * task and turns anything it throws into a log line.
 */
#include "server/UXServerLog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace {
std::mutex gLogMutex;

// Under systemd, stderr goes to the journal (JOURNAL_STREAM names it), which stamps every line itself.
bool StderrIsJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (!stream)
        return false;
    unsigned long long dev = 0, ino = 0;
    struct stat st {};
    // stderr (fd 2) counts as the journal only when its device and inode both match the
    // "device:inode" pair in JOURNAL_STREAM, so a redirected stderr still gets timestamps.
    return std::sscanf(stream, "%llu:%llu", &dev, &ino) == 2 && fstat(2, &st) == 0 &&
           static_cast<unsigned long long>(st.st_dev) == dev &&
           static_cast<unsigned long long>(st.st_ino) == ino;
}

// Decided once at static initialization; a later change to stderr or the environment is not seen.
const bool gJournal = StderrIsJournal();
} // namespace

void ServerLog(std::string_view line) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Milliseconds past the current second; for example, 1234 ms since the epoch gives 234.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // localtime_r writes into the caller's tm, so concurrent loggers do not share a static buffer.
    localtime_r(&t, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    std::string out;
    out.reserve(line.size() + 40);
    if (!gJournal) {
        out += stamp;
        out += ' ';
    }
    // Control bytes from clients must not break the one-line-per-event log.
    for (char c : line)
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    out += '\n';
    // The line is built before the lock is taken, so only the write and flush are serialized.
    std::lock_guard lock(gLogMutex);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

void RunLogged(std::string_view context, const std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& e) {
        ServerLog(std::string(context) + ": unexpected error: " + e.what());
    } catch (...) {
        ServerLog(std::string(context) + ": unexpected error");
    }
}
