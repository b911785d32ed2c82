#pragma once
// A statement on an exchange file: a prepared command with typed named parameters (":name") for writing
// rows, or a result set read row by row. Texts are Windows-1252. Throws EXMDBError.

#include "foundation/UXObject.h"
#include "foundation/UXVariant.h"

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3_stmt;
class TXMDBConnection;

class TXMDBQuery : public TXObject {
public:
    // Prepares sql (the Jet forms translated) on an open connection.
    TXMDBQuery(TXMDBConnection& connection, const std::string& sql);
    ~TXMDBQuery() override;
    TXMDBQuery(const TXMDBQuery&) = delete;
    TXMDBQuery& operator=(const TXMDBQuery&) = delete;

    // Parameters by name without the colon, compared without regard to case; an unknown name throws.
    // A value stays set until it is set again, across runs.
    void SetFloat(const std::string& name, double value);
    void SetInteger(const std::string& name, int64_t value);
    void SetText(const std::string& name, const std::string& value);
    void SetNull(const std::string& name);
    int ParamCount() const { return static_cast<int>(mParams.size()); }
    const std::string& ParamName(int i) const { return mParams.at(static_cast<size_t>(i)).Name; }

    // Runs the command with the parameters set (every one must be set); returns the rows changed.
    int64_t ExecSQL();
    // Runs a query and stands on its first row.
    void Open();
    void Close();
    bool Active() const { return mActive; }
    bool Eof() const { return mEof; }
    void Next();

    int FieldCount() const { return static_cast<int>(mFieldNames.size()); }
    const std::string& FieldName(int i) const { return mFieldNames.at(static_cast<size_t>(i)); }
    // -1 when there is no such column (compared without regard to case).
    int FieldIndex(const std::string& name) const;
    // Values of the current row: integers as varInt64, floats as varDouble, text and blobs as varString,
    // NULL as varNull.
    const TXVariant& Field(int i) const { return mRow.at(static_cast<size_t>(i)); }
    const TXVariant& FieldByName(const std::string& name) const;

private:
    struct TXParam {
        std::string Name;
        TXVariant Value;
        bool Set = false;
    };
    TXParam& Param(const std::string& name);
    void Bind();
    void Fetch();

    TXMDBConnection& mConnection;
    sqlite3_stmt* mStmt = nullptr;
    std::vector<TXParam> mParams;
    std::vector<std::string> mFieldNames;
    std::vector<TXVariant> mRow;
    bool mActive = false;
    bool mEof = true;
};
