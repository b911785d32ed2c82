// Load and fault run: 50 clients over two servers do a semaphore-guarded read-modify-write of one
// counter while one server is killed half-way. A few seconds here; SV_TIER_STRESS_SECONDS=N runs
// longer.

#include "UTierFixture.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Seconds to run, from SV_TIER_STRESS_SECONDS when it parses to a positive number, else 4; e.g.
// "0" or "abc" give 4.
int RunSeconds() {
    const char* e = std::getenv("SV_TIER_STRESS_SECONDS");
    return e && std::atoi(e) > 0 ? std::atoi(e) : 4;
}

} // namespace

// Each acknowledged bump, under the semaphore and in one transaction, inserts a BUMP row and sets
// the counter to the value it read plus one. Afterwards the counter must equal the number of BUMP
// rows, and every acknowledged (client, seq) pair must be stored.
TEST_F(TierTest, FiftyClientsKeepEveryCommitAndLoseNoUpdateWhenAServerIsKilled) {
    {
        auto c = Connect(*s1);
        TSess s(*c, 0);
        ASSERT_EQ(s.Exec("CREATE TABLE COUNTER (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER NOT NULL)"), "");
        ASSERT_EQ(s.Exec("INSERT INTO COUNTER (ID, N) VALUES (1, 0)"), "");
        ASSERT_EQ(s.Exec("CREATE TABLE BUMP (CLIENT INTEGER NOT NULL, SEQ INTEGER NOT NULL, "
                         "PRIMARY KEY (CLIENT, SEQ))"),
                  "");
    }
    constexpr int kClients = 50;
    const auto runFor = std::chrono::seconds(RunSeconds());
    const auto start = std::chrono::steady_clock::now();
    const auto stopAt = start + runFor;
    std::atomic<bool> killed{false};
    // The survivors go on past the end until enough commits followed the kill (bounded).
    constexpr int kAfterKill = 25;
    std::atomic<int64_t> firstAfterKillMs{-1}; // since the kill
    std::atomic<int64_t> afterKill{0};         // commits of survivors acknowledged after the kill
    // Stored before killed is set, so a thread that sees killed also sees the kill time.
    std::atomic<std::chrono::steady_clock::time_point> killedAt{};
    std::atomic<int> errors{0};
    std::mutex m;
    std::set<std::pair<int, int>> acknowledged;
    std::string firstError;

    std::vector<std::thread> clients;
    for (int id = 0; id < kClients; ++id)
        clients.emplace_back([&, id] {
            // Even ids run on s1 and die with it; odd ids run on s2.
            DataServerProcess& server = id % 2 ? *s2 : *s1; // odd ids survive
            std::mt19937 rng(id);
            int seq = 0;
            try {
                auto c = Connect(server);
                TSess s(*c, 0);
                // Before stopAt every client runs. After it only survivors go on, until kAfterKill
                // commits have followed the kill or the lease plus 20 s has passed.
                auto going = [&] {
                    const auto now = std::chrono::steady_clock::now();
                    if (now < stopAt)
                        return true;
                    return id % 2 == 1 && afterKill < kAfterKill &&
                           now < stopAt + std::chrono::milliseconds(kLeaseMs) + 20s;
                };
                while (going()) {
                    // Semaphore busy: back off 10 to 39 ms and try again.
                    if (s.Acquire("SMF_COUNTER", "1") != "SEMAPHOREACQUIRED") {
                        std::this_thread::sleep_for(std::chrono::milliseconds(10 + rng() % 30));
                        continue;
                    }
                    // The read opens the transaction with tsStart, the insert continues it with
                    // tsRunning and the update commits it.
                    auto r = s.Select("SELECT N FROM COUNTER WHERE ID = 1", {}, "tsStart");
                    if (!r.error.empty() || r.rows.size() != 1)
                        throw std::runtime_error("read: " + r.error);
                    const int64_t n = r.rows[0][0].AsInt64();
                    // seq counts this client's attempts from 1. Since (CLIENT, SEQ) is the key, a
                    // repeated pair would make the insert fail.
                    ++seq;
                    std::string e = s.Exec("INSERT INTO BUMP (CLIENT, SEQ) VALUES (:c, :s)", "tsRunning",
                                           {Param('I', "c", TXVariant::FromInt64(id)),
                                            Param('I', "s", TXVariant::FromInt64(seq))});
                    // The update runs only when the insert succeeded; an error from either one
                    // throws.
                    if (e.empty())
                        e = s.Exec("UPDATE COUNTER SET N = :n WHERE ID = 1", "tsCommit",
                                   {Param('I', "n", TXVariant::FromInt64(n + 1))});
                    if (!e.empty())
                        throw std::runtime_error("write: " + e);
                    {
                        std::lock_guard lock(m);
                        // Recorded only after the commit reply arrived, so acknowledged holds
                        // confirmed commits only.
                        acknowledged.insert({id, seq});
                    }
                    // afterKill++ yields the old value, so only the first commit after the kill
                    // records the delay.
                    if (killed && afterKill++ == 0)
                        firstAfterKillMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - killedAt.load())
                                               .count();
                    s.Release("SMF_COUNTER", "1");
                }
            } catch (const std::exception& e) {
                // Errors of even ids after the kill are expected losses; any other error counts.
                if (id % 2 == 0 && killed)
                    return; // its server was killed under it
                ++errors;
                std::lock_guard lock(m);
                if (firstError.empty())
                    firstError = "client " + std::to_string(id) + ": " + e.what();
            }
        });

    // The kill comes half-way through the run, e.g. after 2 s of the default 4.
    std::this_thread::sleep_until(start + runFor / 2);
    killedAt = std::chrono::steady_clock::now();
    killed = true;
    s1->Kill();
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(errors.load(), 0) << firstError;
    // A semaphore held on the killed server comes free within the lease: the survivors went on.
    EXPECT_GE(afterKill.load(), kAfterKill);
    EXPECT_GE(firstAfterKillMs.load(), 0);
    EXPECT_LE(firstAfterKillMs.load(), kLeaseMs + 5000)
        << "the killed server's semaphore stayed held too long";

    auto c = Connect(*s2);
    TSess s(*c, 0);
    auto counter = s.Select("SELECT N FROM COUNTER WHERE ID = 1");
    auto rows = s.Select("SELECT CLIENT, SEQ FROM BUMP");
    ASSERT_EQ(counter.error, "");
    ASSERT_EQ(rows.error, "");
    std::set<std::pair<int, int>> stored;
    for (auto& r : rows.rows)
        stored.insert({static_cast<int>(r[0].AsInt64()), static_cast<int>(r[1].AsInt64())});
    for (auto& a : acknowledged)
        EXPECT_TRUE(stored.count(a)) << "acknowledged commit lost: client " << a.first << " #" << a.second;
    // Each transaction adds one row and one to the counter: a lost update or half a transaction shows.
    EXPECT_EQ(counter.rows.at(0).at(0).AsInt64(), static_cast<int64_t>(stored.size()));
    // stored may exceed acknowledged: a commit can land while its reply never reached the client
    // before the client's server died.
    EXPECT_GE(stored.size(), acknowledged.size());
    std::printf("%zu commits in %d s, %lld after the kill\n", stored.size(), RunSeconds(),
                static_cast<long long>(afterKill.load()));
}
