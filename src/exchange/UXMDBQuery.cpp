/*
 * Wraps one SQLite prepared statement for the exchange-file layer. The constructor prepares the
 * translated, UTF-8 text and records the parameter and column names. The Set methods store typed
 * values by name, and ExecSQL and Open both call Bind, which resets the statement and binds every
 * stored value in order. Open then steps to the first row, Next steps on, and Fetch copies each
 * column into mRow as a TXVariant. All text crossing the SQLite boundary is converted between
 * Windows-1252 and UTF-8.
 */
#include "exchange/UXMDBQuery.h"

#include "exchange/UXMDBConnection.h"
#include "foundation/UCp1252.h"
#include "foundation/UXText.h"

#include <sqlite3.h>

TXMDBQuery::TXMDBQuery(TXMDBConnection& connection, const std::string& sql)
    : TXObject("TXMDBQuery"), mConnection(connection) {
    sqlite3* db = connection.Handle();
    if (!db)
        throw EXMDBError("Connection not open");
    // Translation works on the Windows-1252 text, and only the result is converted to the UTF-8
    // that sqlite3_prepare_v2 expects.
    const std::string text = Cp1252ToUtf8(TXMDBConnection::TranslateSQL(sql));
    const int rc = sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &mStmt, nullptr);
    if (rc != SQLITE_OK || !mStmt) {
        // a text of blanks or comments prepares to no statement at all
        const std::string msg =
            rc != SQLITE_OK ? Utf8ToCp1252(sqlite3_errmsg(db)) : std::string("empty statement");
        // Releases whatever was prepared before the failure; sqlite3_finalize accepts a null
        // pointer.
        sqlite3_finalize(mStmt);
        mStmt = nullptr;
        throw EXMDBError(msg);
    }
    // SQLite numbers parameters from 1, so mParams[i] is bound at index i+1 in Bind. A name like
    // ':ncc' is stored as 'ncc', while a nameless '?' keeps an empty name and can only be found by
    // an empty name.
    const int n = sqlite3_bind_parameter_count(mStmt);
    for (int i = 1; i <= n; ++i) {
        const char* raw = sqlite3_bind_parameter_name(mStmt, i);
        std::string name = raw ? Utf8ToCp1252(raw) : std::string();
        if (!name.empty() && (name[0] == ':' || name[0] == '@' || name[0] == '$'))
            name.erase(0, 1);
        mParams.push_back({name, TXVariant(), false});
    }
    const int cols = sqlite3_column_count(mStmt);
    for (int k = 0; k < cols; ++k) {
        const char* raw = sqlite3_column_name(mStmt, k);
        mFieldNames.push_back(Utf8ToCp1252(raw ? raw : ""));
    }
}

TXMDBQuery::~TXMDBQuery() {
    sqlite3_finalize(mStmt);
}

TXMDBQuery::TXParam& TXMDBQuery::Param(const std::string& name) {
    for (auto& p : mParams)
        if (SameText(p.Name, name))
            return p;
    throw EXMDBError("Parameter not found: " + name);
}

void TXMDBQuery::SetFloat(const std::string& name, double value) {
    auto& p = Param(name);
    p.Value = TXVariant::FromDouble(value);
    p.Set = true;
}

void TXMDBQuery::SetInteger(const std::string& name, int64_t value) {
    auto& p = Param(name);
    p.Value = TXVariant::FromInt64(value);
    p.Set = true;
}

void TXMDBQuery::SetText(const std::string& name, const std::string& value) {
    auto& p = Param(name);
    p.Value = TXVariant::FromString(value);
    p.Set = true;
}

void TXMDBQuery::SetNull(const std::string& name) {
    auto& p = Param(name);
    p.Value = TXVariant::Null();
    p.Set = true;
}

void TXMDBQuery::Bind() {
    // Reset ends any previous run so the statement can be bound and stepped again. Every parameter
    // must have been set at least once, and values persist between runs.
    sqlite3_reset(mStmt);
    for (size_t i = 0; i < mParams.size(); ++i) {
        const auto& p = mParams[i];
        const int k = static_cast<int>(i) + 1;
        if (!p.Set)
            throw EXMDBError("No value for parameter " + p.Name);
        int rc;
        // Null or empty values bind as NULL, and anything that is neither int64 nor double binds
        // as UTF-8 text. SQLITE_TRANSIENT makes SQLite copy the text, which is destroyed after
        // this iteration.
        if (p.Value.IsEmptyOrNull()) {
            rc = sqlite3_bind_null(mStmt, k);
        } else if (p.Value.Type() == varInt64) {
            rc = sqlite3_bind_int64(mStmt, k, p.Value.AsInt64());
        } else if (p.Value.Type() == varDouble) {
            rc = sqlite3_bind_double(mStmt, k, p.Value.AsDouble());
        } else {
            const std::string text = Cp1252ToUtf8(p.Value.AsString());
            rc = sqlite3_bind_text64(mStmt, k, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK)
            throw EXMDBError(Utf8ToCp1252(sqlite3_errmsg(mConnection.Handle())));
    }
}

int64_t TXMDBQuery::ExecSQL() {
    // Close resets a statement that was still reading rows before it is bound again.
    Close();
    Bind();
    int rc;
    // Rows a command returns are stepped past and dropped. The message is read before
    // sqlite3_reset so it belongs to the step that failed.
    while ((rc = sqlite3_step(mStmt)) == SQLITE_ROW) {
    }
    const std::string msg = Utf8ToCp1252(sqlite3_errmsg(mConnection.Handle()));
    sqlite3_reset(mStmt);
    if (rc != SQLITE_DONE)
        throw EXMDBError(msg);
    // The number of rows changed by the last INSERT, UPDATE or DELETE on this connection.
    return sqlite3_changes64(mConnection.Handle());
}

void TXMDBQuery::Open() {
    Close();
    Bind();
    mActive = true;
    mEof = false;
    Next();
}

void TXMDBQuery::Close() {
    if (mActive)
        sqlite3_reset(mStmt);
    mActive = false;
    mEof = true;
    mRow.clear();
}

// SQLITE_DONE sets Eof and clears the row. An error resets the statement and marks it inactive
// before throwing, so a later Next does nothing.
void TXMDBQuery::Next() {
    if (!mActive || mEof)
        return;
    const int rc = sqlite3_step(mStmt);
    if (rc == SQLITE_ROW) {
        mEof = false;
        Fetch();
        return;
    }
    mEof = true;
    mRow.clear();
    if (rc != SQLITE_DONE) {
        const std::string msg = Utf8ToCp1252(sqlite3_errmsg(mConnection.Handle()));
        sqlite3_reset(mStmt);
        mActive = false;
        throw EXMDBError(msg);
    }
}

void TXMDBQuery::Fetch() {
    const int n = sqlite3_column_count(mStmt);
    // Values are copied out at once because SQLite's text and blob pointers stay valid only until
    // the next step or reset.
    mRow.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        auto& v = mRow[static_cast<size_t>(k)];
        switch (sqlite3_column_type(mStmt, k)) {
        case SQLITE_INTEGER:
            v = TXVariant::FromInt64(sqlite3_column_int64(mStmt, k));
            break;
        case SQLITE_FLOAT:
            v = TXVariant::FromDouble(sqlite3_column_double(mStmt, k));
            break;
        case SQLITE_TEXT: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(mStmt, k));
            v.SetString(Utf8ToCp1252(
                std::string_view(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(mStmt, k)))));
            break;
        }
        case SQLITE_BLOB: {
            const auto* b = static_cast<const char*>(sqlite3_column_blob(mStmt, k));
            // Blob bytes are kept as they are, without code page conversion.
            v.SetString(std::string_view(b ? b : "", static_cast<size_t>(sqlite3_column_bytes(mStmt, k))));
            break;
        }
        default:
            v = TXVariant::Null();
        }
    }
}

int TXMDBQuery::FieldIndex(const std::string& name) const {
    for (size_t i = 0; i < mFieldNames.size(); ++i)
        if (SameText(mFieldNames[i], name))
            return static_cast<int>(i);
    return -1;
}

const TXVariant& TXMDBQuery::FieldByName(const std::string& name) const {
    const int i = FieldIndex(name);
    if (i < 0)
        throw EXMDBError("Field not found: " + name);
    // The column name is checked first, so an unknown name reports 'Field not found' even after
    // the last row.
    if (mEof)
        throw EXMDBError("No current row");
    return mRow[static_cast<size_t>(i)];
}
