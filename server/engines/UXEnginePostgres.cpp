/*
 * PostgreSQL engine built on libpq. Each connection rewrites the :name parameters, sends every
 * value as text (blobs as binary bytea) and turns the text-format result columns into the engine's
 * value types. Inside an open transaction, a statement runs between a savepoint and its release in
 * one pipeline, so a failure leaves the transaction as it was. The engine tracks whether the
 * server answers: the first failure to connect, or a connection handed back broken, marks it down,
 * empties the pool and logs once. The next connection that succeeds logs the outage's length and
 * how many requests were refused in the meantime.
 */
#include "server/engines/UXEnginePostgres.h"

#include <cstdio>
#include <cstring>
#include <libpq-fe.h>

#include "server/engines/UXEngineValues.h"
#include "server/engines/UXParamRewrite.h"

namespace {

// Cap on pooled connections handed to TXEngineBase; OpenOwn connections are not counted against
// it.
constexpr size_t kMaxConnections = 16;

// Type oids of the built-in types (pg_type.h).
enum : Oid {
    oidBool = 16,
    oidBytea = 17,
    oidChar = 18,
    oidName = 19,
    oidInt8 = 20,
    oidInt2 = 21,
    oidInt4 = 23,
    oidText = 25,
    oidOid = 26,
    oidFloat4 = 700,
    oidFloat8 = 701,
    oidBpchar = 1042,
    oidVarchar = 1043,
    oidDate = 1082,
    oidTime = 1083,
    oidTimestamp = 1114,
    oidTimestamptz = 1184,
    oidNumeric = 1700,
};

// Removes the newline, carriage return and spaces libpq leaves at the end of its messages; a null
// or blank message becomes a fixed text, so an EXEngineError never carries an empty what().
std::string Trimmed(const char* s) {
    std::string r = s ? s : "";
    while (!r.empty() && (r.back() == '\n' || r.back() == '\r' || r.back() == ' '))
        r.pop_back();
    return r.empty() ? "unknown database error" : r;
}

// Owns one PGresult and clears it on destruction; r may be null when libpq could not produce a
// result, and then Ok is false and Error falls back to the connection's message.
struct TXPgResult {
    PGresult* r;
    explicit TXPgResult(PGresult* p) : r(p) {}
    ~TXPgResult() { PQclear(r); }
    TXPgResult(const TXPgResult&) = delete;
    TXPgResult& operator=(const TXPgResult&) = delete;
    bool Ok() const {
        auto s = PQresultStatus(r);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    std::string Error(PGconn* c) const { return Trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(c)); }
    // The five-character SQLSTATE of a failed result, or empty when there is none; Execute uses it
    // to decide on the typed retry.
    std::string State() const {
        const char* s = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        return s ? s : "";
    }
};

// Parameters as libpq takes them.
struct TXPgParams {
    // values[k] points into texts[k] (or is null for SQL NULL); lengths and formats are only read
    // for binary blob parameters.
    std::vector<std::string> texts;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    std::vector<Oid> types, typedOids; // unknown-typed, and typed by value (for the retry)
};

// Builds one slot per entry of rw.names, in the order the rewritten text numbers them, and looks
// up each value by name. A name with no value throws before anything is sent. types stays all zero
// so the server infers every type; typedOids holds a guess from each value, which Execute uses
// only for its retry.
TXPgParams BuildParams(const TXParamRewrite& rw, const std::vector<TXEngineParam>& params) {
    TXPgParams p;
    size_t n = rw.names.size();
    p.texts.resize(n);
    p.values.resize(n);
    p.lengths.resize(n);
    p.formats.resize(n);
    p.types.assign(n, 0);
    p.typedOids.assign(n, oidText);
    const TXParamsByName byName(params);
    for (size_t k = 0; k < n; ++k) {
        const TXEngineParam* found = byName.Find(rw.names[k]);
        if (!found)
            throw EXEngineError("no value for parameter " + rw.names[k]);
        const TXVariant& v = found->value;
        if (found->blob) {
            p.types[k] = p.typedOids[k] = oidBytea;
            p.formats[k] = 1;
        }
        // NULL keeps the bytea type and binary format already set for a blob, so only the value
        // pointer changes.
        if (v.IsEmptyOrNull()) {
            p.values[k] = nullptr;
            continue;
        }
        std::string& t = p.texts[k];
        if (found->blob) {
            t = v.AsString();
        } else {
            switch (v.Type()) {
            case varDouble:
            case varSingle:
                t = DoubleToText(v.AsDouble());
                p.typedOids[k] = oidFloat8;
                break;
            case varCurrency:
                t = CurrencyToText(v.AsCurrencyScaled());
                p.typedOids[k] = oidNumeric;
                break;
            case varDate:
                t = DayNumberToTimestamp(v.AsDouble());
                p.typedOids[k] = oidTimestamp;
                break;
            case varBoolean:
                // Booleans go as the text 1 or 0 typed int4 rather than as a PostgreSQL boolean
                // literal.
                t.assign(1, v.AsBool() ? '1' : '0'); // not a literal: GCC 12 -O3 warns falsely
                p.typedOids[k] = oidInt4;
                break;
            case varString:
            case varOleStr:
            case varStrArg:
                t = v.AsString();
                break;
            default:
                // Remaining numeric variants go as 64-bit integer text typed int8; anything else
                // goes as its string form with the default text type.
                if (v.IsNumeric()) {
                    t = std::to_string(v.AsInt64());
                    p.typedOids[k] = oidInt8;
                } else {
                    t = v.AsString();
                }
            }
        }
        p.values[k] = t.data();
        p.lengths[k] = static_cast<int>(t.size());
    }
    return p;
}

// Maps a column's type oid and type modifier to an engine type, filling size and scale. byValues
// asks the caller to choose the type from the column's values.
TXSQLStructDataType TypeOf(Oid oid, int mod, int& size, int& scale, bool& byValues) {
    size = scale = 0;
    byValues = false;
    switch (oid) {
    case oidBool:
    case oidInt2:
    case oidInt4:
    case oidInt8:
    case oidOid:
        return sftInteger;
    case oidNumeric:
        // An unconstrained numeric carries a modifier below 4 (typically -1), so neither precision
        // nor scale is known from the column.
        if (mod < 4) {
            byValues = true; // unconstrained: the values tell
            return sftInteger;
        }
        // The numeric modifier is ((precision << 16) | scale) + 4: numeric(10,2) gives 655366, and
        // (655366 - 4) & 0xffff = 2.
        scale = (mod - 4) & 0xffff;
        return TypeForScale(scale);
    case oidFloat4:
    case oidFloat8:
        return sftFloat;
    case oidDate:
    case oidTime:
    case oidTimestamp:
    case oidTimestamptz:
        return sftDateTime;
    case oidBytea:
        return sftBlob;
    case oidVarchar:
    case oidBpchar:
        // varchar(20) and char(20) report modifier 24, giving size 20; an unlimited varchar gives
        // 0.
        size = mod >= 4 ? mod - 4 : 0;
        return sftString;
    // text, name, char, time zones, json and every other oid not listed arrive as strings.
    default:
        return sftString;
    }
}

// Names the column, the offending text and the expected type, dropping the first three characters
// of the type's name.
[[noreturn]] void BadValue(const TXEngineColumn& col, const char* text) {
    throw EXEngineError("column " + col.name + ": value '" + text + "' is not a valid " +
                        std::string(SQLStructDataTypeName(col.type)).substr(3));
}

// Values arrive in text format. Booleans read 't' or 'f' and become 1 or 0. Numbers and timestamps
// are parsed by the shared text helpers, and a value that does not parse throws rather than
// becoming NULL.
TXVariant Convert(const TXEngineColumn& col, Oid oid, const char* s, int len) {
    std::string_view t(s, static_cast<size_t>(len));
    switch (col.type) {
    case sftInteger: {
        if (oid == oidBool)
            return TXVariant::FromInt64(t == "t" ? 1 : 0);
        int64_t v;
        if (TextToInt64(t, v))
            return TXVariant::FromInt64(v);
        BadValue(col, s);
    }
    case sftCurrency: {
        int64_t v;
        if (TextToCurrency(t, v))
            return TXVariant::FromCurrencyScaled(v);
        BadValue(col, s);
    }
    case sftFloat: {
        double d;
        if (TextToDouble(t, d))
            return TXVariant::FromDouble(d);
        BadValue(col, s);
    }
    case sftDateTime: {
        double d;
        if (TimestampToDayNumber(t, d))
            return TXVariant::FromDate(d);
        BadValue(col, s);
    }
    // Text-format bytea is escaped; the unescaped bytes are copied into the variant and libpq's
    // buffer is freed at once.
    case sftBlob: {
        size_t n = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &n);
        if (!raw)
            throw EXEngineError("out of memory");
        std::string bytes(reinterpret_cast<char*>(raw), n);
        PQfreemem(raw);
        return TXVariant::FromString(std::move(bytes));
    }
    default:
        return TXVariant::FromString(std::string(t));
    }
}

class TXPgConnection : public TXEngineConnection {
public:
    // A constructor that throws runs no destructor, so every failure path finishes mConn itself
    // before rethrowing.
    explicit TXPgConnection(const std::string& conninfo) {
        mConn = PQconnectdb(conninfo.c_str());
        if (!mConn)
            throw EXEngineError("out of memory");
        if (PQstatus(mConn) != CONNECTION_OK) {
            std::string msg = Trimmed(PQerrorMessage(mConn));
            PQfinish(mConn);
            throw EXEngineError(msg);
        }
        // Server notices (such as warnings about savepoints) are discarded instead of printed to
        // stderr.
        PQsetNoticeProcessor(
            mConn, [](void*, const char*) {}, nullptr);
        // The server converts text both ways, so the engine sees only Windows-1252 bytes.
        if (PQsetClientEncoding(mConn, "WIN1252") != 0) {
            std::string msg = Trimmed(PQerrorMessage(mConn));
            PQfinish(mConn);
            throw EXEngineError(msg);
        }
        try {
            // ISO, YMD dates give the layout TimestampToDayNumber parses, and extra_float_digits 3
            // sends doubles without loss of precision.
            Exec("SET DateStyle TO ISO, YMD; SET extra_float_digits TO 3");
        } catch (...) {
            PQfinish(mConn);
            throw;
        }
    }
    ~TXPgConnection() override { PQfinish(mConn); }

    // A connection left in pipeline mode by an interrupted ExecInSavepoint counts as unhealthy, as
    // does a dropped one.
    bool Healthy() const {
        return PQstatus(mConn) == CONNECTION_OK && PQpipelineStatus(mConn) == PQ_PIPELINE_OFF;
    }

    void Begin() override {
        if (InTransaction())
            throw EXEngineError("transaction already active");
        Exec("BEGIN");
    }
    void Commit() override {
        if (InTransaction())
            Exec("COMMIT");
    }
    void Rollback() override {
        if (InTransaction())
            Exec("ROLLBACK");
    }
    // A transaction aborted by an error (INERROR) still counts, so Rollback and Commit end it
    // instead of skipping it.
    bool InTransaction() const override {
        auto s = PQtransactionStatus(mConn);
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
    }

    using TXEngineConnection::Execute;
    // Runs at most twice: first with every parameter type left to the server, then, only for
    // SQLSTATE 42P18 or 42P08, with the types taken from the values. Any other failure throws the
    // server's text.
    TXEngineResult Execute(std::string_view sql, const std::vector<TXEngineParam>& params,
                           TXEngineRowSink& sink) override {
        const TXParamRewrite rw = RewriteNamedParams(sql);
        TXPgParams p = BuildParams(rw, params);
        const bool inTx = InTransaction();
        bool typed = false;
        for (;;) {
            const Oid* types = typed ? p.typedOids.data() : p.types.data();
            // A failing statement must not poison the open transaction, so it runs under a savepoint.
            bool savepoint = false;
            // Outside a transaction a statement commits or fails on its own, so it needs no
            // savepoint and goes as one plain call.
            TXPgResult res(inTx
                               ? ExecInSavepoint(rw.text.c_str(), p, types, savepoint)
                               : PQexecParams(mConn, rw.text.c_str(), static_cast<int>(p.values.size()),
                                              types, p.values.data(), p.lengths.data(), p.formats.data(), 0));
            if (res.Ok())
                return Collect(res.r, sink);
            std::string err = res.Error(mConn), state = res.State();
            // Undone before the retry or the throw, so a second attempt starts from the same
            // transaction state as the first.
            if (savepoint)
                UndoSavepoint();
            // "could not determine data type of parameter": once more with types taken from the values.
            if ((state == "42P18" || state == "42P08") && !typed) {
                typed = true;
                continue;
            }
            throw EXEngineError(err);
        }
    }

    PGconn* Raw() const { return mConn; }

private:
    // SAVEPOINT, the statement and RELEASE in one pipeline: one round trip to the server instead of
    // three. Returns the result of the first of them that failed, else the statement's; savepoint
    // tells whether the savepoint was set.
    PGresult* ExecInSavepoint(const char* text, const TXPgParams& p, const Oid* types, bool& savepoint) {
        // Pipeline mode lets SAVEPOINT, the statement and RELEASE go out before any answer is
        // read.
        if (PQenterPipelineMode(mConn) != 1)
            throw EXEngineError(Trimmed(PQerrorMessage(mConn)));
        // A query libpq refuses to send (too many parameters, say) ends the pipeline early; what was
        // sent before it is still synced and read, so no result stays owed.
        int queued = 0;
        // queued counts the queries libpq accepted, so the reading loop expects exactly that many
        // results.
        const auto send = [&](const char* sql, int n, const Oid* t, const char* const* v, const int* l,
                              const int* f) {
            if (PQsendQueryParams(mConn, sql, n, t, v, l, f, 0) != 1)
                return false;
            ++queued;
            return true;
        };
        // Each send runs only when the one before it was accepted, so a refusal stops the chain.
        if (send("SAVEPOINT xds_statement", 0, nullptr, nullptr, nullptr, nullptr) &&
            send(text, static_cast<int>(p.values.size()), types, p.values.data(), p.lengths.data(),
                 p.formats.data()))
            send("RELEASE SAVEPOINT xds_statement", 0, nullptr, nullptr, nullptr, nullptr);
        // Taken before the sync, whose own messages could replace the reason libpq refused the
        // send.
        const std::string refused = queued < 3 ? Trimmed(PQerrorMessage(mConn)) : std::string();
        PGresult* answer = nullptr;
        if (PQpipelineSync(mConn) == 1) {
            // Each query's results end with a null; a query after a failed one reads "aborted".
            for (int query = 0;;) {
                PGresult* r = PQgetResult(mConn);
                if (!r) {
                    // Stops after the last owed result or on a broken connection, so a connection
                    // that died mid-pipeline cannot keep the loop waiting.
                    if (++query > queued || PQstatus(mConn) != CONNECTION_OK)
                        break;
                    continue;
                }
                const ExecStatusType st = PQresultStatus(r);
                if (st == PGRES_PIPELINE_SYNC) {
                    PQclear(r);
                    break;
                }
                if (query == 0)
                    savepoint = st == PGRES_COMMAND_OK;
                const bool failed = st == PGRES_FATAL_ERROR;
                if ((failed && !(answer && PQresultStatus(answer) == PGRES_FATAL_ERROR)) ||
                    (query == 1 && !answer)) {
                    PQclear(answer);
                    answer = r;
                } else {
                    PQclear(r);
                }
            }
        }
        // Left in pipeline mode (a broken connection), the connection is not healthy and leaves the pool.
        PQexitPipelineMode(mConn);
        // A refused send is reported even when the queries before it succeeded; the savepoint is
        // undone so the transaction is left unchanged.
        if (!refused.empty()) {
            PQclear(answer);
            if (savepoint)
                UndoSavepoint();
            throw EXEngineError(refused);
        }
        return answer; // null: the connection's error is reported
    }

    // After a failure under the statement's savepoint: the transaction is as it was before it.
    void UndoSavepoint() {
        if (Healthy())
            Exec("ROLLBACK TO SAVEPOINT xds_statement; RELEASE SAVEPOINT xds_statement");
    }

    void Exec(const char* sql) {
        TXPgResult r(PQexec(mConn, sql));
        if (!r.Ok())
            throw EXEngineError(r.Error(mConn));
    }

    // affected comes from the command tag: "UPDATE 3" gives 3, while "SELECT 5" is skipped, since
    // that count is of rows read, not changed.
    TXEngineResult Collect(PGresult* res, TXEngineRowSink& sink) {
        TXEngineResult r;
        // PQcmdTuples also counts the rows a SELECT returned; only writes report changed rows.
        const char* tuples = PQcmdTuples(res);
        const char* status = PQcmdStatus(res);
        if (tuples && *tuples && !(status && std::strncmp(status, "SELECT", 6) == 0))
            r.affected = std::atoll(tuples);
        if (PQresultStatus(res) != PGRES_TUPLES_OK)
            return r;
        r.hasRows = true;
        const int nCols = PQnfields(res), nRows = PQntuples(res);
        std::vector<Oid> oids(static_cast<size_t>(nCols));
        r.columns.resize(static_cast<size_t>(nCols));
        for (int k = 0; k < nCols; ++k) {
            auto& col = r.columns[static_cast<size_t>(k)];
            col.name = PQfname(res, k);
            oids[static_cast<size_t>(k)] = PQftype(res, k);
            bool byValues = false;
            col.type = TypeOf(PQftype(res, k), PQfmod(res, k), col.size, col.scale, byValues);
            // The type follows the largest number of decimals in any row: values 1.5 and 2.25 give
            // 2, hence currency with scale 2; a value with five decimals makes the column float.
            if (byValues) {
                int dec = 0;
                for (int i = 0; i < nRows; ++i)
                    if (!PQgetisnull(res, i, k))
                        dec = std::max(dec, DecimalsOf(PQgetvalue(res, i, k)));
                col.type = dec == 0 ? sftInteger : dec <= 4 ? sftCurrency : sftFloat;
                col.scale = col.type == sftCurrency ? dec : 0;
                // Whole numbers too large for 64 bits go as floats.
                for (int i = 0; col.type == sftInteger && i < nRows; ++i) {
                    int64_t v;
                    if (!PQgetisnull(res, i, k) && !TextToInt64(PQgetvalue(res, i, k), v))
                        col.type = sftFloat;
                }
            }
        }
        sink.Columns(r.columns);
        // One vector is reused for every row, as TXEngineRowSink allows.
        std::vector<TXVariant> row;
        for (int i = 0; i < nRows; ++i) {
            row.resize(static_cast<size_t>(nCols));
            for (int k = 0; k < nCols; ++k) {
                auto& v = row[static_cast<size_t>(k)];
                if (PQgetisnull(res, i, k))
                    v = TXVariant::Null();
                else
                    v = Convert(r.columns[static_cast<size_t>(k)], oids[static_cast<size_t>(k)],
                                PQgetvalue(res, i, k), PQgetlength(res, i, k));
            }
            sink.Row(row);
        }
        return r;
    }

    PGconn* mConn = nullptr;
};

} // namespace

// TXEngineBase needs its derived constructor to create the server's tables; a failure there throws
// out of the constructor.
TXEnginePostgres::TXEnginePostgres(std::string conninfo)
    : TXEngineBase(kMaxConnections), mConninfo(std::move(conninfo)) {
    CreateOwnTables();
}

TXEnginePostgres::~TXEnginePostgres() {
    DropPool();
}

// Lost runs before the refusal is counted, since the first Lost resets the count; this attempt is
// therefore counted as the first refusal.
std::unique_ptr<TXEngineConnection> TXEnginePostgres::Connect() {
    try {
        auto c = std::make_unique<TXPgConnection>(mConninfo);
        Answered();
        return c;
    } catch (const EXEngineError& e) {
        Lost(e.what());
        std::lock_guard lock(mHealthMutex);
        ++mRefused;
        throw;
    }
}

// Outside the pool and outside the health tracking: its failures neither log nor count as refused.
std::unique_ptr<TXEngineConnection> TXEnginePostgres::OpenOwn() {
    return std::make_unique<TXPgConnection>(mConninfo);
}

bool TXEnginePostgres::Usable(TXEngineConnection& c) {
    return static_cast<TXPgConnection&>(c).Healthy();
}

// A broken connection marks the server down before the base class takes the connection back.
void TXEnginePostgres::Release(std::unique_ptr<TXEngineConnection> c) {
    if (c && !static_cast<TXPgConnection&>(*c).Healthy()) {
        Lost("a connection broke");
        std::lock_guard lock(mHealthMutex);
        ++mRefused;
    }
    TXEngineBase::Release(std::move(c));
}

// Only the transition to down logs and empties the pool; later failures just add to the count.
// DropPool runs outside mHealthMutex.
void TXEnginePostgres::Lost(const std::string& why) {
    {
        std::lock_guard lock(mHealthMutex);
        if (mDown)
            return;
        mDown = true;
        mDownSince = std::chrono::steady_clock::now();
        mRefused = 0;
    }
    // The idle connections went to the same server: none of them would serve the next request.
    DropPool();
    std::string text = why;
    // Newlines become spaces, so a multi-line libpq message stays one log line.
    for (auto& ch : text)
        if (ch == '\n')
            ch = ' ';
    Log("PostgreSQL lost: " + text);
}

// Does nothing unless the server was marked down, so each outage logs one recovery line with its
// seconds and refusals.
void TXEnginePostgres::Answered() {
    uint64_t refused = 0;
    double seconds = 0;
    {
        std::lock_guard lock(mHealthMutex);
        if (!mDown)
            return;
        mDown = false;
        refused = mRefused;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - mDownSince).count();
    }
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", seconds);
    Log(std::string("PostgreSQL answers again after ") + took + " s; " + std::to_string(refused) +
        " request(s) refused meanwhile");
}

// The advisory lock is held until the creating transaction ends, so concurrent servers create the
// tables one at a time.
void TXEnginePostgres::LockForCreate(TXEngineConnection& c) {
    // Concurrent CREATE TABLE IF NOT EXISTS can still collide in the catalog; take turns.
    c.Execute("SELECT pg_advisory_xact_lock(5821073)", {});
}

// Matches the table name case-insensitively in the schemas of the search path; the names are
// returned in upper case, and an empty list means no such table.
std::vector<std::string> TXEnginePostgres::ColumnsOf(TXEngineConnection& c, const std::string& table) {
    auto r = c.Execute("SELECT column_name FROM information_schema.columns "
                       "WHERE table_schema = ANY (current_schemas(false)) AND upper(table_name) = :t",
                       {TXEngineParam{"t", TXVariant::FromString(table)}});
    std::vector<std::string> out;
    for (auto& row : r.rows)
        out.push_back(UpperAscii(row[0].AsString()));
    return out;
}
