#pragma once
// The data-server side of the chain benchmarks: a data server over SQLite started for the run, the client
// logged in, one SQL session holding the application's schema, and a blocking Exec for the fixture rows.
// The target defines SV_DATASERVER_BIN_DEFAULT.

#include "UBenchLogin.h"

#include "dataserver/UXDataClient.h"
#include "dataserver/UXSQLSessionGUI.h"
#include "dataserver/UXTCPClientPack.h"
#include "server/schema/UXSchemaApplier.h"
#include "sql/UTBStruct_App.h"
#include "sql/UXDBDataBaseStructure.h"
#include "sql/UXSQL.h"
#include "support/UDataServerProcess.h"
#include "support/UWaitFor.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

struct TBenchSession {
    std::unique_ptr<DataServerProcess> server;
    TXTCPClientPack pack;
    TXDataClient client;
    TXSQLSessionGUI session;
    std::string lastError;
    std::string done;

    TBenchSession() {
        const std::string cfg = "SARVOLENTIS";
        setenv("SV_DATASERVER_BIN", SV_DATASERVER_BIN_DEFAULT, 0);
        server = std::make_unique<DataServerProcess>();
        BenchLogin(pack, client, server->Port(), cfg);
        session.DC = &client;
        session.OP = "geral";
        session.CFG = cfg;
        session.OnCommand = [this](TXSQLSessionGUI&, const std::string& id) { done = id; };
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

    void Exec(const std::string& sql) {
        done.clear();
        lastError.clear();
        session.SQL().SQLText = sql;
        session.Command("x");
        if (!WaitFor([&] { return !done.empty(); }, 60000) || !lastError.empty())
            throw std::runtime_error(sql + ": " + lastError);
    }
};
