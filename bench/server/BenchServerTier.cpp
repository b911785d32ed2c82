// What sharing one PostgreSQL database between two data servers costs (needs SV_PG_CONNINFO).
//
// TwoServerChain: clients each run chained INSERTs (each sent when the previous reply arrives, in one
//   transaction), all on one server, then the same clients spread over two servers of the same
//   database. ratio = two-server / one-server throughput: two cores cannot show scale-out, so this
//   guards the coordination cost (target >= 0.9).
// SemaphoreRoundTrip: acquire round trips of a semaphore shared through PostgreSQL against the
//   in-memory one of a SQLite configuration. ratio = PostgreSQL / in-memory (target <= 3).
#include "UTestClient.h"
#include "dataserver/UXAuthKey.h"
#include "foundation/UXCipher.h"
#include "sql/UXSQLWire.h"
#include "support/UDataServerProcess.h"
#include "support/UPgDatabase.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Number of sessions opened per ChainRate call; with two servers, client i goes to servers[i % 2],
// so four sessions land on each.
constexpr int kClients = 8;
constexpr int kChain = 1500; // INSERTs per client and run
// Acquire/release pairs timed per AcquireMicros call; the keys cycle through 16 values within each
// run.
constexpr int kAcquires = 2000;
// The same name is used in the server's configuration JSON, the login, session creation and every
// command head, so all of them must match.
const std::string kCfg = "SARVOLENTIS";

using TClock = std::chrono::steady_clock;

// The vector is taken by value so that sorting does not reorder the caller's samples. Empty input
// gives 0, and an even count averages the two middle values: {3,1,4,2} sorts to 1,2,3,4 and gives
// (2+3)/2 = 2.5.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

std::unique_ptr<DataServerProcess> StartServer(const std::string& engine, const std::string& location) {
    // The last argument 0 leaves an existing SV_DATASERVER_BIN untouched, so the default applies
    // only when the variable is unset.
    setenv("SV_DATASERVER_BIN", SV_DATASERVER_BIN_DEFAULT, 0);
    // The empty password here matches the Scramble("") sent at login.
    nlohmann::json cfg{{"name", kCfg}, {"password", ""}, {"engine", engine}, {"location", location}};
    DataServerOptions o;
    o.configJson = nlohmann::json{{"configurations", nlohmann::json::array({cfg})}}.dump();
    return std::make_unique<DataServerProcess>(o);
}

// A logged-in connection with one session, driven by hand.
class TBenchSession {
public:
    explicit TBenchSession(uint16_t port) : mC(port) {
        // While the server answers CFGOPENING the configuration is still opening, so the login is
        // resent every 50 ms. It gives up once attempt exceeds 100, which is 102 tries and about
        // five seconds of sleeping.
        for (int attempt = 0;; ++attempt) {
            mC.Send("AUTH", "CHECK", Pack([&](TXData& d) {
                        PutS(d, kCfg);
                        // The password is scrambled with a key derived from this client's id.
                        PutS(d, Scramble("", AuthKeyFor(mC.Id())));
                    }));
            TPack p = mC.WaitIf(
                [](const TPack& q) { return q.command == "CHECK" || q.command == "CFGOPENING"; }, "login");
            if (p.command == "CHECK")
                break;
            if (attempt > 100)
                throw std::runtime_error("the configuration did not open");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        mC.Send("SESS", "CREATE", Pack([&](TXData& d) {
                    PutI(d, 1);
                    PutS(d, kCfg);
                    PutS(d, "geral");
                }));
        TXData d = mC.WaitFor("SESS", "CREATE").Data();
        // The three leading fields are read and discarded to reach the success flag and then the
        // session id.
        GetI(d);
        GetS(d);
        GetS(d);
        if (!GetBool(d))
            throw std::runtime_error("no session");
        mSsid = GetI(d);
    }
    // Every session command starts with this prefix, which carries mSsid. It is only meaningful
    // after the constructor has set the id.
    void Head(TXData& d) const {
        PutI(d, 1);
        PutS(d, kCfg);
        PutI(d, mSsid);
    }
    // Blocks until FETCH or SQLERROR arrives, so each call is one full round trip. This is what
    // makes a chain strictly sequential. An SQLERROR reply becomes an exception.
    void Exec(const std::string& sql, const std::string& mark, std::vector<TXSQLWireParam> params = {}) {
        mC.Send("SESS", "COMMAND", Pack([&](TXData& d) {
                    Head(d);
                    PutS(d, "c");
                    WriteStatement(d, TXSQLWireStatement{sql, mark, std::move(params)});
                }));
        TPack p = mC.WaitIf([](const TPack& q) { return q.command == "FETCH" || q.command == "SQLERROR"; },
                            "reply", 60000);
        if (p.command != "FETCH")
            throw std::runtime_error(sql + ": SQL error");
    }
    // Returns true only when the first reply whose command starts with SEMAPHORE is
    // SEMAPHOREACQUIRED; any other SEMAPHORE reply gives false.
    bool Acquire(const std::string& key) {
        Semaphore("SEMAPHOREACQUIRE", key);
        return mC.WaitIf([](const TPack& q) { return q.command.rfind("SEMAPHORE", 0) == 0; }, "semaphore")
                   .command == "SEMAPHOREACQUIRED";
    }
    // Sends without waiting for a reply.
    void Release(const std::string& key) { Semaphore("SEMAPHORERELEASE", key); }

private:
    // Both commands write the head, "SMF_BENCH" and the key. An acquire also writes an empty
    // string before the key and two bytes after it.
    void Semaphore(const std::string& command, const std::string& key) {
        mC.Send("SESS", command, Pack([&](TXData& d) {
                    Head(d);
                    PutS(d, "SMF_BENCH");
                    if (command == "SEMAPHOREACQUIRE")
                        PutS(d, "");
                    PutS(d, key);
                    if (command == "SEMAPHOREACQUIRE") {
                        PutB(d, 1);
                        PutB(d, 0);
                    }
                }));
    }
    TTestClient mC;
    // Stays 0 until the session reply supplies the id.
    int32_t mSsid = 0;
};

TXSQLWireParam IntParam(const std::string& name, int64_t v) {
    TXSQLWireParam p;
    p.prefix = 'I';
    p.name = name;
    p.value = TXVariant::FromInt64(v);
    return p;
}

// INSERTs per second of kClients chains run at once; client i goes to servers[i % size].
double ChainRate(const std::vector<DataServerProcess*>& servers, int run) {
    // All sessions log in and open before t0, so setup is outside the timed span.
    std::vector<std::unique_ptr<TBenchSession>> sessions;
    for (int i = 0; i < kClients; ++i)
        sessions.push_back(std::make_unique<TBenchSession>(servers[size_t(i) % servers.size()]->Port()));
    std::atomic<int> failed{0};
    const auto t0 = TClock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            try {
                auto& s = *sessions[size_t(i)];
                // Gives every run and client its own ID range so that the primary key never
                // collides in the shared table. For example, run 2 and client 3 give (2*8+3)*1500
                // = 28500, covering IDs 28500..29999.
                const int64_t base = (int64_t(run) * kClients + i) * kChain;
                // The first INSERT is marked tsStart and the last tsCommit, so each chain is one
                // transaction.
                for (int k = 0; k < kChain; ++k)
                    s.Exec("INSERT INTO TCHAIN (ID, N) VALUES (:ID, :N)",
                           k == 0 ? "tsStart" : (k == kChain - 1 ? "tsCommit" : "tsRunning"),
                           {IntParam("ID", base + k), IntParam("N", k)});
            } catch (const std::exception&) {
                // An exception may not leave a thread function, so failures are counted here and
                // reported as one error after every join.
                ++failed;
            }
        });
    for (auto& t : threads)
        t.join();
    // The span runs from before the threads start until the last join, so the slowest client
    // bounds the rate.
    const double seconds = std::chrono::duration<double>(TClock::now() - t0).count();
    if (failed)
        throw std::runtime_error("a chain failed");
    // For example, 8*1500 = 12000 INSERTs in 4 s gives 3000 per second.
    return kClients * kChain / seconds;
}

void TwoServerChain(benchmark::State& state) {
    try {
        TPgDatabase db("sv_bench_tier");
        // Both servers get the same Conninfo, so they share one database and one TCHAIN table.
        auto s1 = StartServer("postgres", db.Conninfo());
        auto s2 = StartServer("postgres", db.Conninfo());
        // The table is created once through a temporary session on s1 and is visible to s2 through
        // the shared database.
        TBenchSession(s1->Port())
            .Exec("CREATE TABLE TCHAIN (ID BIGINT NOT NULL PRIMARY KEY, N INTEGER)", "tsNone");
        int run = 0;
        ChainRate({s1.get()}, run++); // warm both servers' pools
        ChainRate({s1.get(), s2.get()}, run++);
        std::vector<double> one, two;
        // Each iteration measures one server, then two, back to back, so both samples see similar
        // conditions. run keeps advancing so that ID ranges stay distinct.
        for (auto _ : state) {
            const auto t0 = TClock::now();
            one.push_back(ChainRate({s1.get()}, run++));
            two.push_back(ChainRate({s1.get(), s2.get()}, run++));
            // Manual time is used here because main registers the benchmark with UseManualTime.
            state.SetIterationTime(std::chrono::duration<double>(TClock::now() - t0).count());
        }
        const double a = Median(one), b = Median(two);
        // For example, 3000 per second on one server and 2800 per second on two give 0.93.
        state.counters["ratio"] = b / a;
        state.counters["one_server_per_s"] = a;
        state.counters["two_servers_per_s"] = b;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Microseconds per acquire round trip (each followed by its release, which has no reply).
double AcquireMicros(TBenchSession& s, int run) {
    const auto t0 = TClock::now();
    for (int k = 0; k < kAcquires; ++k) {
        // The run prefix keeps keys from different runs apart. Within a run, 16 keys are reused,
        // each one every 16th acquire.
        const std::string key = std::to_string(run) + "." + std::to_string(k % 16);
        if (!s.Acquire(key))
            throw std::runtime_error("semaphore in use");
        s.Release(key);
    }
    // For example, 2000 acquires in 400 ms give 200 microseconds each.
    return std::chrono::duration<double, std::micro>(TClock::now() - t0).count() / kAcquires;
}

void SemaphoreRoundTrip(benchmark::State& state) {
    try {
        TPgDatabase db("sv_bench_tier");
        auto pg = StartServer("postgres", db.Conninfo());
        auto lite = StartServer("sqlite", "SARVOLENTIS.db");
        TBenchSession onPg(pg->Port()), inMemory(lite->Port());
        int run = 0;
        AcquireMicros(onPg, run++);
        AcquireMicros(inMemory, run++);
        std::vector<double> p, m;
        for (auto _ : state) {
            const auto t0 = TClock::now();
            p.push_back(AcquireMicros(onPg, run++));
            m.push_back(AcquireMicros(inMemory, run++));
            state.SetIterationTime(std::chrono::duration<double>(TClock::now() - t0).count());
        }
        // For example, 300 µs on PostgreSQL and 100 µs in memory give a ratio of 3.
        const double a = Median(p), b = Median(m);
        state.counters["ratio"] = a / b;
        state.counters["postgres_us"] = a;
        state.counters["memory_us"] = b;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    // Without SV_PG_CONNINFO nothing is registered, and RunSpecifiedBenchmarks runs no benchmark.
    if (std::getenv("SV_PG_CONNINFO")) {
        // A fixed five iterations, each timed by the SetIterationTime calls.
        benchmark::RegisterBenchmark("TwoServerChain", TwoServerChain)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark("SemaphoreRoundTrip", SemaphoreRoundTrip)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
