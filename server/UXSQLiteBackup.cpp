/*
 * Copies a SQLite database, and its ".xds" companion file when there is one, into new backup files
 * through VACUUM INTO on a read-only connection. BackupSQLiteDatabase picks the first free name
 * derived from dbPath + ".bak-" + tag. BackupSQLiteDatabaseTo takes a fixed target and refuses one
 * that already exists. Both copy the main database first and the companion second, each through
 * CopyInto, which throws std::runtime_error and removes its own partial output when it fails.
 */
#include "server/UXSQLiteBackup.h"

#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// VACUUM INTO reads one snapshot, so the copy is consistent even while others read or write.
void CopyInto(const std::string& from, const std::string& to) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(from.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 leaves db null only when it could not allocate the handle; otherwise the
        // handle carries the error text and must still be closed.
        const std::string e = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error(e + ": " + from);
    }
    // Waits up to 30 s while a writer holds the lock, instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 30000);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &st, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(st, 1, to.c_str(), static_cast<int>(to.size()), SQLITE_TRANSIENT);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(st);
    // The message belongs to the handle, so it is read before the handle is closed; it is used
    // only on failure.
    const std::string e = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    sqlite3_close(db);
    // VACUUM INTO ends with SQLITE_DONE, and a failed prepare or bind leaves its own code in rc,
    // so this one test covers all three steps.
    if (rc != SQLITE_DONE) {
        std::error_code ignored;
        std::filesystem::remove(to, ignored);
        throw std::runtime_error(e + ": " + to);
    }
}

} // namespace

std::vector<std::string> BackupSQLiteDatabase(const std::string& dbPath, const std::string& tag) {
    namespace fs = std::filesystem;
    const std::string base = dbPath + ".bak-" + tag;
    std::string target = base;
    // Both the main name and its companion name must be free. For example, with x.db.bak-v5 taken,
    // the loop tries x.db.bak-v5-2, then x.db.bak-v5-3.
    for (int n = 2; fs::exists(target) || fs::exists(target + ".xds"); ++n)
        target = base + "-" + std::to_string(n);
    std::vector<std::string> written;
    CopyInto(dbPath, target);
    written.push_back(target);
    if (fs::exists(dbPath + ".xds")) {
        CopyInto(dbPath + ".xds", target + ".xds");
        written.push_back(target + ".xds");
    }
    return written;
}

std::vector<std::string> BackupSQLiteDatabaseTo(const std::string& dbPath, const std::string& target) {
    namespace fs = std::filesystem;
    if (!fs::exists(dbPath))
        throw std::runtime_error("no database file " + dbPath);
    if (fs::exists(target) || fs::exists(target + ".xds"))
        throw std::runtime_error("the backup file exists already: " + target);
    std::vector<std::string> written;
    CopyInto(dbPath, target);
    written.push_back(target);
    if (fs::exists(dbPath + ".xds")) {
        // If the companion cannot be copied, the main copy just written is removed and the error
        // rethrown, so no half backup stays under the target name.
        try {
            CopyInto(dbPath + ".xds", target + ".xds");
        } catch (...) {
            std::error_code ignored;
            fs::remove(target, ignored);
            throw;
        }
        written.push_back(target + ".xds");
    }
    return written;
}
