#pragma once
// Benchmarks on the real data server: the client connected to port and logged in to cfg.

#include "dataserver/UXDataClient.h"
#include "dataserver/UXTCPClientPack.h"
#include "foundation/UXData.h"
#include "support/UWaitFor.h"

#include <QThread>

#include <cstdint>
#include <stdexcept>
#include <string>

inline void BenchLogin(TXTCPClientPack& pack, TXDataClient& client, uint16_t port, const std::string& cfg) {
    pack.IP = "127.0.0.1";
    pack.Port = port;
    client.SetTCPClientPack(&pack);
    bool id = false;
    pack.OnIDReceived = [&] { id = true; };
    pack.Activate(-1);
    if (!WaitFor([&] { return id; }))
        throw std::runtime_error("no connection id");
    pack.OnIDReceived = nullptr;
    // A configuration still opening answers CFGOPENING: log in again until it is open.
    for (int round = 0; round < 100; ++round) {
        bool ok = false;
        bool opening = false;
        client.OnAuthCheck = [&](const std::string&, bool success, int32_t) { ok = success; };
        client.OnErrorMessage = [&](const std::string& code, TXData&) { opening = code == "CFGOPENING"; };
        client.Logout();
        client.CheckCFG("", cfg);
        WaitFor([&] { return ok || opening; });
        client.OnAuthCheck = nullptr;
        client.OnErrorMessage = nullptr;
        if (ok)
            return;
        QThread::msleep(50);
    }
    throw std::runtime_error("the configuration did not open");
}
