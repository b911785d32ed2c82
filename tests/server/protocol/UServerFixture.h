/*
 * Test fixture that starts one data-server process per test from a JSON list of configurations.
 * Each configuration is backed either by a SQLite file or by a PostgreSQL database of its own.
 * Start builds the options and replaces any previous server. Login and TSess then speak the wire
 * protocol through a TTestClient: a TSess opens its server session when constructed, and every
 * later request carries its Head (client session id, configuration, server session id). Replies
 * are picked out by service, command, client session id and request id, so a test can have several
 * requests in flight at once.
 */
#pragma once
// Starts a real data server per test, over SQLite or (SV_SERVER_ENGINE=postgres) over a fresh
// PostgreSQL database of its own, and drives SQL sessions through the test client.

#include "UTestClient.h"
#include "dataserver/UXAuthKey.h"
#include "foundation/UXCipher.h"
#include "sql/UXSQLWire.h"
#include "support/UDataServerProcess.h"
#include "support/UPgDatabase.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

// True only when SV_SERVER_ENGINE is exactly "postgres"; unset or any other value selects SQLite.
inline bool UsePostgres() {
    const char* e = std::getenv("SV_SERVER_ENGINE");
    return e && std::string(e) == "postgres";
}

// One configuration entry, which Start writes into the server's config JSON together with the
// chosen engine and location.
struct TCfg {
    std::string name;
    std::string password;
};

class ServerTest : public ::testing::Test {
protected:
    // Under PostgreSQL the test is skipped unless SV_PG_CONNINFO is set; SQLite runs need no
    // setting.
    void SetUp() override {
        if (UsePostgres() && !std::getenv("SV_PG_CONNINFO"))
            GTEST_SKIP() << "SV_PG_CONNINFO is not set";
    }
    void TearDown() override {
        // The server is released before the databases it was configured with; kept databases that
        // no Start claimed are dropped too.
        server.reset();
        databases.clear();
        keptDatabases.clear();
    }

    // Defaults to one configuration named SARVOLENTIS with an empty password. Each call replaces
    // the running server, and the returned reference stays valid until the next Start or TearDown.
    DataServerProcess& Start(std::vector<TCfg> cfgs = {{"SARVOLENTIS", ""}}, int keepAliveMs = 30000,
                             int idleTimeoutMs = 120000) {
        DataServerOptions o;
        o.keepAliveMs = keepAliveMs;
        o.idleTimeoutMs = idleTimeoutMs;
        o.dataDir = dataDir;
        nlohmann::json list = nlohmann::json::array();
        for (const auto& c : cfgs) {
            nlohmann::json j{{"name", c.name}, {"password", c.password}};
            // Under PostgreSQL a configuration first takes the oldest kept database, so a
            // restarted server can see data left by a previous Start; a fresh database is made
            // only when none is kept. Moving it into databases keeps it alive for this server.
            if (UsePostgres() && !keptDatabases.empty()) {
                databases.push_back(std::move(keptDatabases.front()));
                keptDatabases.erase(keptDatabases.begin());
                j["engine"] = "postgres";
                j["location"] = databases.back()->Conninfo();
            } else if (UsePostgres()) {
                // A fresh database, owned by databases until TearDown.
                databases.push_back(std::make_unique<TPgDatabase>("sv_server"));
                j["engine"] = "postgres";
                j["location"] = databases.back()->Conninfo();
            } else {
                j["engine"] = "sqlite";
                // A relative file named after the configuration, e.g. "SARVOLENTIS.db".
                j["location"] = c.name + ".db";
            }
            list.push_back(j);
        }
        // The server receives the whole list as one serialized string of the form
        // {"configurations":[...]}.
        o.configJson = nlohmann::json{{"configurations", list}}.dump();
        server = std::make_unique<DataServerProcess>(o);
        return *server;
    }
    // Only valid after Start, since server is null before it.
    uint16_t Port() const { return server->Port(); }

    // Sends AUTH CHECK with the configuration and the password scrambled with this connection's
    // key, and returns the server's verdict. The reply holds the echoed configuration, a server
    // token and then the boolean result. A wrong echo is only a non-fatal expectation, so the
    // verdict is still returned.
    static bool Login(TTestClient& c, const std::string& cfg, const std::string& password) {
        c.Send("AUTH", "CHECK", Pack([&](TXData& d) {
                   PutS(d, cfg);
                   PutS(d, Scramble(password, AuthKeyFor(c.Id())));
               }));
        TPack p = c.WaitFor("AUTH", "CHECK");
        TXData d = p.Data();
        EXPECT_EQ(GetS(d), cfg);
        GetS(d); // server token
        return GetBool(d);
    }

    std::unique_ptr<DataServerProcess> server;
    std::vector<std::unique_ptr<TPgDatabase>> databases;
    std::vector<std::unique_ptr<TPgDatabase>> keptDatabases; // reused by the next Start
    std::string dataDir;                                     // empty: a fresh folder per server
};

// Builds one SQL wire parameter; the stress test pairs prefix 'I' with an integer variant.
inline TXSQLWireParam Param(char prefix, std::string name, TXVariant v) {
    TXSQLWireParam p;
    p.prefix = prefix;
    p.name = std::move(name);
    p.value = std::move(v);
    return p;
}

// Everything Collect gathers for one SELECT; total stays -1 when the reply was an SQLERROR.
struct TSelectResult {
    std::string error; // SQLERROR text, empty on success
    int32_t total = -1;
    std::vector<TXSQLWireField> fields;
    std::vector<std::vector<TXVariant>> rows;
    std::vector<size_t> pageSizes; // records per page
    std::vector<size_t> pageBytes; // payload bytes per page
};

// One SQL session of a test client.
class TSess {
public:
    // Opens the session synchronously: it sends SESS CREATE with the client session id,
    // configuration and operation. Only a reply that echoes all three and reports success is
    // accepted, and the server session id is taken from its last field. Anything else throws, so a
    // constructed TSess has a server session id.
    TSess(TTestClient& c, int32_t csid, std::string cfg = "SARVOLENTIS", std::string op = "geral")
        : mC(c), mCsid(csid), mCfg(std::move(cfg)) {
        c.Send("SESS", "CREATE", Pack([&](TXData& d) {
                   PutI(d, csid);
                   PutS(d, mCfg);
                   PutS(d, op);
               }));
        TPack p = c.WaitFor("SESS", "CREATE");
        TXData d = p.Data();
        // The || chain reads the fields in wire order and stops at the first mismatch, which then
        // throws.
        if (GetI(d) != csid || GetS(d) != mCfg || GetS(d) != op || !GetBool(d))
            throw std::runtime_error("session not created");
        mSsid = GetI(d);
    }
    int32_t Ssid() const { return mSsid; }
    int32_t Csid() const { return mCsid; }

    // Common prefix of every session request; Reply and Acquire match replies on this csid.
    void Head(TXData& d) const {
        PutI(d, mCsid);
        PutS(d, mCfg);
        PutI(d, mSsid);
    }
    static TXSQLWireStatement Stmt(std::string sql, std::string mark, std::vector<TXSQLWireParam> params) {
        TXSQLWireStatement s;
        s.text = std::move(sql);
        s.transactionMark = std::move(mark);
        s.params = std::move(params);
        return s;
    }
    // Does not wait: the reply must be taken later with Reply or ReplyError under the same id.
    void SendCommand(const std::string& id, const std::string& sql, const std::string& mark = "tsNone",
                     std::vector<TXSQLWireParam> params = {}) {
        mC.Send("SESS", "COMMAND", Pack([&](TXData& d) {
                    Head(d);
                    PutS(d, id);
                    WriteStatement(d, Stmt(sql, mark, std::move(params)));
                }));
    }
    // number is echoed in FETCHSTRUCT and in every FETCH, and Collect checks it there.
    void SendSelect(const std::string& id, int32_t number, const std::string& sql,
                    const std::string& mark = "tsNone", std::vector<TXSQLWireParam> params = {}) {
        mC.Send("SESS", "SELECT", Pack([&](TXData& d) {
                    Head(d);
                    PutS(d, id);
                    PutI(d, number);
                    WriteStatement(d, Stmt(sql, mark, std::move(params)));
                }));
    }
    void SendFetch(const std::string& id) {
        mC.Send("SESS", "FETCH", Pack([&](TXData& d) {
                    Head(d);
                    PutS(d, id);
                    PutB(d, 1);
                }));
    }
    // The next FETCH / FETCHSTRUCT / SQLERROR of this session for id.
    TPack Reply(const std::string& id, int timeoutMs = 20000) {
        // Waits for the first packet of these three commands whose leading fields hold this
        // session's csid and the request id; packets of other sessions or requests do not end the
        // wait.
        return mC.WaitIf(
            [&](const TPack& p) {
                if (p.service != "SESS" ||
                    (p.command != "FETCH" && p.command != "FETCHSTRUCT" && p.command != "SQLERROR"))
                    return false;
                TXData d = p.Data();
                return GetI(d) == mCsid && GetS(d) == id;
            },
            "reply to " + id, timeoutMs);
    }
    // "" when the command succeeded, else the SQLERROR text.
    std::string ReplyError(const std::string& id, int timeoutMs = 20000) {
        // A FETCH counts as success without its payload being read, and any command other than
        // SQLERROR throws. An SQLERROR with empty text becomes "(empty error)", so a caller
        // comparing with "" never takes it for success.
        TPack p = Reply(id, timeoutMs);
        if (p.command == "FETCH")
            return "";
        if (p.command != "SQLERROR")
            throw std::runtime_error("unexpected " + p.command + " for " + id);
        TXData d = p.Data();
        GetI(d);
        GetS(d);
        const std::string e = GetS(d);
        return e.empty() ? "(empty error)" : e;
    }
    std::string Exec(const std::string& sql, const std::string& mark = "tsNone",
                     std::vector<TXSQLWireParam> params = {}) {
        // Ids cmd0, cmd1, ... come from the counter shared with Select, so requests of one session
        // never share an id.
        const std::string id = "cmd" + std::to_string(mNext++);
        SendCommand(id, sql, mark, std::move(params));
        return ReplyError(id);
    }
    // The rows the command changed, from its FETCH reply; throws on an SQL error.
    int64_t ExecRows(const std::string& sql, const std::string& mark = "tsNone",
                     std::vector<TXSQLWireParam> params = {}) {
        const std::string id = "cmd" + std::to_string(mNext++);
        SendCommand(id, sql, mark, std::move(params));
        // The FETCH payload is csid, id, an int that is skipped, and the 64-bit count of changed
        // rows, which must end the packet. In an SQLERROR the third field is the error text.
        TPack p = Reply(id);
        TXData d = p.Data();
        GetI(d);
        GetS(d);
        if (p.command != "FETCH")
            throw std::runtime_error(sql + ": " + GetS(d));
        GetI(d);
        const int64_t rows = GetI64(d);
        EXPECT_TRUE(d.AtEnd());
        return rows;
    }
    TSelectResult Select(const std::string& sql, std::vector<TXSQLWireParam> params = {},
                         const std::string& mark = "tsNone") {
        // mNext is read before the increment so that id and number agree, e.g. "sel3" with number
        // 3.
        const std::string id = "sel" + std::to_string(mNext);
        const int32_t number = mNext++;
        SendSelect(id, number, sql, mark, std::move(params));
        return Collect(id, number);
    }
    // Reads FETCHSTRUCT (number, total, field structure), then pulls pages with FETCH until the
    // collected rows reach total. Each page's firstPosition must equal the rows already held, e.g.
    // after a first page of 50 rows the next starts at 50. An empty page ends the loop early;
    // because the do loop fetches at least once, a total of 0 still costs one FETCH.
    TSelectResult Collect(const std::string& id, int32_t number) {
        TSelectResult r;
        TPack p = Reply(id);
        TXData d = p.Data();
        GetI(d);
        GetS(d);
        if (p.command == "SQLERROR") {
            r.error = GetS(d);
            return r;
        }
        if (p.command != "FETCHSTRUCT")
            throw std::runtime_error("expected FETCHSTRUCT, got " + p.command);
        EXPECT_EQ(GetI(d), number);
        r.total = GetI(d);
        r.fields = ReadStructure(d);
        // Like the client: one FETCH per page until every record arrived (one at least).
        do {
            SendFetch(id);
            TPack f = Reply(id);
            if (f.command != "FETCH")
                throw std::runtime_error("expected FETCH, got " + f.command);
            TXData fd = f.Data();
            GetI(fd);
            GetS(fd);
            EXPECT_EQ(GetI(fd), number);
            TXSQLWirePage page = ReadPage(fd, r.fields);
            EXPECT_TRUE(fd.AtEnd());
            if (!page.entries.empty()) {
                EXPECT_EQ(page.firstPosition, static_cast<int32_t>(r.rows.size()));
            }
            for (auto& e : page.entries) {
                EXPECT_TRUE(e.has_value());
                // A missing entry still adds an empty row, so row indexes keep matching page
                // positions.
                r.rows.push_back(e ? *e : std::vector<TXVariant>{});
            }
            r.pageSizes.push_back(page.entries.size());
            // Size of the whole packet payload, not of the row data alone.
            r.pageBytes.push_back(f.payload.size());
            if (page.entries.empty())
                break;
        } while (static_cast<int32_t>(r.rows.size()) < r.total);
        return r;
    }
    // Only SEMAPHOREACQUIRE carries the "data" field and the two trailing flag bytes; other
    // commands send just the name and key after the head. Nothing is awaited.
    void Semaphore(const std::string& command, const std::string& name, const std::string& key) {
        mC.Send("SESS", command, Pack([&](TXData& d) {
                    Head(d);
                    PutS(d, name);
                    if (command == "SEMAPHOREACQUIRE")
                        PutS(d, "data");
                    PutS(d, key);
                    if (command == "SEMAPHOREACQUIRE") {
                        PutB(d, 1);
                        PutB(d, 0);
                    }
                }));
    }
    // SEMAPHOREACQUIRED or SEMAPHOREINUSE for this session.
    std::string Acquire(const std::string& name, const std::string& key) {
        Semaphore("SEMAPHOREACQUIRE", name, key);
        // Takes the first semaphore reply for this csid without looking at name or key, so a
        // session should have only one acquire outstanding. The echoed name, "data" and key are
        // checked afterwards.
        TPack p = mC.WaitIf(
            [&](const TPack& q) {
                if (q.service != "SESS" ||
                    (q.command != "SEMAPHOREACQUIRED" && q.command != "SEMAPHOREINUSE"))
                    return false;
                TXData d = q.Data();
                return GetI(d) == mCsid;
            },
            "semaphore reply");
        TXData d = p.Data();
        GetI(d);
        EXPECT_EQ(GetS(d), name);
        EXPECT_EQ(GetS(d), "data");
        EXPECT_EQ(GetS(d), key);
        return p.command;
    }
    // No reply is awaited, so the release is not confirmed here.
    void Release(const std::string& name, const std::string& key) {
        Semaphore("SEMAPHORERELEASE", name, key);
    }
    // Sends SESS FREE without waiting for an answer.
    void Free() {
        mC.Send("SESS", "FREE", Pack([&](TXData& d) { Head(d); }));
    }

private:
    TTestClient& mC;
    int32_t mCsid;
    std::string mCfg;
    int32_t mSsid = -1;
    // Source of request ids and select numbers; it grows by one for each Exec, ExecRows or Select.
    int32_t mNext = 0;
};
