#pragma once
// The data server: one I/O loop (accept, read, take packets apart, write) and a worker pool for
// everything that touches a database. The loop runs on one pool thread at a time (the "I/O thread"
// of the comments); after a round it runs one piece of the work it gathered itself, which spares a
// hand-off to a worker, two thread switches, per request. When that piece runs longer than
// kInlineLimit (a statement waiting on a lock, a long SELECT), a watchdog hands the loop to another
// thread, so that no connection waits on it for much longer than that.

#include "server/UXServerOptions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class TXSemaphoreTable;
class TXSerialQueue;
class TXServerConfiguration;
class TXWorkerPool;
struct TXData;
struct TXServerConnection;
struct TXServerOutlet;
struct TXTCPPack;

class TXDataServer {
public:
    explicit TXDataServer(TXServerOptions options);
    ~TXDataServer();
    TXDataServer(const TXDataServer&) = delete;
    TXDataServer& operator=(const TXDataServer&) = delete;

    // Starts opening the configurations, listens and writes the port file. Throws std::runtime_error.
    void Start();
    uint16_t Port() const { return mPort; }
    // Serves until Stop; returns once every session has been closed.
    void Run();
    // Safe from a signal handler and from any thread.
    void Stop();

    // From any thread: queue a packet for a connection (dropped when it has gone).
    void SendTo(uint64_t connKey, std::string service, std::string command, std::string payload);

private:
    static constexpr std::chrono::milliseconds kInlineLimit{2};

    using TXConnPtr = std::unique_ptr<TXServerConnection>;
    using TXClock = std::chrono::steady_clock;

    // The loop as the thread holding it runs it; returns when it moved to another thread or stopped.
    void IoLoop(uint64_t holder);
    void IoRound();
    void CloseAll();
    // False when the loop was handed to another thread while the task ran.
    bool RunInline(uint64_t holder, std::function<void()>& task);
    void WatchInline();

    void Post(std::function<void()> fn);
    void Wake();
    void RunPosted();
    void AcceptAll();
    bool ReadFrom(TXServerConnection& c);
    void Flush(TXServerConnection& c);
    void FlushLocked(TXServerOutlet& o);
    void Send(TXServerConnection& c, std::string_view service, std::string_view command, std::string payload);
    // On the I/O thread: sent behind whatever workers have posted for sending and not yet sent.
    void SendAfterPosted(TXServerConnection& c, std::string service, std::string command,
                         std::string payload);
    // From a worker: the packet goes out at once on the calling thread when nothing is waiting before it.
    void SendDirect(TXServerOutlet& o, std::string_view service, std::string_view command,
                    std::string payload);
    void AppendLocked(TXServerOutlet& o, std::string_view service, std::string_view command,
                      std::string payload);
    void CloseConnection(uint64_t key, const std::string& reason);
    void CheckTimers();
    int NextTimeoutMs() const;
    uint16_t NewConnectionId();

    void Dispatch(TXServerConnection& c, TXTCPPack& p);
    void HandleAuth(TXServerConnection& c, const TXTCPPack& p);
    void HandleCfg(TXServerConnection& c, const TXTCPPack& p);
    void HandleSess(TXServerConnection& c, const TXTCPPack& p);
    // STATUS: this server's connections and sessions, the configuration's servers and semaphores.
    void HandleAdmin(TXServerConnection& c, const TXTCPPack& p);
    // UPGRADEBEGIN, UPGRADEEND and SETVERSION (the configuration is known and logged in).
    void HandleUpgrade(TXServerConnection& c, const TXTCPPack& p, TXData& d, const std::string& cfgName,
                       const std::shared_ptr<TXServerConfiguration>& cfg);
    bool HoldsExclusive(const TXServerConnection& c, const TXServerConfiguration& cfg) const;
    // The upgrade lock among the servers of one database: a semaphore of the connection, under a
    // lower-case name that no client's (upper-cased) semaphore can take.
    static constexpr const char* kUpgradeLock = "upgrade lock";
    static uint64_t ConnectionOwner(uint64_t key) { return key | (uint64_t(1) << 63); }
    void GrantHead(const std::shared_ptr<TXServerConfiguration>& cfg, const std::string& canon);
    void LeftLockQueue(const std::shared_ptr<TXServerConfiguration>& cfg, uint64_t key,
                       const std::shared_ptr<TXSerialQueue>& control);
    void DropHolders(const std::set<uint64_t>& owners);

    std::shared_ptr<TXServerConfiguration> FindCfg(std::string_view name) const;
    // True when the connection passed CHECK for it; otherwise answers MUSTBELOGGED.
    bool RequireLogin(TXServerConnection& c, std::string_view cfgName);
    void StartOpen(const std::shared_ptr<TXServerConfiguration>& cfg);
    void LeaveLockQueues(TXServerConnection& c);
    void SendErr(TXServerConnection& c, std::string_view code, std::string payload);

    TXServerOptions mOptions;
    std::unique_ptr<TXWorkerPool> mPool;
    std::unique_ptr<TXSemaphoreTable> mSemaphores;
    std::string mServerId;
    std::map<std::string, std::shared_ptr<TXServerConfiguration>> mConfigs; // by upper-cased name
    // Per lock-queue entry: the name the waiting connection used, echoed in LOCKEXCLUSIVE.
    std::map<std::pair<std::string, uint64_t>, std::string> mLockNames;

    int mListenFd = -1;
    int mEpollFd = -1;
    int mWakeFd = -1;
    uint16_t mPort = 0;
    std::atomic<bool> mStopping{false};

    std::map<uint64_t, TXConnPtr> mConnections; // by key
    std::map<int, uint64_t> mByFd;
    uint64_t mNextKey = 1;
    uint64_t mNextSessionOwner = 1;
    uint16_t mNextId = 0;

    std::mutex mPostedMutex;
    std::vector<std::function<void()>> mPosted;

    // The loop's holder and the piece of work it runs itself, watched by the watchdog thread.
    std::mutex mInlineMutex;
    std::condition_variable mWatchCv; // the watchdog's sleep
    std::condition_variable mEndedCv; // Run waits for the loop to end
    uint64_t mHolder = 1;             // which IoLoop call holds the loop
    bool mInlineRunning = false;
    TXClock::time_point mInlineStart;
    uint64_t mInlineRuns = 0;
    bool mWatchParked = false;
    bool mLoopEnded = false;
    std::exception_ptr mLoopError;
};
