#pragma once
// A connection to one exchange file (".MDB"). The files are SQLite databases; the connection makes them
// behave like the engine the exchange formats were written for: the Jet-only DDL forms are translated,
// text columns compare without regard to case, a database password is checked on open and set in
// exclusive mode, and files opened for reading are opened read-only. docs/exchange-files.md has the format.
// Texts (SQL, values, messages) are Windows-1252; file names are native paths.

#include "foundation/UXObject.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

struct sqlite3;

// Failures of the exchange-file layer (text in Windows-1252). Its name is the "class" of the messages.
class EXMDBError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
inline constexpr const char* kMDBErrorClass = "EXMDBError";

class TXMDBConnection : public TXObject {
public:
    TXMDBConnection();
    ~TXMDBConnection() override;
    TXMDBConnection(const TXMDBConnection&) = delete;
    TXMDBConnection& operator=(const TXMDBConnection&) = delete;

    // Opens the file named by a connection string of "key=value" pairs separated by ";" (a value may be
    // wrapped in double quotes): "Data Source", "Jet OLEDB:DataBase Password", "Mode" (12 or
    // "Share Exclusive": exclusive; 1 or "Read": read-only). Other keys are ignored. An open connection is
    // closed first. Throws EXMDBError.
    void Open(const std::string& connectionString);
    void Close();
    // Opens again with the last connection string; throws EXMDBError (also when never opened).
    void Reopen();
    bool Connected() const { return mDb != nullptr; }
    const std::string& FileName() const { return mFileName; }
    bool ReadOnly() const { return mReadOnly; }
    bool Exclusive() const { return mExclusive; }
    // Successful opens so far.
    int OpenCount() const { return mOpenCount; }

    // Runs one or more statements; returns the rows changed. Throws EXMDBError.
    int64_t Execute(const std::string& sql);
    // One transaction around many writes (an export of thousands of rows would otherwise sync the file
    // once per row). Closing the connection rolls back an open one. Throw EXMDBError.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;

    // Whether the file keeps the index as its primary key.
    bool IsPrimaryIndex(const std::string& indexName);

    sqlite3* Handle() const { return mDb; }
    // Expires when the connection is destroyed: those that keep a pointer to it can tell.
    std::weak_ptr<const void> Lifetime() const { return mLifetime; }

    // Creates a new, empty exchange file at exactly path; refuses an existing file. Throws EXMDBError.
    static void CreateFile(const std::string& path);
    // Empty when path starts like an exchange file, else the message for the user naming the file.
    static std::string CheckFileKind(const std::string& path);
    // The statement as the file's engine runs it (Windows-1252 in and out).
    static std::string TranslateSQL(const std::string& sql);
    // Quotes a name for SQL ("a""b").
    static std::string QuoteName(const std::string& name);

private:
    void CheckPassword(const std::string& password);
    void AlterPassword(const std::string& newPassword, const std::string& oldPassword);
    void RecordPrimary(const std::string& indexName);

    sqlite3* mDb = nullptr;
    std::string mFileName;
    std::string mConnectionString;
    bool mReadOnly = false;
    bool mExclusive = false;
    int mOpenCount = 0;
    std::shared_ptr<const void> mLifetime = std::make_shared<char>(0);
};
