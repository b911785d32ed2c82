#pragma once
// Two real data servers in front of one throwaway PostgreSQL database, and clients of either.

#include "../protocol/UServerFixture.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class TierTest : public ::testing::Test {
protected:
    // Short, so a killed server's semaphores come free within a test's patience.
    static constexpr int kLeaseMs = 2000;

    void SetUp() override {
        if (!std::getenv("SV_PG_CONNINFO"))
            GTEST_SKIP() << "SV_PG_CONNINFO is not set";
        db = std::make_unique<TPgDatabase>("sv_tier");
        s1 = StartServer();
        s2 = StartServer();
    }
    void TearDown() override {
        s1.reset();
        s2.reset();
        db.reset();
    }

    std::unique_ptr<DataServerProcess> StartServer() {
        DataServerOptions o;
        nlohmann::json cfg{
            {"name", "SARVOLENTIS"}, {"password", ""}, {"engine", "postgres"}, {"location", db->Conninfo()}};
        o.configJson = nlohmann::json{{"configurations", nlohmann::json::array({cfg})}}.dump();
        o.extraArgs = {"--lease-ms", std::to_string(kLeaseMs)};
        return std::make_unique<DataServerProcess>(o);
    }

public:
    // Connected and logged in to the configuration (waiting while it is still opening).
    static std::unique_ptr<TTestClient> Connect(DataServerProcess& s) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto c = std::make_unique<TTestClient>(s.Port());
            c->Send("AUTH", "CHECK", Pack([&](TXData& d) {
                        PutS(d, "SARVOLENTIS");
                        PutS(d, Scramble("", AuthKeyFor(c->Id())));
                    }));
            TPack p = c->WaitIf(
                [](const TPack& q) {
                    return (q.service == "AUTH" && q.command == "CHECK") ||
                           (q.service == "ERR" && q.command == "CFGOPENING");
                },
                "login answer");
            if (p.command == "CHECK") {
                TXData d = p.Data();
                GetS(d);
                GetS(d);
                if (!GetBool(d))
                    throw std::runtime_error("login refused");
                return c;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        throw std::runtime_error("the configuration did not open");
    }

protected:
    // Polls until cond holds; the time it took, or -1 ms when it did not within the limit.
    static std::chrono::milliseconds Until(const std::function<bool()>& cond,
                                           std::chrono::milliseconds limit) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < limit) {
            if (cond())
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::chrono::milliseconds(-1);
    }

    std::unique_ptr<TPgDatabase> db; // dropped after the servers stopped
    std::unique_ptr<DataServerProcess> s1, s2;
};
