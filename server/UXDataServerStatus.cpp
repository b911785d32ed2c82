// The administrator's view of the tier (ADMIN STATUS): which connections and sessions this server
// holds, and for the configuration asked about the servers in front of its database and every
// semaphore held, with the session and the server holding it.

#include "server/UXDataServer.h"

#include "foundation/UXData.h"
#include "foundation/UXTCPPack.h"
#include "foundation/UXText.h"
#include "server/UXSemaphoreTable.h"
#include "server/UXSerialQueue.h"
#include "server/UXServerConfiguration.h"
#include "server/UXServerConnection.h"
#include "server/UXServerLog.h"
#include "server/UXServerSession.h"
#include "server/UXSharedSemaphores.h"


// Any ADMIN command other than STATUS is only logged; the client gets no answer to it.
void TXDataServer::HandleAdmin(TXServerConnection& c, const TXTCPPack& p) {
    if (p.Command != "STATUS") {
        ServerLog("connection " + std::to_string(c.id) + ": ignored ADMIN " + p.Command);
        return;
    }
    TXData d;
    Load(d, p.Payload);
    const std::string cfgName = GetS(d);
    // When the login check fails, RequireLogin has already answered, so nothing more is sent here.
    if (!RequireLogin(c, cfgName))
        return;
    const auto cfg = FindCfg(cfgName);

    // What only the I/O thread may read: the connections and their sessions.
    std::string self =
        "server " + mOptions.listenHost + ":" + std::to_string(mPort) + " (id " + mServerId + ")\n";
    // Maps each session's owner to its holder text, so the in-memory semaphore list below can name
    // who holds each semaphore; an owner that matches no listed session is shown as "a closing
    // session".
    std::map<uint64_t, std::string> holders; // owners of in-memory semaphores
    for (const auto& [key, conn] : mConnections) {
        self += "  connection " + std::to_string(conn->id) + " from " + conn->peer;
        if (conn->logins.empty())
            self += ", not logged in";
        for (const auto& name : conn->logins)
            self += ", " + name;
        if (key == c.key)
            self += " (this status request)";
        self += "\n";
        for (const auto& [ssid, s] : conn->sessions) {
            self += "    " + s->Holder() + "\n";
            holders[s->Owner()] = s->Holder();
        }
    }
    std::string local;
    // Semaphores come from this server's own table, read here on the I/O thread, only when the
    // configuration has no shared store; the shared list asks the database and is therefore read
    // later on the control queue.
    if (!cfg->Shared())
        for (const auto& [name, key, owner] : mSemaphores->List(UpperCase(cfg->Name()))) {
            auto h = holders.find(owner);
            local += "  semaphore " + name + " " + key + ": " +
                     (h == holders.end() ? "a closing session" : h->second) + "\n";
        }

    const uint64_t key = c.key;
    // The task captures self and local by value, so it never reads mConnections off the I/O
    // thread; it answers through SendTo by key because the connection may be gone by the time it
    // runs, and the packet is then dropped.
    c.control->Post([this, key, cfg, cfgName, self, local] {
        std::string text = self + "configuration " + cfg->Name() + " (" + cfg->Def().engine + ")\n";
        if (auto shared = cfg->Shared()) {
            try {
                // Each server row is indexed as the code shows: s[0] is compared with this
                // server's id to mark "(this one)", s[1] and s[2] are printed.
                for (const auto& s : shared->Servers())
                    text += "  server " + s[1] + " started " + s[2] +
                            (s[0] == shared->ServerId() ? " (this one)" : "") + "\n";
                for (const auto& m : shared->List())
                    text += "  semaphore " + m.name + " " + m.key + ": " + m.holder + " on " + m.server +
                            " since " + m.acquired + "\n";
            } catch (const std::exception& e) {
                // A failing database still yields a STATUS answer, with the error written into the
                // text instead of the shared lists.
                text += "  the database does not answer: " + std::string(e.what()) + "\n";
            }
        } else {
            text += local;
        }
        TXData o;
        Init(o);
        PutS(o, cfgName);
        PutS(o, text);
        Finish(o);
        SendTo(key, "ADMIN", "STATUS", std::move(o.Data));
    });
}
