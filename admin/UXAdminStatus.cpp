/*
 * Implements the status command: for each listed data server it opens a separate connection, logs
 * in to the configuration, sends a STATUS request on the ADMIN service and collects the report
 * text. Ask runs those steps in order, waiting through AdminWait after each one until its callback
 * sets a flag or an error is recorded. It returns either the report, split into a server part and
 * a configuration part, or an error. Run prints each server's part as it goes, then prints the
 * configuration part once, taken from the first server that answered.
 */
#include "admin/UXAdminStatus.h"

#include "admin/UXAdminArgs.h"
#include "admin/UXAdminWait.h"

#include "dataserver/UXDataClient.h"
#include "dataserver/UXTCPClientPack.h"
#include "dataserver/UXTCPClientService.h"
#include "foundation/UCp1252.h"
#include "foundation/UXData.h"

#include <ostream>

namespace {

// One server's answer: its own part (connections, sessions) and the configuration's part; empty
// with error set when it did not answer.
struct TXServerAnswer {
    std::string self, cfg, error;
};

// Each call builds its own pack and client, so servers share no connection. On any failure a has
// error set and empty text parts.
TXServerAnswer Ask(const std::string& host, int port, const TXAdminStatusOptions& o) {
    TXServerAnswer a;
    TXTCPClientPack pack;
    TXDataClient dc;
    dc.SetTCPClientPack(&pack);
    bool gotId = false, lost = false, answered = false;
    std::string text;
    pack.OnIDReceived = [&] { gotId = true; };
    pack.OnConnectError = [&](const std::string& m) {
        a.error = "cannot connect (" + (m.empty() ? "refused" : m) + ")";
    };
    pack.OnDisconnect = [&] { lost = true; };
    // Unlike the sql command, only the error code is kept here; the payload is ignored.
    dc.OnErrorMessage = [&](const std::string& code, TXData&) { a.error = "server error " + code; };
    // Replies with another command are ignored. In a STATUS reply, the first string of the payload
    // is read and dropped, and the second is the report.
    dc.AddService("ADMIN", [&](TXTCPClientService&, TXTCPPack& p) {
        if (p.Command != "STATUS")
            return;
        TXData d;
        Load(d, p.Payload);
        GetS(d);
        text = Cp1252ToUtf8(GetS(d));
        answered = true;
    });
    auto broken = [&] { return !a.error.empty() || lost; };
    pack.IP = host;
    pack.Port = port;
    pack.Activate(-1);
    if (!AdminWait([&] { return gotId || broken(); }, o.timeoutMs) || !gotId) {
        if (a.error.empty())
            a.error = "no answer";
        return a;
    }
    int checks = 0;
    bool loggedIn = false;
    dc.OnAuthCheck = [&](const std::string&, bool ok, int32_t) {
        ++checks;
        loggedIn = ok;
    };
    dc.CheckCFG(Utf8ToCp1252(o.password), Utf8ToCp1252(o.cfg));
    // The message depends on whether any auth answer came: with one it was a refusal, without one
    // there was no answer.
    if (!AdminWait([&] { return checks > 0 || broken(); }, o.timeoutMs) || !loggedIn) {
        if (a.error.empty())
            a.error = checks > 0 ? "login to configuration " + o.cfg + " refused" : "no answer to the login";
        return a;
    }
    TXData d;
    Init(d);
    // The request payload carries only the configuration name.
    PutS(d, Utf8ToCp1252(o.cfg));
    Finish(d);
    pack.SendData(0, "STATUS", "ADMIN", d);
    if (!AdminWait([&] { return answered || broken(); }, o.timeoutMs) || !answered) {
        if (a.error.empty())
            a.error = lost ? "connection lost" : "no answer to the status request";
        return a;
    }
    // "connections 2\nconfiguration X..." splits into self "connections 2\n" and cfg
    // "configuration X...". Text without that marker goes entirely into self.
    const size_t at = text.find("\nconfiguration ");
    a.self = text.substr(0, at == std::string::npos ? text.size() : at + 1);
    if (at != std::string::npos)
        a.cfg = text.substr(at + 1);
    return a;
}

} // namespace

std::string TXAdminStatus::Help() {
    return "usage: sarvolentis-admin status [options]\n"
           "Shows what the data servers hold: each server's connections and sessions, and for the\n"
           "configuration the servers in front of its database and every semaphore held (by which\n"
           "session, on which server, since when).\n"
           "\n"
           "  --server HOST:PORT   a data server; repeat it for every server of the tier\n"
           "                       (default 127.0.0.1:59504)\n"
           "  --cfg NAME           configuration (default SARVOLENTIS)\n"
           "  --password P         the configuration's password (default empty)\n"
           "  --timeout SECONDS    give up on a server silent this long (default 10)\n"
           "\n"
           "Exit status: 0 when every server answered, 1 when one did not (the others are still shown).\n";
}

// Each --server adds one entry to the list. There are no positional arguments, so anything other
// than an option is an error.
bool TXAdminStatus::Parse(const std::vector<std::string>& args, TXAdminStatusOptions& o, std::string& error,
                          bool& help) {
    help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            help = true;
            return true;
        } else if (a == "--server") {
            std::string host;
            int port = 0;
            if (!value(v) || !ParseServerAddress(v, host, port, error))
                return false;
            o.servers.emplace_back(host, port);
        } else if (a == "--cfg") {
            if (!value(o.cfg))
                return false;
        } else if (a == "--password") {
            if (!value(o.password))
                return false;
        } else if (a == "--timeout") {
            int64_t s = 0;
            if (!value(v))
                return false;
            // Accepts 1 to 3600 seconds.
            if (!ParseInt(v, s) || s < 1 || s > 3600) {
                error = "--timeout takes seconds, not " + v;
                return false;
            }
            o.timeoutMs = int(s * 1000);
        } else {
            error = "unknown argument " + a;
            return false;
        }
    }
    return true;
}

int TXAdminStatus::Run(const TXAdminStatusOptions& o, std::ostream& out, std::ostream& err) {
    auto servers = o.servers;
    // With no --server given, the default address is asked.
    if (servers.empty())
        servers.emplace_back("127.0.0.1", 59504);
    int failed = 0;
    std::string cfgPart;
    for (const auto& [host, port] : servers) {
        const std::string address = host + ":" + std::to_string(port);
        TXServerAnswer a = Ask(host, port, o);
        // A failed server is reported on both streams and counted, and the loop moves on to the
        // others.
        if (!a.error.empty()) {
            ++failed;
            out << "server " << address << ": " << a.error << "\n";
            err << "sarvolentis-admin status: " << address << ": " << a.error << "\n";
            continue;
        }
        out << a.self;
        if (cfgPart.empty())
            cfgPart = a.cfg; // every server of one database tells the same
    }
    out << cfgPart;
    out.flush();
    // The exit status is 1 if any server failed, even when others answered.
    return failed ? 1 : 0;
}
