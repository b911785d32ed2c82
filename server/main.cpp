// sarvolentis-dataserver: the data server program.

#include "foundation/UXProcessMemory.h"
#include "server/UXDataServer.h"
#include "server/UXSQLiteBackup.h"
#include "server/UXServerLog.h"
#include "server/UXServerOptions.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Read by the signal handler; it points at the server only while main holds one, and is null
// otherwise.
TXDataServer* gServer = nullptr;

extern "C" void OnStopSignal(int) {
    if (gServer)
        gServer->Stop();
}

// --backup: one consistent copy of a SQLite configuration, taken beside the running server.
int Backup(const TXServerOptions& options) {
    // Names match without regard to case; when several match, the last one is used because the
    // loop does not stop at the first.
    const TXConfigurationDef* cfg = nullptr;
    for (const auto& c : options.configurations)
        if (strcasecmp(c.name.c_str(), options.backupName.c_str()) == 0)
            cfg = &c;
    if (!cfg) {
        std::fprintf(stderr, "sarvolentis-dataserver: no configuration %s\n", options.backupName.c_str());
        // Exits with 2 for a name or engine the backup cannot serve, and with 1 when the copy
        // itself fails.
        return 2;
    }
    if (cfg->engine != "sqlite") {
        std::fprintf(stderr,
                     "sarvolentis-dataserver: %s is a PostgreSQL configuration; back it up with pg_dump\n",
                     cfg->name.c_str());
        return 2;
    }
    try {
        for (const std::string& f : BackupSQLiteDatabaseTo(cfg->location, options.backupTo))
            ServerLog("backup of " + cfg->name + " written to " + f);
    } catch (const std::exception& e) {
        ServerLog("backup of " + cfg->name + " failed: " + e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    KeepFreedMemory();
    TXServerOptions options;
    try {
        options = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::fputs(ServerUsage().c_str(), stdout);
            return 0;
        }
        // The data folder is created before the configurations are loaded; a folder that already
        // exists is left as it is.
        std::filesystem::create_directories(options.dataDir);
        LoadConfigurations(options);
    } catch (const std::exception& e) {
        // Any error in the options or the configurations prints the message, then the usage, and
        // exits with 2.
        std::fprintf(stderr, "sarvolentis-dataserver: %s\n\n%s", e.what(), ServerUsage().c_str());
        return 2;
    }

    // In backup mode the server is never started.
    if (!options.backupName.empty())
        return Backup(options);

    // With SIGPIPE ignored, writing to a socket whose peer has closed returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        TXDataServer server(options);
        // Set before the handlers are installed, so any SIGTERM or SIGINT the handler catches
        // finds the server to stop.
        gServer = &server;
        struct sigaction sa {};
        sa.sa_handler = OnStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
        for (const auto& c : options.configurations)
            ServerLog("configuration " + c.name + " (" + c.engine + ")");
        server.Start();
        server.Run();
        // Cleared before the server goes out of scope, so a late signal does not reach a destroyed
        // object.
        gServer = nullptr;
    } catch (const std::exception& e) {
        gServer = nullptr;
        ServerLog(std::string("fatal: ") + e.what());
        return 1;
    }
    return 0;
}
