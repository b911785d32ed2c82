#pragma once
// The description of one exchange file and the operations on it: connect with its password, create the
// file and its tables, change the password, read the structure back. Every failure is shown to the user
// at once and returned as false.

#include "exchange/UTab_Struct.h"
#include "foundation/UXObject.h"

#include <memory>
#include <string>
#include <vector>

class TXMDBConnection;

// Extra connection parameters of a reader: the file is opened read-only and nothing is written beside it.
inline constexpr const char* kMDBReadOnly = "Mode=Read;";

class TDB_Struct : public TXObject {
public:
    TDB_Struct();
    // Closes the connection when open and still alive (it is not owned).
    ~TDB_Struct() override;
    TDB_Struct(const TDB_Struct&) = delete;
    TDB_Struct& operator=(const TDB_Struct&) = delete;

    bool SetConnection(TXMDBConnection* connection);
    // Null when none was set or it was destroyed since.
    TXMDBConnection* Connection() const { return mConnectionLife.expired() ? nullptr : mConnection; }
    // Closes an open connection. The name is kept exactly as given: a native path.
    bool SetFileName(const std::string& fileName);
    const std::string& FileName() const { return mFileName; }
    // The name without double quotes.
    std::string DisplayName() const;

    bool AddTable(const std::string& name, std::unique_ptr<TTab_Struct> table);
    void ClearTables() { mTables.clear(); }
    int TableCount() const { return static_cast<int>(mTables.size()); }
    TTab_Struct& Table(int i) const { return *mTables.at(static_cast<size_t>(i)); }
    TTab_Struct* TableByName(const std::string& name) const;

    bool IsConnected() const;
    bool Connect(bool open = true);

    // Trimmed; an equal password changes nothing, another one reconnects an open connection.
    void SetPassword(const std::string& password);
    const std::string& Password() const { return mPassword; }
    // Extra connection parameters ("Mode=12;", "Mode=Read;").
    void SetExtraParams(const std::string& params) { mExtraParams = params; }
    const std::string& ExtraParams() const { return mExtraParams; }
    std::string ConnectionString() const;

    // Creates the file (which must not exist yet) at exactly FileName().
    bool CreateDatabase();
    // An empty name creates every registered table in order, stopping at the first failure.
    bool CreateTables(const std::string& name = {});
    // Sets a password on a file that has none, in exclusive mode; an empty one succeeds doing nothing.
    bool ChangePassword(const std::string& newPassword);
    // Replaces the registered tables with those of the file (the layer's and the engine's own hidden).
    bool LoadStructure();

    // The commands that create a table: the table itself, then one per index, in order.
    static std::string CreateTableSQL(const TTab_Struct& table);
    static std::vector<std::string> CreateIndexSQL(const TTab_Struct& table);

private:
    bool CreateTable(const TTab_Struct& table);

    TXMDBConnection* mConnection = nullptr;
    std::weak_ptr<const void> mConnectionLife; // a structure may outlive its connection
    std::string mFileName;
    std::string mPassword;
    std::string mExtraParams;
    std::vector<std::unique_ptr<TTab_Struct>> mTables;
};
