// sarvolentis-admin: command-line client of the data server for administrators and scripts.
#include "admin/UXAdminSQL.h"
#include "admin/UXAdminStatus.h"
#include "admin/UXAdminUpgrade.h"

#include <QCoreApplication>

#include <iostream>
#include <string>
#include <vector>

namespace {

const char* kUsage = "usage: sarvolentis-admin COMMAND [options]\n"
                     "\n"
                     "commands:\n"
                     "  sql      run one SQL statement on the data server (sarvolentis-admin sql --help)\n"
                     "  status   what the data servers hold: sessions, servers, semaphores\n"
                     "           (sarvolentis-admin status --help)\n"
                     "  upgrade  bring configurations up to this program's schema version\n"
                     "           (sarvolentis-admin upgrade --help)\n";

// Parses the command's own arguments, prints its help or usage error, else runs it.
template <class TCommand, class TOptions>
int RunCommand(const std::string& name, const std::vector<std::string>& args, int argc, char** argv) {
    TOptions o;
    std::string error;
    bool help = false;
    // A parse error prints the message and the command's help to stderr and exits with 2.
    if (!TCommand::Parse(args, o, error, help)) {
        std::cerr << "sarvolentis-admin " << name << ": " << error << "\n" << TCommand::Help();
        return 2;
    }
    if (help) {
        // Help is printed before the Qt application exists, so --help needs no event loop.
        std::cout << TCommand::Help();
        return 0;
    }
    // The application is created only after parsing succeeds; Run needs it for AdminWait's event
    // processing.
    QCoreApplication app(argc, argv);
    return TCommand::Run(o, std::cout, std::cerr);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << kUsage;
        // No arguments at all is a usage error and exits with 2; an explicit help request exits
        // with 0.
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    // Removes the command name so that each command's Parse sees only its own options.
    args.erase(args.begin());
    if (command == "sql")
        return RunCommand<TXAdminSQL, TXAdminSQLOptions>(command, args, argc, argv);
    if (command == "status")
        return RunCommand<TXAdminStatus, TXAdminStatusOptions>(command, args, argc, argv);
    if (command == "upgrade")
        return RunCommand<TXAdminUpgrade, TXAdminUpgradeOptions>(command, args, argc, argv);
    std::cerr << "sarvolentis-admin: unknown command " << command << "\n" << kUsage;
    return 2;
}
