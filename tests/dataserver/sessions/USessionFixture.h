/*
 * Shared pieces for session tests. UsePostgres and Ddl pick SQLite or PostgreSQL text from
 * SV_SESSIONS_ENGINE. StartSessionsServer launches a data server with one configuration on that
 * engine. TConn connects, waits for the connection id and answers one password check. TSess drives
 * a TXSQLSessionGUI and turns each of its events into a text line in log. Exec, Query, Count and
 * Rows send a statement and then scan log for that id's success or error line. SessionsTest builds
 * server, connection and session in that order for each test and frees them in reverse.
 */
#pragma once
// SQL sessions against a real data server: over SQLite, or over a throwaway PostgreSQL database when
// SV_SESSIONS_ENGINE=postgres (skipped without SV_PG_CONNINFO). Connections, logged-in data clients
// and session components whose events are recorded.

#include "dataserver/UScriptedPeer.h"
#include "dataserver/UXDataClient.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXTCPClientPack.h"
#include "foundation/UXDialogs.h"
#include "support/UDataServerProcess.h"
#include "support/UPgDatabase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Only the exact text postgres selects PostgreSQL; an unset variable or any other value means
// SQLite.
inline bool UsePostgres() {
    const char* e = std::getenv("SV_SESSIONS_ENGINE");
    return e && std::string(e) == "postgres";
}

inline std::string Ddl(const std::string& sqlite, const std::string& postgres) {
    return UsePostgres() ? postgres : sqlite;
}

// Every text shown is recorded; no dialog ever opens.
class TRecordingDialogs : public TXDialogService {
public:
    std::vector<std::string> Shown;
    void Message(TXMsgDlgType, const std::string& text) override { Shown.push_back(text); }
    TXMsgDlgBtn Ask(const std::string& text, TXMsgDlgType, TXMsgDlgButtons, TXMsgDlgBtn d) override {
        Shown.push_back(text);
        // Every question is answered with the caller's default button, so the code under test
        // continues with its own default choice.
        return d;
    }
    std::string OpenFileName(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    std::string SaveFileName(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    std::string ChooseFolder(const std::string&, const std::string&) override { return {}; }
    bool StartProgram(const std::string&, const std::vector<std::string>&) override { return false; }
};

// One connection to the data server with its data client, logged in to a configuration.
class TConn {
public:
    TConn() { dc.SetTCPClientPack(&pack); }
    // Returns true only when the id arrived within 10 s and exactly one CHECK came back with
    // success within another 10 s. The empty password and the default configuration name match
    // what StartSessionsServer configures.
    bool Open(uint16_t port, const std::string& cfg = "SARVOLENTIS", const std::string& password = "") {
        bool id = false;
        int checks = 0;
        bool ok = false;
        pack.OnIDReceived = [&] { id = true; };
        dc.OnAuthCheck = [&](const std::string&, bool k, int32_t) {
            ++checks;
            ok = k;
        };
        pack.IP = "127.0.0.1";
        pack.Port = port;
        pack.Activate(-1);
        if (!WaitFor([&] { return id; }, 10000))
            return false;
        dc.CheckCFG(password, cfg);
        const bool answered = WaitFor([&] { return checks == 1; }, 10000);
        // Both handlers refer to this call's locals, so they are detached before returning.
        pack.OnIDReceived = nullptr;
        dc.OnAuthCheck = nullptr;
        return answered && ok;
    }
    TXTCPClientPack pack;
    TXDataClient dc;
};

// A session component with every event written to a log line.
class TSess {
public:
    // The default cfg is the configuration name StartSessionsServer writes, so a session opens
    // against the fixture's server without arguments.
    explicit TSess(TXDataClient* dc, std::string op = "geral", std::string cfg = "SARVOLENTIS") {
        gui.DC = dc;
        gui.OP = std::move(op);
        gui.CFG = std::move(cfg);
        gui.OnCommand = [this](TXSQLSessionGUI&, const std::string& id) { Log("command:" + id); };
        gui.OnCreateError = [this](TXSQLSessionGUI&, const std::string& e) { Log("createerror:" + e); };
        gui.OnFetchStruct = [this](TXSQLSessionGUI&, const std::string& id, TXSQL&, int32_t n, bool& abort) {
            Log("fetchstruct:" + id + ":" + std::to_string(n));
            // abortStruct and abortFetch let a test stop the component at the structure or while
            // paging. pages keeps the row count of each fetched page in order.
            abort = abortStruct;
        };
        gui.OnFetch = [this](TXSQLSessionGUI&, const std::string& id, TXSQL&, int32_t start, int32_t count,
                             bool& abort) {
            Log("fetch:" + id + ":" + std::to_string(start) + ":" + std::to_string(count));
            pages.push_back(count);
            abort = abortFetch;
        };
        gui.OnSelect = [this](TXSQLSessionGUI&, const std::string& id, TXSQL&) { Log("select:" + id); };
        gui.OnSQLError = [this](TXSQLSessionGUI&, const std::string& id, const std::string& e) {
            Log("sqlerror:" + id + ":" + e);
        };
        gui.OnSequence = [this](TXSQLSessionGUI&, const std::string& id, const std::string& t,
                                const std::string& f, int64_t v, int32_t q) {
            lastValue = v;
            Log("sequence:" + id + ":" + t + ":" + f + ":" + std::to_string(v) + ":" + std::to_string(q));
        };
        gui.OnSequenceError = [this](TXSQLSessionGUI&, const std::string& id, const std::string& t,
                                     const std::string& f, const std::string& e) {
            // The error text is reduced to text or empty, so the line does not depend on the
            // server's wording.
            Log("sequenceerror:" + id + ":" + t + ":" + f + ":" + (e.empty() ? "" : "text"));
        };
        gui.OnSemaphoreAcquired = [this](TXSQLSessionGUI&, const std::string& s, const std::string& d,
                                         const std::string& k) { Log("acquired:" + s + ":" + d + ":" + k); };
        gui.OnSemaphoreInUse = [this](TXSQLSessionGUI&, const std::string& s, const std::string& d,
                                      const std::string& k) { Log("inuse:" + s + ":" + d + ":" + k); };
        gui.OnReady = [this](TXSQLSessionGUI&) { Log("ready"); };
    }

    bool Open() {
        gui.Loaded();
        // Loaded starts the session; Ready is then polled for up to 10 s.
        return WaitFor([&] { return gui.Ready(); }, 10000);
    }

    void Log(std::string line) { log.push_back(std::move(line)); }
    // An exact whole-line match, unlike WaitLine's prefix match.
    bool Has(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    // The first log line that starts with one of the prefixes, waiting for it; "" on timeout.
    std::string WaitLine(const std::vector<std::string>& prefixes, int timeoutMs = 20000) {
        std::string found;
        WaitFor(
            [&] {
                // rfind(p, 0) == 0 is a prefix test. The whole log is rescanned on every poll, so
                // a line logged before this call is found at once, and the earliest match wins.
                for (const auto& l : log)
                    for (const auto& p : prefixes)
                        if (l.rfind(p, 0) == 0) {
                            found = l;
                            return true;
                        }
                return false;
            },
            timeoutMs);
        return found;
    }

    // Runs a command; "" when it completed, else the error text ("timeout" when nothing came).
    std::string Exec(const std::string& sql, const std::function<void(TXSQL&)>& params = {}) {
        // Commands and queries share one counter, giving ids like c0, q1, c2. No two statements in
        // one TSess get the same id.
        const std::string id = "c" + std::to_string(mNext++);
        Send(id, sql, params, false);
        return Outcome(id, "command:");
    }
    // Sends a command and returns its id without waiting.
    std::string Post(const std::string& sql, const std::function<void(TXSQL&)>& params = {}) {
        const std::string id = "c" + std::to_string(mNext++);
        Send(id, sql, params, false);
        return id;
    }
    std::string Outcome(const std::string& id, const std::string& okPrefix) {
        // The error line is matched with its trailing colon, so everything after it is the
        // message. For example, sqlerror:c3:no such table returns no such table.
        const std::string line = WaitLine({okPrefix + id, "sqlerror:" + id + ":"});
        if (line.empty())
            return "timeout";
        if (line.rfind(okPrefix, 0) == 0)
            return "";
        return line.substr(std::string("sqlerror:" + id + ":").size());
    }
    // Runs a query; the complete statement (still listed under its id) or nullptr with error set.
    TXSQL* Query(const std::string& sql, const std::function<void(TXSQL&)>& params = {}) {
        const std::string id = "q" + std::to_string(mNext++);
        Send(id, sql, params, true);
        error = Outcome(id, "select:");
        lastId = id;
        // On success the statement stays listed in the component under its id until FreeSQL. Count
        // and Rows free it; callers of Query keep it until they free it.
        return error.empty() ? gui.FindSQL(id) : nullptr;
    }
    int64_t Count(const std::string& sql) {
        TXSQL* q = Query(sql);
        // -1 covers both a failed query and a result without exactly one row.
        if (!q || q->RecordCount() != 1)
            return -1;
        // Row 0 is read by the first field's own name, so the alias the query gives the column
        // does not matter.
        const int64_t n = q->FieldValueAt(0, q->Struct().Field(0).Name).AsInt64();
        gui.FreeSQL(lastId);
        return n;
    }
    // The rows of a query as "a,b;c,d" (nulls empty); "error: " + the text when it failed.
    std::string Rows(const std::string& sql) {
        TXSQL* q = Query(sql);
        if (!q)
            return "error: " + error;
        std::string r;
        // A ; goes before every row after the first and a , before every field after the first.
        // Rows (1,a) and (2,b) give 1,a;2,b, and no rows give an empty string.
        for (int i = 0; i < q->RecordCount(); ++i) {
            if (i)
                r += ";";
            for (int f = 0; f < q->Struct().FieldCount(); ++f)
                r += (f ? "," : "") + q->FieldValueAt(i, q->Struct().Field(f).Name).AsString();
        }
        gui.FreeSQL(lastId);
        return r;
    }

    TXSQLSessionGUI gui;
    std::vector<std::string> log;
    std::vector<int32_t> pages;
    bool abortStruct = false;
    bool abortFetch = false;
    int64_t lastValue = 0;
    std::string error;
    std::string lastId;

private:
    void Send(const std::string& id, const std::string& sql, const std::function<void(TXSQL&)>& params,
              bool select) {
        // The text and parameters go into the component's single SQL() object, which Select or
        // Command then sends under the id. params runs after SQLText is set, so it can add
        // parameters to that text.
        gui.SQL().SQLText = sql;
        if (params)
            params(gui.SQL());
        if (select)
            gui.Select(id);
        else
            gui.Command(id);
    }
    int mNext = 0;
};

// A data server with the default configuration over the engine of the run; for PostgreSQL, pg becomes
// its throwaway database.
inline std::unique_ptr<DataServerProcess> StartSessionsServer(std::unique_ptr<TPgDatabase>& pg,
                                                              const std::string& prefix = "sv_sessions") {
    // The configuration JSON has the shape {configurations:[{name, password, engine, location}]}.
    // For SQLite the location is a file name; for PostgreSQL it is the throwaway database's
    // conninfo.
    DataServerOptions o;
    nlohmann::json cfg{{"name", "SARVOLENTIS"}, {"password", ""}};
    if (UsePostgres()) {
        // pg is filled through the reference so the caller controls the database's lifetime;
        // SessionsTest resets it only after the server.
        pg = std::make_unique<TPgDatabase>(prefix);
        cfg["engine"] = "postgres";
        cfg["location"] = pg->Conninfo();
    } else {
        cfg["engine"] = "sqlite";
        cfg["location"] = "SARVOLENTIS.db";
    }
    o.configJson = nlohmann::json{{"configurations", nlohmann::json::array({cfg})}}.dump();
    return std::make_unique<DataServerProcess>(o);
}

// A real data server per test, with the default configuration over the engine of the run.
class SessionsTest : public testing::Test {
protected:
    void SetUp() override {
        // The skip happens before anything starts, so TearDown then only resets empty pointers.
        if (UsePostgres() && !std::getenv("SV_PG_CONNINFO"))
            GTEST_SKIP() << "SV_PG_CONNINFO is not set";
        server = StartSessionsServer(mPg);
        conn = std::make_unique<TConn>();
        ASSERT_TRUE(conn->Open(server->Port()));
        sess = std::make_unique<TSess>(&conn->dc);
        ASSERT_TRUE(sess->Open());
    }
    void TearDown() override {
        // This is the reverse of SetUp: the session goes before the connection it uses, and the
        // server before its PostgreSQL database.
        sess.reset();
        conn.reset();
        server.reset();
        mPg.reset();
    }
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function returning a
    // value. A connection that failed to open is still returned.
    std::unique_ptr<TConn> Connect() {
        auto c = std::make_unique<TConn>();
        EXPECT_TRUE(c->Open(server->Port()));
        return c;
    }
    std::unique_ptr<TSess> OpenSession(TConn& c) {
        auto s = std::make_unique<TSess>(&c.dc);
        EXPECT_TRUE(s->Open());
        return s;
    }

    std::unique_ptr<TPgDatabase> mPg;
    std::unique_ptr<DataServerProcess> server;
    std::unique_ptr<TConn> conn;
    std::unique_ptr<TSess> sess;
};
