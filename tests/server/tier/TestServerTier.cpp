// What two data servers over one PostgreSQL database must agree on: semaphores, generators and the
// upgrade lock.

#include "UTierFixture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <random>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Payload that names only the SARVOLENTIS configuration, used by CFG LOCK and UNLOCK.
std::string CfgPayload() {
    return Pack([](TXData& d) { PutS(d, "SARVOLENTIS"); });
}

// True when the packet arrives within the time (kept back otherwise).
bool Arrives(TTestClient& c, const std::string& service, const std::string& command, int ms) {
    // Any std::runtime_error from WaitFor counts as not arriving; other exceptions propagate.
    try {
        c.WaitFor(service, command, ms);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// Output and exit status of the admin tool.
std::pair<std::string, int> Admin(const std::string& args) {
    // Runs the admin tool under SV_BUILD_DIR with stderr merged into stdout, so out holds both.
    const std::string cmd =
        std::string(std::getenv("SV_BUILD_DIR")) + "/admin/sarvolentis-admin " + args + " 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), f)) > 0)
        out.append(buf.data(), n);
    const int status = pclose(f);
    // The exit code when the tool exited normally, else -1, for example when it was ended by a
    // signal.
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

} // namespace

// Every way a holder can stop holding, on one server, seen by a session of the other server.
TEST_F(TierTest, SemaphoresAreExclusiveAcrossServersAndComeFreeWhenTheirHolderEnds) {
    // Each case ends the holding in its own way. killsServer marks the case where the grant must
    // outlive its holder for the lease.
    struct TCase {
        const char* name;
        bool killsServer;
        std::function<void(DataServerProcess&, TTestClient&, TSess&)> end;
    };
    const std::vector<TCase> cases{
        {"released", false, [](DataServerProcess&, TTestClient&, TSess& s) { s.Release("SMF_PRJ", "7"); }},
        {"session freed", false, [](DataServerProcess&, TTestClient&, TSess& s) { s.Free(); }},
        {"connection dropped", false, [](DataServerProcess&, TTestClient& c, TSess&) { c.Close(); }},
        {"server killed", true, [](DataServerProcess& server, TTestClient&, TSess&) { server.Kill(); }},
    };
    // A case that finds s1 without a positive Pid starts a new s1 first.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        if (s1->Pid() <= 0)
            s1 = StartServer();
        auto a = Connect(*s1);
        auto b = Connect(*s2);
        // Both sessions use client session id 0, each on its own connection.
        TSess holder(*a, 0), other(*b, 0);
        ASSERT_EQ(holder.Acquire("SMF_PRJ", "7"), "SEMAPHOREACQUIRED");
        EXPECT_EQ(holder.Acquire("SMF_PRJ", "7"), "SEMAPHOREACQUIRED") << "granted again to its holder";
        EXPECT_EQ(other.Acquire("SMF_PRJ", "7"), "SEMAPHOREINUSE");
        EXPECT_EQ(other.Acquire("smf_prj", "7"), "SEMAPHOREINUSE") << "names are not case-sensitive";
        EXPECT_EQ(other.Acquire("SMF_PRJ", "8"), "SEMAPHOREACQUIRED") << "another key is another semaphore";
        EXPECT_EQ(holder.Acquire("SMF_PRJ", "8"), "SEMAPHOREINUSE");
        other.Release("SMF_PRJ", "7"); // not its own: no effect
        EXPECT_EQ(other.Acquire("SMF_PRJ", "7"), "SEMAPHOREINUSE");

        // Time of the end, so the test can check later that a takeover waited out at least half
        // the lease.
        const auto ended = std::chrono::steady_clock::now();
        tc.end(*s1, *a, holder);
        if (tc.killsServer) {
            // The dead server's grant is kept for its lease, then taken over.
            EXPECT_EQ(other.Acquire("SMF_PRJ", "7"), "SEMAPHOREINUSE");
            // Polls with repeated acquires for up to the lease plus 10 s; a negative count is what
            // the test takes as the semaphore never coming free.
            const auto took = Until([&] { return other.Acquire("SMF_PRJ", "7") == "SEMAPHOREACQUIRED"; },
                                    std::chrono::milliseconds(kLeaseMs) + 10s);
            ASSERT_GE(took.count(), 0) << "never came free";
            const auto since = std::chrono::steady_clock::now() - ended;
            // Only half the lease is required, so the check fails on an early takeover and not on
            // timing slack.
            EXPECT_GE(since, std::chrono::milliseconds(kLeaseMs / 2))
                << "taken over before the lease ran out";
        } else {
            // A release, a free or a dropped connection needs no lease wait, so 5 s is allowed.
            EXPECT_GE(Until([&] { return other.Acquire("SMF_PRJ", "7") == "SEMAPHOREACQUIRED"; }, 5s).count(),
                      0);
        }
        // Frees both keys so that the next case starts with nothing held.
        other.Release("SMF_PRJ", "7");
        other.Release("SMF_PRJ", "8");
        b->Barrier();
    }
}

// For three whole leases, polling every 100 ms, the other server must be refused each time while
// the holder stays connected.
TEST_F(TierTest, ALiveHolderKeepsItsSemaphoreLongPastTheLease) {
    auto a = Connect(*s1);
    auto b = Connect(*s2);
    TSess holder(*a, 0), other(*b, 0);
    ASSERT_EQ(holder.Acquire("SMF_PRJ", "1"), "SEMAPHOREACQUIRED");
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * kLeaseMs);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(other.Acquire("SMF_PRJ", "1"), "SEMAPHOREINUSE");
        std::this_thread::sleep_for(100ms);
    }
}

// A server frozen past the lease looks dead: its grant goes to the other server, and once it runs
// again it drops the holder's connection rather than let two sessions believe they hold it.
TEST_F(TierTest, AFrozenServerLosesItsGrantAndDropsTheHolderWhenItRunsAgain) {
    auto a = Connect(*s1);
    auto b = Connect(*s2);
    TSess holder(*a, 0), other(*b, 0);
    ASSERT_EQ(holder.Acquire("SMF_PRJ", "9"), "SEMAPHOREACQUIRED");
    // SIGSTOP freezes the process without closing its sockets, unlike Kill.
    ASSERT_EQ(kill(s1->Pid(), SIGSTOP), 0);
    const auto took = Until([&] { return other.Acquire("SMF_PRJ", "9") == "SEMAPHOREACQUIRED"; },
                            std::chrono::milliseconds(kLeaseMs) + 10s);
    // Resumed before the asserts, so a failing ASSERT never leaves s1 stopped.
    kill(s1->Pid(), SIGCONT);
    ASSERT_GE(took.count(), 0);
    EXPECT_TRUE(a->WaitClosed(10000)) << "the frozen server kept a holder whose grant was taken over";
    EXPECT_EQ(other.Acquire("SMF_PRJ", "9"), "SEMAPHOREACQUIRED") << "still the other server's";
}

// Frozen for less than the lease, nobody took the grant over; the server still drops the holder on
// waking (it cannot know), and its grant must not stay behind held by nobody.
TEST_F(TierTest, AHolderDroppedByALateHeartbeatLeavesNoGrantBehind) {
    auto a = Connect(*s1);
    auto b = Connect(*s2);
    TSess holder(*a, 0), other(*b, 0);
    ASSERT_EQ(holder.Acquire("SMF_PRJ", "10"), "SEMAPHOREACQUIRED");
    ASSERT_EQ(kill(s1->Pid(), SIGSTOP), 0);
    // Nine tenths of the lease with integer division, e.g. 9000 ms for a lease of 10000 ms: short
    // enough that nobody takes the grant over.
    std::this_thread::sleep_for(std::chrono::milliseconds(kLeaseMs * 9 / 10));
    kill(s1->Pid(), SIGCONT);
    ASSERT_TRUE(a->WaitClosed(10000)) << "the holder was not dropped";
    EXPECT_GE(Until([&] { return other.Acquire("SMF_PRJ", "10") == "SEMAPHOREACQUIRED"; }, 10s).count(), 0)
        << "left held by the live server";
}

// Many clients of both servers ask for one semaphore at the same moment: one of them gets it.
TEST_F(TierTest, AConcurrentRushGrantsASemaphoreOnce) {
    // Even indexes connect to s1 and odd ones to s2, six on each.
    constexpr int kClients = 12;
    std::vector<std::unique_ptr<TTestClient>> clients;
    std::vector<std::unique_ptr<TSess>> sessions;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(Connect(i % 2 ? *s2 : *s1));
        sessions.push_back(std::make_unique<TSess>(*clients.back(), 0));
    }
    for (int round = 0; round < 5; ++round) {
        const std::string key = "rush" + std::to_string(round);
        // Every request goes out before any reply is read, so they race on both servers.
        for (auto& s : sessions)
            s->Semaphore("SEMAPHOREACQUIRE", "SMF_PRJ", key);
        int granted = 0;
        for (auto& c : clients) {
            // One reply is read per client; matching the SEMAPHORE prefix accepts both ACQUIRED
            // and INUSE.
            TPack p = c->WaitIf([](const TPack& q) { return q.command.rfind("SEMAPHORE", 0) == 0; }, "reply");
            granted += p.command == "SEMAPHOREACQUIRED";
        }
        // Nobody releases, so each round needs a new key; otherwise round 0's holder would make
        // every later round refuse everyone.
        EXPECT_EQ(granted, 1) << key;
    }
}

// Reserves and give-backs from both servers at once: no value is handed out to two holders.
TEST_F(TierTest, GeneratorsNeverHandOutAValueTwiceAcrossServers) {
    {
        // The table and its row with ID 100 are created through s1 and are reserved against
        // through both servers.
        auto c = Connect(*s1);
        TSess s(*c, 0);
        ASSERT_EQ(s.Exec("CREATE TABLE GEN (ID INTEGER NOT NULL PRIMARY KEY)"), "");
        ASSERT_EQ(s.Exec("INSERT INTO GEN (ID) VALUES (100)"), "");
    }
    constexpr int kWorkers = 8, kRounds = 60;
    std::mutex m;
    std::vector<std::pair<int64_t, int64_t>> kept; // [first, last]
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    // Workers alternate between the servers, so reserves from both interleave.
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            try {
                auto c = Connect(w % 2 ? *s2 : *s1);
                TSess s(*c, 0);
                // Seeding with the worker index makes each worker's quantities and give-backs
                // repeatable.
                std::mt19937 rng(w);
                for (int r = 0; r < kRounds; ++r) {
                    // A quantity from 1 to 5.
                    const int qty = 1 + static_cast<int>(rng() % 5);
                    c->Send("SESS", "SEQUENCE", Pack([&](TXData& d) {
                                s.Head(d);
                                // Request ids g0 to g59 per worker; the reply is taken as the next
                                // SEQUENCE or SEQUENCEERROR on this connection.
                                PutS(d, "g" + std::to_string(r));
                                PutS(d, "GEN");
                                PutS(d, "ID");
                                PutI(d, qty);
                            }));
                    TPack p = c->WaitIf(
                        [](const TPack& q) {
                            return q.command == "SEQUENCE" || q.command == "SEQUENCEERROR";
                        },
                        "sequence");
                    if (p.command != "SEQUENCE") {
                        ++failures;
                        continue;
                    }
                    // The reply echoes csid and three strings before the first reserved value, so
                    // the block is first to first+qty-1.
                    TXData d = p.Data();
                    GetI(d);
                    GetS(d);
                    GetS(d);
                    GetS(d);
                    const int64_t first = GetI64(d);
                    // About a third of the reserves are handed back and left out of kept, because
                    // a later reserve may return the same values again.
                    if (rng() % 3 == 0) { // given back: whoever gets these next holds them
                        // FREESEQUENCE names the configuration directly instead of a session head,
                        // and gives back qty values starting at first.
                        c->Send("SESS", "FREESEQUENCE", Pack([&](TXData& o) {
                                    PutS(o, "SARVOLENTIS");
                                    PutS(o, "GEN");
                                    PutS(o, "ID");
                                    PutI64(o, first);
                                    PutI(o, qty);
                                }));
                        c->Barrier();
                        continue;
                    }
                    std::lock_guard lock(m);
                    kept.emplace_back(first, first + qty - 1);
                }
            } catch (const std::exception&) {
                ++failures;
            }
        });
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // Sorted by first value, every block must start after the previous one ends, e.g. [101,103]
    // then [104,104]; an overlap means a value was held twice.
    std::sort(kept.begin(), kept.end());
    ASSERT_FALSE(kept.empty());
    EXPECT_GT(kept.front().first, 100) << "seeded above the table's values";
    for (size_t i = 1; i < kept.size(); ++i)
        EXPECT_GT(kept[i].first, kept[i - 1].second) << "values handed out twice";
}

TEST_F(TierTest, TheUpgradeLockIsExclusiveAcrossServersAndSurvivesNoKilledHolder) {
    auto a = Connect(*s1);
    auto b = Connect(*s2);
    // a takes the upgrade lock: LOCK is acknowledged first, then LOCKEXCLUSIVE grants it.
    a->Send("CFG", "LOCK", CfgPayload());
    a->WaitFor("CFG", "LOCK");
    a->WaitFor("CFG", "LOCKEXCLUSIVE");

    b->Send("CFG", "LOCK", CfgPayload());
    b->WaitFor("CFG", "LOCK");
    // b's LOCK is only acknowledged; its grant must wait as long as a holds the lock.
    EXPECT_FALSE(Arrives(*b, "CFG", "LOCKEXCLUSIVE", 1500)) << "two servers upgrading at once";
    // b begins an upgrade without the lock and must be refused with ERR UPGRADE.
    b->Send("CFG", "UPGRADEBEGIN", Pack([](TXData& d) {
                PutS(d, "SARVOLENTIS");
                PutS(d, "");
                PutB(d, 1);
                PutB(d, 0);
            }));
    b->WaitFor("ERR", "UPGRADE");

    a->Send("CFG", "UNLOCK", CfgPayload());
    a->WaitFor("CFG", "UNLOCK");
    // b is still waiting, so a's UNLOCK must hand the lock on to it without a new request.
    EXPECT_TRUE(Arrives(*b, "CFG", "LOCKEXCLUSIVE", 5000)) << "not handed on after UNLOCK";

    // Now the holder's server dies: a waiter of the other server gets the lock within the lease.
    auto c = Connect(*s1);
    // c on s1 now waits behind b, which holds the lock on s2.
    c->Send("CFG", "LOCK", CfgPayload());
    c->WaitFor("CFG", "LOCK");
    EXPECT_FALSE(Arrives(*c, "CFG", "LOCKEXCLUSIVE", 500));
    // With b's server dead, the lock must reach c within the lease plus 10 s of slack.
    s2->Kill();
    EXPECT_TRUE(Arrives(*c, "CFG", "LOCKEXCLUSIVE", kLeaseMs + 10000)) << "the dead server's lock stayed";
}

// The client side of failover: a connection lost with its server, the next address of the list
// takes the same configuration and the same data.
TEST_F(TierTest, AClientThatLosesItsServerGoesOnThroughTheOther) {
    auto a = Connect(*s1);
    TSess s(*a, 0);
    ASSERT_EQ(s.Exec("CREATE TABLE NOTE (ID INTEGER NOT NULL PRIMARY KEY)"), "");
    // The tsStart and tsCommit marks frame rows 1 and 2 as one committed transaction.
    ASSERT_EQ(s.Exec("INSERT INTO NOTE (ID) VALUES (1)", "tsStart"), "");
    ASSERT_EQ(s.Exec("INSERT INTO NOTE (ID) VALUES (2)", "tsCommit"), "");
    // At the kill the connection holds this semaphore and an open transaction, and both go with
    // s1.
    ASSERT_EQ(s.Acquire("SMF_PRJ", "5"), "SEMAPHOREACQUIRED");
    ASSERT_EQ(s.Exec("INSERT INTO NOTE (ID) VALUES (3)", "tsStart"), ""); // never committed
    s1->Kill();
    // The client sees its connection close once its server is gone.
    EXPECT_TRUE(a->WaitClosed(5000));

    auto b = Connect(*s2);
    // A fresh session through s2 reads the same database.
    TSess again(*b, 0);
    auto r = again.Select("SELECT ID FROM NOTE ORDER BY ID");
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.rows.size(), 2u) << "the committed rows, not the open transaction's";
    // The semaphore of the killed connection must come free within the lease plus 10 s.
    EXPECT_GE(Until([&] { return again.Acquire("SMF_PRJ", "5") == "SEMAPHOREACQUIRED"; },
                    std::chrono::milliseconds(kLeaseMs) + 10s)
                  .count(),
              0);
}

TEST_F(TierTest, StatusShowsWhichServerEachSessionReachedAndTheSemaphoresHeld) {
    auto a = Connect(*s1);
    auto b = Connect(*s2);
    // Operation "login" on s1 and the default "geral" on s2 let the output show which server
    // serves which session.
    TSess sa(*a, 0, "SARVOLENTIS", "login");
    TSess sb(*b, 0);
    ASSERT_EQ(sa.Acquire("SMF_PRJ", "31"), "SEMAPHOREACQUIRED");
    const std::string p1 = "127.0.0.1:" + std::to_string(s1->Port()),
                      p2 = "127.0.0.1:" + std::to_string(s2->Port());
    auto [out, status] = Admin("status --server " + p1 + " --server " + p2);
    EXPECT_EQ(status, 0) << out;
    // Each server lists its own sessions; the semaphore names its holder and the holder's server.
    const size_t second = out.find("server " + p2);
    ASSERT_NE(second, std::string::npos) << out;
    const std::string one = out.substr(0, second), two = out.substr(second);
    EXPECT_NE(one.find("session " + std::to_string(sa.Ssid()) + " login"), std::string::npos) << out;
    EXPECT_NE(two.find("session " + std::to_string(sb.Ssid()) + " geral"), std::string::npos) << out;
    // The holder is named by its connection id, and " on <address> since " gives its server.
    EXPECT_NE(out.find("semaphore SMF_PRJ 31: connection " + std::to_string(a->Id())), std::string::npos)
        << out;
    EXPECT_NE(out.find(" on " + p1 + " since "), std::string::npos) << out;

    s2->Kill();
    // --timeout 2 bounds the wait for the dead s2. Exit status 1 reports it, while the semaphore
    // still appears in the output.
    std::tie(out, status) = Admin("status --timeout 2 --server " + p1 + " --server " + p2);
    EXPECT_EQ(status, 1) << "a server that does not answer is reported";
    EXPECT_NE(out.find("server " + p2 + ": cannot connect"), std::string::npos) << out;
    EXPECT_NE(out.find("semaphore SMF_PRJ 31"), std::string::npos) << out;
}

// A SQLite configuration keeps its semaphores in its one server's memory; status shows them too.
TEST(TierStatus, ASQLiteServerListsItsInMemorySemaphores) {
    // A lone default server outside the two-server fixture, reached through TierTest::Connect; its
    // configuration is expected to be listed as sqlite.
    DataServerProcess server;
    auto c = TierTest::Connect(server);
    TSess s(*c, 0);
    ASSERT_EQ(s.Acquire("SMF_PRJ", "4"), "SEMAPHOREACQUIRED");
    auto [out, status] = Admin("status --server 127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("configuration SARVOLENTIS (sqlite)"), std::string::npos) << out;
    EXPECT_NE(out.find("semaphore SMF_PRJ 4: connection " + std::to_string(c->Id())), std::string::npos)
        << out;
}
