// SQL sessions of the data server over real TCP: results in pages, commands, transactions,
// generators and semaphores, on SQLite or PostgreSQL.

#include "UServerFixture.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace {

// A page stops at the first record that reaches 64 KiB, plus the reply's own header.
constexpr size_t TXServerPageLimit = 64 * 1024 + 512;

// Picks the DDL text for the backend in use, since the SQLite and PostgreSQL schemas differ in
// type names such as NUMBER versus NUMERIC and BLOB versus BYTEA.
std::string Ddl(const std::string& sqlite, const std::string& postgres) {
    return UsePostgres() ? postgres : sqlite;
}

std::string Upper(std::string s) {
    // The cast to unsigned char keeps std::toupper away from negative char values, which it does
    // not accept. The tests upper-case column names so they compare the same whichever case the
    // engine reports them in.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// Runs a query expected to give a single row and returns its first column as a 64-bit integer.
int64_t Count(TSess& s, const std::string& sql) {
    TSelectResult r = s.Select(sql);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.rows.size(), 1u);
    // When no row came back, the function returns -1 so the comparison made by the caller fails,
    // rather than reading past an empty vector.
    return r.rows.empty() ? -1 : r.rows[0][0].AsInt64();
}

class SessionTest : public ServerTest {
protected:
    // A skipped test returns before starting the server, so client and sess stay null. Each other
    // test gets one logged-in connection with one session already open on it.
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        Start();
        client = std::make_unique<TTestClient>(Port());
        // ASSERT here aborts the test, so no test body runs with a connection that failed to log
        // in.
        ASSERT_TRUE(Login(*client, "SARVOLENTIS", ""));
        sess = std::make_unique<TSess>(*client, 0);
    }
    void TearDown() override {
        // The session is released before the client it was built on, and both are released before
        // the fixture stops the server.
        sess.reset();
        client.reset();
        ServerTest::TearDown();
    }
    std::unique_ptr<TTestClient> Connect() {
        auto c = std::make_unique<TTestClient>(Port());
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot sit in a function that returns
        // a value. A failed login still marks the test as failed.
        EXPECT_TRUE(Login(*c, "SARVOLENTIS", ""));
        return c;
    }
    std::unique_ptr<TTestClient> client;
    std::unique_ptr<TSess> sess;
};

} // namespace

TEST_F(SessionTest, CreateAndRequestErrors) {
    TTestClient& c = *client;
    c.Send("SESS", "CREATE", Pack([](TXData& d) {
               PutI(d, 7);
               PutS(d, "SARVOLENTIS");
               PutS(d, "nada");
           }));
    TXData op = c.WaitFor("SESS", "UNKNOWNOP").Data();
    // Skips the leading integer so the next read is the operation name the server echoes back.
    GetI(op);
    EXPECT_EQ(GetS(op), "nada");

    c.Send("SESS", "CREATE", Pack([](TXData& d) {
               PutI(d, 7);
               PutS(d, "NENHUMA");
               PutS(d, "geral");
           }));
    c.WaitFor("SESS", "UNKNOWNCFG");

    // A second CREATE on the same connection, this time with the login operation, must give a
    // session id that differs from the fixture's session.
    TSess login(c, 1, "SARVOLENTIS", "login");
    EXPECT_NE(login.Ssid(), sess->Ssid());

    // A session that does not exist, or whose CSID does not match.
    c.Send("SESS", "FETCH", Pack([&](TXData& d) {
               PutI(d, 0);
               PutS(d, "SARVOLENTIS");
               PutI(d, 999);
               PutS(d, "x");
               PutB(d, 1);
           }));
    c.WaitFor("SESS", "UNKNOWNSESS");
    // The session id is real, but the leading integer is 5 instead of the session's CSID, and this
    // draws the same UNKNOWNSESS as an id that does not exist.
    c.Send("SESS", "FETCH", Pack([&](TXData& d) {
               PutI(d, 5);
               PutS(d, "SARVOLENTIS");
               PutI(d, sess->Ssid());
               PutS(d, "x");
               PutB(d, 1);
           }));
    c.WaitFor("SESS", "UNKNOWNSESS");
    sess->SendFetch("never-selected");
    c.WaitFor("SESS", "UNKNOWNSQLID");

    // Without CHECK of the configuration, nothing of it.
    TTestClient other(Port());
    other.Send("SESS", "CREATE", Pack([](TXData& d) {
                   PutI(d, 0);
                   PutS(d, "SARVOLENTIS");
                   PutS(d, "geral");
               }));
    // A connection that never logged in is refused with MUSTBELOGGED, and the reply names the
    // configuration it asked for.
    TXData e = other.WaitFor("ERR", "MUSTBELOGGED").Data();
    EXPECT_EQ(GetS(e), "SARVOLENTIS");
    c.Send("AUTH", "LOGOUT");
    // After logout, even a session created earlier on this connection is refused.
    sess->SendCommand("after-logout", "SELECT 1");
    c.WaitFor("ERR", "MUSTBELOGGED");
}

TEST_F(SessionTest, SelectResultsArriveInPagesSizedByBytes) {
    ASSERT_EQ(sess->Exec("CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40))"), "");
    ASSERT_EQ(sess->Exec("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 30000) "
                         "INSERT INTO P (ID, NOME) SELECT n, 'nome ' || n FROM c"),
              "");
    // Covers an empty result (0), a single row, a result that fits in one page (250) and 30000
    // rows that must span many pages. Each case checks the total, the field metadata, every row in
    // order, and the page sizes.
    for (int n : {0, 1, 250, 30000}) {
        SCOPED_TRACE(n);
        TSelectResult r = sess->Select("SELECT ID, NOME FROM P WHERE ID <= :N ORDER BY ID",
                                       {Param('I', "N", TXVariant::FromInt(n))});
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.total, n);
        ASSERT_EQ(r.fields.size(), 2u);
        EXPECT_EQ(Upper(r.fields[0].name), "ID");
        EXPECT_EQ(r.fields[0].type, sftInteger);
        EXPECT_EQ(Upper(r.fields[1].name), "NOME");
        EXPECT_EQ(r.fields[1].type, sftString);
        ASSERT_EQ(r.rows.size(), static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(r.rows[i][0].AsInt64(), i + 1);
            ASSERT_EQ(r.rows[i][1].AsString(), "nome " + std::to_string(i + 1));
        }
        // No page may exceed one 64 KiB record budget plus the reply header, as set by
        // TXServerPageLimit.
        for (size_t b : r.pageBytes)
            EXPECT_LE(b, TXServerPageLimit);
        if (n <= 250) {
            EXPECT_EQ(r.pageSizes.size(), 1u);
        } else {
            EXPECT_GT(r.pageSizes.size(), 5u);
            // The last page is excluded because it holds only the leftover rows and may be small.
            // Every earlier page must be nearly full, at 60 KiB or more.
            for (size_t i = 0; i + 1 < r.pageBytes.size(); ++i)
                EXPECT_GE(r.pageBytes[i], 60u * 1024); // filled up to the byte budget, not by row count
        }
    }
}

TEST_F(SessionTest, TypedParametersAndNullsRoundTrip) {
    ASSERT_EQ(sess->Exec(Ddl("CREATE TABLE RT (ID NUMBER(9) NOT NULL PRIMARY KEY, C NUMBER(18,4), "
                             "F DOUBLE PRECISION, D TIMESTAMP, S VARCHAR2(100), B BLOB)",
                             "CREATE TABLE RT (ID NUMERIC(9) NOT NULL PRIMARY KEY, C NUMERIC(18,4), "
                             "F DOUBLE PRECISION, D TIMESTAMP, S VARCHAR(100), B BYTEA)")),
              "");
    // The string is built with an explicit length of 6 because the blob contains zero bytes, which
    // a plain C-string constructor would cut short.
    const std::string blob("\x00\x01\xff\x00zz", 6);
    const std::string text = "S\xE3o Jos\xE9 'q'";
    const double day = EncodeDateTime(2024, 2, 29, 13, 45, 30);
    const std::string insert = "INSERT INTO RT (ID, C, F, D, S, B) VALUES (:ID, :C, :F, :D, :S, :B)";
    ASSERT_EQ(
        sess->Exec(
            insert, "tsNone",
            {Param('I', "ID", TXVariant::FromInt(1)), Param('C', "C", TXVariant::FromCurrency(1234.5678)),
             Param('E', "F", TXVariant::FromDouble(0.25)), Param('D', "D", TXVariant::FromDate(day)),
             Param('S', "S", TXVariant::FromString(text)), Param('B', "B", TXVariant::FromString(blob))}),
        "");
    const TXVariant N = TXVariant::Null();
    // Row 2 binds every column except ID with type '*' and a null value. The check below expects
    // all five of them to come back as null.
    ASSERT_EQ(sess->Exec(insert, "tsNone",
                         {Param('I', "ID", TXVariant::FromInt(2)), Param('*', "C", N), Param('*', "F", N),
                          Param('*', "D", N), Param('*', "S", N), Param('*', "B", N)}),
              "");
    TSelectResult r = sess->Select("SELECT ID, C, F, D, S, B FROM RT ORDER BY ID");
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.fields[1].type, sftCurrency);
    EXPECT_EQ(r.fields[3].type, sftDateTime);
    EXPECT_EQ(r.fields[5].type, sftBlob);
    const auto& a = r.rows[0];
    // 1234.5678 comes back scaled by 10000, giving 12345678, so the four decimal places survive
    // without a floating-point rounding error.
    EXPECT_EQ(a[1].AsCurrencyScaled(), 12345678);
    EXPECT_EQ(a[2].AsDouble(), 0.25);
    // The timestamp travels as a double, so it is compared within a tolerance of 1e-6 and not
    // exactly.
    EXPECT_NEAR(a[3].AsDouble(), day, 1e-6);
    EXPECT_EQ(a[4].AsString(), text);
    EXPECT_EQ(a[5].AsString(), blob);
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(r.rows[1][i].IsNull()) << i;

    // An SQL error answers SQLERROR with the engine's text.
    const std::string err = sess->Exec("INSERT INTO NOSUCH VALUES (1)");
    EXPECT_NE(err, "");
    // An SQL error carries the engine's message. It must differ from "ROLLBACK", the answer used
    // when a transaction refuses a statement.
    EXPECT_NE(err, "ROLLBACK");
}

// Every command's reply carries the rows it changed after the statement number; a reader of the older
// shape (CSID, id, number) reads its members unchanged and ignores the rest.
TEST_F(SessionTest, CommandRepliesCarryTheRowsTheyChanged) {
    ASSERT_EQ(sess->Exec("CREATE TABLE RC (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10))"), "");
    struct Case {
        const char* sql;
        const char* mark;
        int64_t rows;
    };
    // Traced row counts: the first insert gives ID 1. Copying with ID+1 adds ID 2. Copying with
    // ID+2 adds IDs 3 and 4. The update of ID >= 2 touches 3 rows. A SELECT reports 0. The delete
    // of ID 4 hits 1 row, and repeating it inside the same transaction hits 0. The final update of
    // the 3 remaining rows commits. Empty statements only start or commit a transaction and change
    // nothing.
    const Case cases[] = {
        {"INSERT INTO RC (ID, V) VALUES (1, 'a')", "tsNone", 1},
        {"INSERT INTO RC (ID, V) SELECT ID + 1, V FROM RC", "tsNone", 1},
        {"INSERT INTO RC (ID, V) SELECT ID + 2, 'b' FROM RC", "tsNone", 2},
        {"UPDATE RC SET V = 'c' WHERE ID >= 2", "tsNone", 3},
        {"UPDATE RC SET V = 'c' WHERE ID = 99", "tsNone", 0},
        {"SELECT * FROM RC", "tsNone", 0},
        {"DELETE FROM RC WHERE ID = 4", "tsStart", 1},
        {"DELETE FROM RC WHERE ID = 4", "tsRunning", 0},
        {"UPDATE RC SET V = 'd'", "tsCommit", 3},
        {"", "tsStart", 0},
        {"", "tsCommit", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sess->ExecRows(c.sql, c.mark), c.rows) << c.sql << " " << c.mark;
    // The three rows set to 'd' inside the transaction are visible after the tsCommit.
    EXPECT_EQ(Count(*sess, "SELECT COUNT(*) FROM RC WHERE V = 'd'"), 3);

    sess->SendCommand("old-reader", "DELETE FROM RC WHERE ID = 1");
    TXData old = sess->Reply("old-reader").Data();
    // Reads the reply in the older shape, member by member: CSID, then id, then the statement
    // number.
    EXPECT_EQ(GetI(old), sess->Csid());
    EXPECT_EQ(GetS(old), "old-reader");
    EXPECT_EQ(GetI(old), -1);
    EXPECT_EQ(old.Size - old.Pos + 1, 8); // what an older reader leaves unread: the count alone
}

TEST_F(SessionTest, FailedStatementRollsTheTransactionBackAndRefusesTheRest) {
    ASSERT_EQ(sess->Exec("CREATE TABLE TX (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10))"), "");
    const std::string ins = "INSERT INTO TX (ID, V) VALUES (:ID, 'v')";
    auto id = [](int v) { return std::vector<TXSQLWireParam>{Param('I', "ID", TXVariant::FromInt(v))}; };

    EXPECT_EQ(sess->Exec(ins, "tsStart", id(1)), "");
    // After a failed statement, every later statement in that transaction, including the commit,
    // answers ROLLBACK, and the row with ID 1 is gone.
    const std::string err = sess->Exec("INSERT INTO NOSUCH VALUES (1)", "tsRunning");
    EXPECT_NE(err, "");
    EXPECT_NE(err, "ROLLBACK");
    EXPECT_EQ(sess->Exec(ins, "tsRunning", id(2)), "ROLLBACK");
    EXPECT_EQ(sess->Exec("", "tsCommit"), "ROLLBACK");
    EXPECT_EQ(Count(*sess, "SELECT COUNT(*) FROM TX"), 0);

    // A clean transaction commits; the commit is answered under its own id.
    EXPECT_EQ(sess->Exec(ins, "tsStart", id(3)), "");
    EXPECT_EQ(sess->Exec(ins, "tsRunning", id(4)), "");
    sess->SendCommand("the-commit", "", "tsCommit");
    EXPECT_EQ(sess->ReplyError("the-commit"), "");
    EXPECT_EQ(Count(*sess, "SELECT COUNT(*) FROM TX"), 2);

    // tsNone or a new tsStart while a transaction is open rolls the old one back first.
    EXPECT_EQ(sess->Exec(ins, "tsStart", id(5)), "");
    EXPECT_EQ(sess->Exec(ins, "tsNone", id(6)), "");
    EXPECT_EQ(sess->Exec(ins, "tsStart", id(7)), "");
    EXPECT_EQ(sess->Exec(ins, "tsStart", id(8)), "");
    EXPECT_EQ(sess->Exec("", "tsCommit"), "");
    TSelectResult r = sess->Select("SELECT ID FROM TX ORDER BY ID");
    std::vector<int64_t> ids;
    for (auto& row : r.rows)
        ids.push_back(row[0].AsInt64());
    EXPECT_EQ(ids, (std::vector<int64_t>{3, 4, 6, 8}));

    // Nothing open: a continuation is refused rather than run on its own.
    EXPECT_EQ(sess->Exec(ins, "tsRunning", id(9)), "ROLLBACK");
    EXPECT_EQ(Count(*sess, "SELECT COUNT(*) FROM TX WHERE ID = 9"), 0);

    // A SELECT inside a transaction sees its uncommitted rows.
    EXPECT_EQ(sess->Exec(ins, "tsStart", id(10)), "");
    TSelectResult inside = sess->Select("SELECT COUNT(*) FROM TX", {}, "tsRunning");
    ASSERT_EQ(inside.rows.size(), 1u);
    // The count is 5: the four committed rows plus the uncommitted ID 10 inserted in this
    // transaction.
    EXPECT_EQ(inside.rows[0][0].AsInt64(), 5);
    sess->Free(); // rolls back
    TSess fresh(*client, 1);
    // A new session sees 4 rows, because ID 10 was discarded when the session was freed.
    EXPECT_EQ(Count(fresh, "SELECT COUNT(*) FROM TX"), 4);
}

TEST_F(SessionTest, DroppedConnectionMidTransactionCommitsNothing) {
    ASSERT_EQ(sess->Exec("CREATE TABLE DR (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10))"), "");
    {
        auto c = Connect();
        TSess s(*c, 0);
        EXPECT_EQ(s.Exec("INSERT INTO DR (ID, V) VALUES (1, 'lost')", "tsStart"), "");
        // The connection closes while its transaction still holds the row with key 1.
        c->Close();
    }
    // The same key is free again once the dead transaction has been rolled back.
    EXPECT_EQ(sess->Exec("INSERT INTO DR (ID, V) VALUES (1, 'kept')", "tsStart"), "");
    EXPECT_EQ(sess->Exec("", "tsCommit"), "");
    TSelectResult r = sess->Select("SELECT V FROM DR");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].AsString(), "kept");
}

TEST_F(SessionTest, SessionWaitingOnALockBlocksNoOtherSession) {
    ASSERT_EQ(sess->Exec("CREATE TABLE LK (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)"), "");
    ASSERT_EQ(sess->Exec("INSERT INTO LK (ID, V) VALUES (1, 0)"), "");
    // The open transaction keeps a lock on row 1 until the commit further down.
    ASSERT_EQ(sess->Exec("UPDATE LK SET V = 1 WHERE ID = 1", "tsStart"), "");

    auto b = Connect();
    TSess waiting(*b, 0);
    TSess third(*b, 1); // same connection as the waiting one
    waiting.SendCommand("blocked", "UPDATE LK SET V = 2 WHERE ID = 1", "tsStart");
    // The waiting session and third share one connection. While waiting is blocked on the lock,
    // third must still get answers to queries and semaphore requests.
    EXPECT_EQ(Count(third, "SELECT COUNT(*) FROM LK"), 1);
    EXPECT_EQ(third.Acquire("SMF_PRJ", "1"), "SEMAPHOREACQUIRED");
    // The value read is still 0, because the update to 1 has not been committed yet.
    EXPECT_EQ(Count(third, "SELECT V FROM LK WHERE ID = 1"), 0) << "the uncommitted update is not seen";
    {
        // A connection made while it waits is accepted, logged in and served as well.
        auto late = Connect();
        TSess other(*late, 0);
        EXPECT_EQ(Count(other, "SELECT COUNT(*) FROM LK"), 1);
    }
    // After the round trip, nothing received for the blocked update may be a FETCH, so its
    // statement is still waiting for the lock.
    b->Barrier();
    for (auto& p : b->Backlog())
        EXPECT_NE(p.command, "FETCH") << "the blocked update was answered before the lock was released";

    EXPECT_EQ(sess->Exec("", "tsCommit"), "");
    // The blocked update completes without error only after the commit releases the lock. Its own
    // transaction is then committed, leaving V at 2.
    EXPECT_EQ(waiting.ReplyError("blocked"), "");
    EXPECT_EQ(waiting.Exec("", "tsCommit"), "");
    EXPECT_EQ(Count(*sess, "SELECT V FROM LK WHERE ID = 1"), 2);
}

TEST_F(SessionTest, SemaphoresAreExclusiveAcrossConnectionsAndDieWithTheirHolder) {
    auto b = Connect();
    TSess other(*b, 0);
    EXPECT_EQ(sess->Acquire("SMF_PRJ", "42"), "SEMAPHOREACQUIRED");
    // Acquiring a semaphore it already holds is granted again to the same session. A different
    // holder is refused.
    EXPECT_EQ(sess->Acquire("SMF_PRJ", "42"), "SEMAPHOREACQUIRED") << "granted again to its holder";
    EXPECT_EQ(other.Acquire("SMF_PRJ", "42"), "SEMAPHOREINUSE");
    EXPECT_EQ(other.Acquire("SMF_PRJ", "43"), "SEMAPHOREACQUIRED");
    TSess sibling(*client, 1); // another session of the same connection is another holder
    EXPECT_EQ(sibling.Acquire("SMF_PRJ", "42"), "SEMAPHOREINUSE");

    // A Release from a session that does not hold the semaphore is ignored, so other is still
    // refused until sess releases it.
    other.Release("SMF_PRJ", "42"); // not its own: no effect
    EXPECT_EQ(other.Acquire("SMF_PRJ", "42"), "SEMAPHOREINUSE");
    sess->Release("SMF_PRJ", "42");
    EXPECT_EQ(other.Acquire("SMF_PRJ", "42"), "SEMAPHOREACQUIRED");

    b->Close(); // both of its semaphores go with the connection
    // The server frees the closed connection's semaphores at some later moment, so the test polls
    // every 10 ms for up to 10 seconds instead of trying just once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string got;
    while ((got = sess->Acquire("SMF_PRJ", "42")) != "SEMAPHOREACQUIRED" &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(got, "SEMAPHOREACQUIRED");
    // Semaphore 43 was held only by the closed connection, so it is free as well.
    EXPECT_EQ(sess->Acquire("SMF_PRJ", "43"), "SEMAPHOREACQUIRED");

    // FREE of the session frees its semaphores too.
    sess->Free();
    // Freeing sess released semaphore 42, which it had reacquired, so the sibling session can now
    // take it.
    EXPECT_EQ(sibling.Acquire("SMF_PRJ", "42"), "SEMAPHOREACQUIRED");
}

TEST_F(SessionTest, SequencesReserveRunsAndTakeBackTheLastOne) {
    ASSERT_EQ(sess->Exec("CREATE TABLE GEN (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER)"), "");
    ASSERT_EQ(sess->Exec("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 10) "
                         "INSERT INTO GEN (ID) SELECT n FROM c"),
              "");
    TTestClient& c = *client;
    // Sends SEQUENCE and checks that the reply echoes CSID, id, table and field. It returns the
    // first reserved value, or -1 when the server answered SEQUENCEERROR with a non-empty message.
    auto sequence = [&](const std::string& id, const std::string& table, const std::string& field, int qty) {
        c.Send("SESS", "SEQUENCE", Pack([&](TXData& d) {
                   sess->Head(d);
                   PutS(d, id);
                   PutS(d, table);
                   PutS(d, field);
                   PutI(d, qty);
               }));
        TPack p =
            c.WaitIf([](const TPack& q) { return q.command == "SEQUENCE" || q.command == "SEQUENCEERROR"; },
                     "sequence");
        TXData d = p.Data();
        EXPECT_EQ(GetI(d), sess->Csid());
        EXPECT_EQ(GetS(d), id);
        EXPECT_EQ(GetS(d), table);
        EXPECT_EQ(GetS(d), field);
        if (p.command == "SEQUENCEERROR") {
            const std::string e = GetS(d);
            EXPECT_NE(e, "");
            return int64_t{-1};
        }
        const int64_t first = GetI64(d);
        EXPECT_EQ(GetI(d), qty);
        return first;
    };
    // The table holds IDs 1 to 10, so the first run of 5 starts at 11 and covers 11 to 15. The
    // next run of 3 starts at 16 and covers 16 to 18.
    EXPECT_EQ(sequence("s1", "GEN", "ID", 5), 11);
    EXPECT_EQ(sequence("s2", "GEN", "ID", 3), 16);
    c.Send("SESS", "FREESEQUENCE", Pack([](TXData& d) {
               PutS(d, "SARVOLENTIS");
               PutS(d, "GEN");
               PutS(d, "ID");
               // Gives back the run that starts at 16 with a count of 3, which is the last run
               // handed out.
               PutI64(d, 16);
               PutI(d, 3);
           }));
    // FREESEQUENCE has no reply; a VERSION round trip behind it shows it was done.
    c.Send("CFG", "VERSION", Pack([](TXData& d) { PutS(d, "SARVOLENTIS"); }));
    c.WaitFor("CFG", "VERSION");
    // Because that run was taken back, the next request starts at 16 again. A missing table or a
    // missing field yields an error.
    EXPECT_EQ(sequence("s3", "GEN", "ID", 2), 16);
    EXPECT_EQ(sequence("s4", "NOSUCH", "ID", 1), -1);
    EXPECT_EQ(sequence("s5", "GEN", "NOSUCH", 1), -1);
}
