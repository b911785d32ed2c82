// The data server's schema upgrade commands: UPGRADEBEGIN, UPGRADEEND and SETVERSION. Only the
// connection at the head of a configuration's lock queue (the one that received LOCKEXCLUSIVE) may
// use them; the database work runs on the connection's control queue, never on the I/O thread.

#include "server/UXDataServer.h"

#include "foundation/UXData.h"
#include "foundation/UXTCPPack.h"
#include "foundation/UXVersion.h"
#include "server/UXSchemaUpgrade.h"
#include "server/UXSerialQueue.h"
#include "server/UXServerConfiguration.h"
#include "server/UXServerConnection.h"
#include "server/UXServerLog.h"
#include "server/UXServerSession.h"
#include "server/UXSharedSemaphores.h"
#include "server/UXWorkerPool.h"
#include "server/engines/UXEngine.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

// Upper-cases each byte with std::toupper; the cast to unsigned char keeps bytes above 127 from
// reaching toupper as negative values.
std::string Upper(std::string_view s) {
    std::string u(s);
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return std::toupper(c); });
    return u;
}

// The payload shape shared by the ERR, UPGRADEMSG and refusal answers here: the configuration
// name, then one text.
std::string CfgAndText(const std::string& cfg, const std::string& text) {
    TXData d;
    Init(d);
    PutS(d, cfg);
    PutS(d, text);
    Finish(d);
    return std::move(d.Data);
}

} // namespace

bool TXDataServer::HoldsExclusive(const TXServerConnection& c, const TXServerConfiguration& cfg) const {
    // Being at the head of the queue is not enough: exclusiveKey is set only by GrantHead's grant,
    // which with a shared store runs after the upgrade lock was obtained from the other servers.
    return !cfg.lockQueue.empty() && cfg.lockQueue.front() == c.key && cfg.exclusiveKey == c.key;
}

// The head of the queue is told LOCKEXCLUSIVE at once with SQLite (one server per file); with
// PostgreSQL once no other server of the database lets a connection of its own hold the configuration.
void TXDataServer::GrantHead(const std::shared_ptr<TXServerConfiguration>& cfg, const std::string& canon) {
    // With an empty queue or a head connection that has already gone, nothing is granted.
    if (cfg->lockQueue.empty())
        return;
    const uint64_t key = cfg->lockQueue.front();
    auto it = mConnections.find(key);
    if (it == mConnections.end())
        return;
    // grant sets exclusiveKey and sends LOCKEXCLUSIVE with the name the connection used. It looks
    // the connection up again because it may run later, from a posted task.
    auto grant = [this, cfg, canon, key] {
        cfg->exclusiveKey = key;
        auto nc = mConnections.find(key);
        // A queue entry with no recorded name yields an empty name here.
        const std::string asked = mLockNames[{canon, key}];
        TXData o;
        Init(o);
        PutS(o, asked);
        Finish(o);
        Send(*nc->second, "CFG", "LOCKEXCLUSIVE", std::move(o.Data));
    };
    auto shared = cfg->Shared();
    if (!shared) {
        grant();
        return;
    }
    // This holder text is what the shared store records for the upgrade lock while this connection
    // holds it.
    const std::string holder = "connection " + std::to_string(it->second->id) + " (" + it->second->peer + ")";
    // The WaitFor callback only posts back to the I/O thread. There the queue head and the
    // connection are checked again, because either may have changed while the other servers were
    // asked.
    shared->WaitFor(kUpgradeLock, "", ConnectionOwner(key), holder, [this, cfg, key, grant] {
        Post([this, cfg, key, grant] {
            if (!cfg->lockQueue.empty() && cfg->lockQueue.front() == key && mConnections.count(key)) {
                grant();
                return;
            }
            // The connection is no longer the head, so the upgrade lock just obtained is given
            // back. There is no control queue to wait behind, so the release goes to the worker
            // pool.
            LeftLockQueue(cfg, key, nullptr); // it left while the other servers were asked
        });
    });
}

// The lock goes back behind what the connection's queue still does with it (an upgrade applying).
void TXDataServer::LeftLockQueue(const std::shared_ptr<TXServerConfiguration>& cfg, uint64_t key,
                                 const std::shared_ptr<TXSerialQueue>& control) {
    // exclusiveKey is cleared only when this connection held it, so a grant already made to
    // another connection stays in place.
    if (cfg->exclusiveKey == key)
        cfg->exclusiveKey = 0;
    auto shared = cfg->Shared();
    if (!shared)
        return;
    const uint64_t owner = ConnectionOwner(key);
    // Any wait of this owner still pending is cancelled first, so a wait cannot complete after the
    // lock has been given back.
    shared->CancelWait(owner);
    auto release = [shared, owner] {
        try {
            shared->Release(kUpgradeLock, "", owner);
        } catch (const std::exception& e) {
            ServerLog(std::string("cannot give back the upgrade lock: ") + e.what() +
                      " (it comes free within the lease)");
        }
    };
    // Given a control queue, the release runs after that queue's earlier tasks, such as an upgrade
    // still applying. Otherwise it runs on a pool worker. Either way the database call stays off
    // the I/O thread.
    if (control)
        control->Post(release);
    else
        mPool->Submit(release);
}

// Closes the connections whose semaphores another server may take over (this server's heartbeat
// failed for too long): their clients log in again rather than go on unprotected.
void TXDataServer::DropHolders(const std::set<uint64_t>& owners) {
    // Keys are collected first and the connections closed afterwards, so no close happens while
    // mConnections is being iterated.
    std::vector<uint64_t> keys;
    for (auto& [key, c] : mConnections) {
        // A connection is closed when its own owner value (the upgrade lock) or the owner of any
        // of its sessions is in the set.
        bool holds = owners.count(ConnectionOwner(key)) > 0;
        for (auto& [ssid, s] : c->sessions)
            holds = holds || owners.count(s->Owner()) > 0;
        if (holds)
            keys.push_back(key);
    }
    for (uint64_t key : keys)
        CloseConnection(key, "its semaphores may have been taken over (the database did not answer)");
}

void TXDataServer::HandleUpgrade(TXServerConnection& c, const TXTCPPack& p, TXData& d,
                                 const std::string& cfgName,
                                 const std::shared_ptr<TXServerConfiguration>& cfg) {
    const std::string& cmd = p.Command;
    // The upper-cased name keys endedScripts, seenVersions and mLockNames, whatever case the
    // client used.
    const std::string canon = Upper(cfg->Name());
    const uint64_t key = c.key;
    const std::string who = "connection " + std::to_string(c.id);
    const bool exclusive = HoldsExclusive(c, *cfg);

    if (cmd == "SETVERSION") {
        const std::string text = GetS(d);
        const TXVersion v = StrToVersion(text);
        // A refusal answers SETVERSION with false rather than with ERR, and the log says which
        // check failed.
        if (!exclusive || v.Invalid) {
            ServerLog(who + ": SETVERSION " + text + " of " + cfg->Name() +
                      (exclusive ? " refused: not a version" : " refused: the configuration is not locked"));
            TXData o;
            Init(o);
            PutS(o, cfgName);
            PutBool(o, false);
            Finish(o);
            Send(c, "CFG", "SETVERSION", std::move(o.Data));
            return;
        }
        std::string scriptHash;
        // The script hash left by UPGRADEEND is taken out here, so it is recorded with at most one
        // SETVERSION.
        if (auto it = c.endedScripts.find(canon); it != c.endedScripts.end()) {
            scriptHash = it->second;
            c.endedScripts.erase(it);
        }
        // Each path through the task ends this token exactly once: with nullptr when the database
        // is not open or StoreVersion throws, and with &v after a successful store.
        const uint64_t versionToken = cfg->BeginVersionStore();
        c.control->Post([this, key, cfg, cfgName, v, scriptHash, versionToken] {
            bool ok = false;
            try {
                auto engine = cfg->Engine();
                if (!engine) {
                    cfg->EndVersionStore(versionToken, nullptr);
                    throw std::runtime_error("the database is not open");
                }
                try {
                    engine->StoreVersion(v);
                } catch (...) {
                    cfg->EndVersionStore(versionToken, nullptr);
                    throw;
                }
                cfg->EndVersionStore(versionToken, &v);
                ok = true;
                ServerLog("configuration " + cfg->Name() + ": version set to " + VersionToStr(v));
                // ok is already true here, so if recording the script fails, the log says "cannot
                // remember the upgrade" but the client is still told the version was set.
                if (!scriptHash.empty()) {
                    // Lets a client that waited behind this one learn that its script is already in.
                    std::lock_guard lock(cfg->upgradeMutex);
                    TXSchemaUpgrade(*engine, "", nullptr).RecordVersion(scriptHash, v);
                }
            } catch (const std::exception& e) {
                ServerLog("configuration " + cfg->Name() +
                          (ok ? ": cannot remember the upgrade: " : ": cannot store the version: ") +
                          e.what());
            }
            TXData o;
            Init(o);
            PutS(o, cfgName);
            PutBool(o, ok);
            if (ok)
                PutS(o, VersionToStr(v));
            Finish(o);
            SendTo(key, "CFG", "SETVERSION", std::move(o.Data));
        });
        return;
    }

    TXUpgradeRequest request;
    request.script = GetS(d);
    // UPGRADEBEGIN carries two flags after the script, keepData then backup; UPGRADEEND carries
    // only the script.
    if (cmd == "UPGRADEBEGIN") {
        request.keepData = GetBool(d);
        request.backup = GetBool(d);
    }
    if (!exclusive) {
        ServerLog(who + ": " + cmd + " of " + cfg->Name() + " refused: the configuration is not locked");
        SendErr(c, "UPGRADE",
                CfgAndText(cfgName, "the configuration is not locked exclusively by this connection "
                                    "(send LOCK and wait for LOCKEXCLUSIVE before upgrading)"));
        return;
    }

    if (cmd == "UPGRADEEND") {
        // Nothing is left to change here; the script is kept for the SETVERSION that follows.
        c.control->Post([this, key, canon, cfgName, script = std::move(request.script)] {
            Post([this, key, canon, cfgName, hash = TXSchemaUpgrade::ScriptHash(script)] {
                // The connection may have closed while the task waited; then no hash is kept and
                // no answer is sent.
                auto it = mConnections.find(key);
                if (it == mConnections.end())
                    return;
                it->second->endedScripts[canon] = hash;
                TXData o;
                Init(o);
                PutS(o, cfgName);
                Finish(o);
                Send(*it->second, "CFG", "UPGRADEEND", std::move(o.Data));
            });
        });
        return;
    }

    // UPGRADEBEGIN
    if (auto it = c.seenVersions.find(canon); it != c.seenVersions.end())
        request.seen = it->second;
    else
        request.seen.Invalid = true;
    ServerLog(who + ": upgrading " + cfg->Name() + " (script of " + std::to_string(request.script.size()) +
              " bytes, flags " + (request.keepData ? "1" : "0") + (request.backup ? "1" : "0") + ")");
    // The upgrade works on the XDS_ tables: the cached version is read again afterwards.
    const uint64_t versionToken = cfg->BeginVersionStore();
    // The request is moved into the task. The upgrade holds upgradeMutex, which SETVERSION's
    // script recording also takes for the same configuration.
    c.control->Post([this, key, cfg, cfgName, who, versionToken, request = std::move(request)] {
        TXUpgradeResult r;
        if (auto engine = cfg->Engine()) {
            std::lock_guard lock(cfg->upgradeMutex);
            // Only the sqlite engine is given the configuration's location; every other engine
            // gets an empty path.
            const std::string path = engine->EngineName() == "sqlite" ? cfg->Def().location : std::string();
            TXSchemaUpgrade upgrade(*engine, path, [&](const std::string& message) {
                // Progress messages reach the client as UPGRADEMSG while Begin runs, sent through
                // SendTo from the control queue's thread.
                SendTo(key, "CFG", "UPGRADEMSG", CfgAndText(cfgName, message));
            });
            try {
                r = upgrade.Begin(request);
            } catch (...) {
                cfg->EndVersionStore(versionToken, nullptr);
                throw;
            }
        } else {
            r.error = "the database is not open";
        }
        cfg->EndVersionStore(versionToken, nullptr);
        // A failed upgrade reaches the client as ERR UPGRADE with the error text; no UPGRADEBEGIN
        // answer is sent.
        if (!r.ok) {
            ServerLog("configuration " + cfg->Name() + ": upgrade by " + who + " failed: " + r.error);
            SendTo(key, "ERR", "UPGRADE", CfgAndText(cfgName, r.error));
            return;
        }
        ServerLog("configuration " + cfg->Name() + ": upgrade by " + who +
                  (r.updated ? ": already up to date" : ": structure applied"));
        TXData o;
        Init(o);
        PutS(o, cfgName);
        PutBool(o, r.updated);
        Finish(o);
        SendTo(key, "CFG", "UPGRADEBEGIN", std::move(o.Data));
    });
}
