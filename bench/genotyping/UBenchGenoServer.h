#pragma once
// The genotyping benchmarks' peer: a real data server over SQLite holding the application's tables,
// and one logged-in "geral" session on it that records how each statement ended.

#include "dataserver/UXSQLSessionGUI.h"
#include "server/schema/UXSchemaApplier.h"
#include "sql/UTBStruct_App.h"
#include "sql/UXDBDataBaseStructure.h"
#include "sql/UXSQL.h"
#include "support/UDataServerProcess.h"

#include "../UBenchLogin.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

struct TBenchGenoServer {
    static constexpr const char* kCfg = "SARVOLENTIS";

    std::unique_ptr<DataServerProcess> server;
    TXTCPClientPack pack;
    TXDataClient client;
    TXSQLSessionGUI session;
    std::string lastError;
    std::string done; // the id of the statement that ended last

    TBenchGenoServer() {
        setenv("SV_DATASERVER_BIN", SV_DATASERVER_BIN_DEFAULT, 0);
        server = std::make_unique<DataServerProcess>();
        BenchLogin(pack, client, server->Port(), kCfg);
        session.DC = &client;
        session.OP = "geral";
        session.CFG = kCfg;
        session.OnCommand = [this](TXSQLSessionGUI&, const std::string& id) { done = id; };
        session.OnSelect = [this](TXSQLSessionGUI&, const std::string& id, TXSQL&) { done = id; };
        session.OnSQLError = [this](TXSQLSessionGUI&, const std::string& id, const std::string& e) {
            done = id;
            lastError = e;
        };
        session.Loaded();
        if (!WaitFor([&] { return session.Ready(); }))
            throw std::runtime_error("no session");
        TXDBDataBaseStructure db;
        SetupAppStructure(db);
        for (const std::string& ddl : SchemaChanges(db, TXLiveCatalog{}, sdSQLite))
            Exec(ddl);
    }

    // Runs a command to its end; an error is thrown.
    void Exec(const std::string& sql) {
        done.clear();
        lastError.clear();
        session.SQL().ClearParams();
        session.SQL().SQLText = sql;
        session.Command("x");
        if (!WaitFor([&] { return !done.empty(); }, 600000) || !lastError.empty())
            throw std::runtime_error(sql + ": " + lastError);
        session.FreeSQL("x");
    }
};
