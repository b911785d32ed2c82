#pragma once
// "sarvolentis-admin status": what each data server of a list holds (connections, sessions) and, for
// the configuration, the servers in front of its database and the semaphores held, by whom and where.

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

struct TXAdminStatusOptions {
    std::vector<std::pair<std::string, int>> servers; // host, port; empty: 127.0.0.1:59504
    std::string cfg = "SARVOLENTIS";
    std::string password;
    int timeoutMs = 10000;
};

class TXAdminStatus {
public:
    static std::string Help();
    static bool Parse(const std::vector<std::string>& args, TXAdminStatusOptions& o, std::string& error,
                      bool& help);
    // Needs a QCoreApplication. 0 when every server answered, 1 otherwise.
    static int Run(const TXAdminStatusOptions& o, std::ostream& out, std::ostream& err);
};
