#pragma once
// The exchange benchmarks' peer: a real data server over SQLite and one logged-in "geral" session on
// it that records how each statement ended; each benchmark creates the few tables it needs.

#include "dataserver/UXDataClient.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXTCPClientPack.h"
#include "foundation/UXDialogs.h"
#include "sql/UXSQL.h"
#include "support/UDataServerProcess.h"
#include "support/UWaitFor.h"

#include "../UBenchLogin.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

struct TBenchExchangePeer {
    static constexpr const char* kCfg = "SARVOLENTIS";

    std::unique_ptr<DataServerProcess> server;
    TXTCPClientPack pack;
    TXDataClient client;
    TXSQLSessionGUI session;
    QTemporaryDir dir;
    TXScriptedDialogs dialogs;
    TXDialogServiceScope scope{dialogs};
    std::string done;
    std::string failed;

    TBenchExchangePeer() {
        setenv("SV_DATASERVER_BIN", SV_DATASERVER_BIN_DEFAULT, 0);
        server = std::make_unique<DataServerProcess>();
        BenchLogin(pack, client, server->Port(), kCfg);
        session.DC = &client;
        session.OP = "geral";
        session.CFG = kCfg;
        session.OnCommand = [this](TXSQLSessionGUI&, const std::string& id) { done = id; };
        session.OnSQLError = [this](TXSQLSessionGUI&, const std::string& id, const std::string& e) {
            failed = id + ": " + e;
        };
        session.Loaded();
        if (!WaitFor([&] { return session.Ready(); }))
            throw std::runtime_error("session not ready");
    }

    // Runs a command to its end; an error is thrown.
    void Exec(const std::string& sql) {
        done.clear();
        failed.clear();
        session.SQL().ClearSQL();
        session.SQL().ClearParams();
        session.SQL().SQLText = sql;
        session.Command("x");
        if (!WaitFor([&] { return done == "x" || !failed.empty(); }, 60000) || !failed.empty())
            throw std::runtime_error("bench setup: " + failed + " " + sql);
    }
};
