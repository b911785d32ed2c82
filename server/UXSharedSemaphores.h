#pragma once
// Semaphores of a PostgreSQL configuration, shared by every data server in front of the database.
// A grant is a row of XDS_SEMAPHORE naming the server and its session. Each server keeps a row of
// XDS_SERVER alive with a heartbeat; a grant is taken over only once its server's heartbeat is older
// than the lease, so a server that dies (kill -9, machine lost) frees its grants within one lease, and
// never while it lives: a server whose heartbeat fails for two thirds of the lease fences itself
// (its holders are dropped) before anyone may take over.
//
// Rows rather than advisory locks: a session-level advisory lock needs a database connection held by
// every session that holds a semaphore, maps names to integers (collisions) and is silently gone when
// that one connection drops (a PostgreSQL restart) while the holder still believes it holds it. Rows
// keep names readable for the administrator and survive a restart of PostgreSQL.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

class TXEngine;
class TXEngineConnection;

struct TXSharedSemaphoreRow {
    std::string name, key, server, holder, acquired;
};

class TXSharedSemaphores {
public:
    // Called on the heartbeat thread with the owners whose grants may no longer be theirs.
    using TXFenced = std::function<void(const std::set<uint64_t>& owners)>;

    TXSharedSemaphores(std::shared_ptr<TXEngine> engine, std::string cfg, std::string serverId,
                       std::chrono::milliseconds lease, TXFenced fenced);
    ~TXSharedSemaphores(); // gives back this server's grants
    TXSharedSemaphores(const TXSharedSemaphores&) = delete;
    TXSharedSemaphores& operator=(const TXSharedSemaphores&) = delete;

    // Creates the tables when missing and registers the server. Throws EXEngineError.
    void Start();
    void SetAddress(const std::string& address);

    // Granted when free, held by this owner already, or held by a server whose lease ran out.
    // Throws EXEngineError when the database cannot be reached.
    bool Acquire(const std::string& name, const std::string& key, uint64_t owner, const std::string& holder);
    void Release(const std::string& name, const std::string& key, uint64_t owner);
    void ReleaseAll(uint64_t owner);
    // A release read from a connection but queued behind its session's work. An acquire of the same
    // semaphore on this server that finds it in use waits for such releases (bounded) and tries
    // again: the in-memory table applies a release when it is read, and clients rely on a semaphore
    // being free once its holder has ended its work.
    void ReleaseQueued(const std::string& name, const std::string& key);
    void ReleaseDone(const std::string& name, const std::string& key);
    // True when such a release ended since `since` (ReleasesDone() before the refused attempt) or
    // ends within the bound: the acquire is worth trying again.
    bool AwaitQueuedReleases(const std::string& name, const std::string& key, uint64_t since,
                             std::chrono::milliseconds bound);
    uint64_t ReleasesDone();
    // The grants of an owner whose session is closing, each counted as a queued release; the caller
    // calls ReleaseDone for each once ReleaseAll has run.
    std::vector<std::pair<std::string, std::string>> QueueReleaseAll(uint64_t owner);
    // Tries again every quarter second on the heartbeat thread until granted (then granted runs
    // there) or CancelWait.
    void WaitFor(const std::string& name, const std::string& key, uint64_t owner, const std::string& holder,
                 std::function<void()> granted);
    void CancelWait(uint64_t owner);

    // Every grant of the configuration held by a live server.
    std::vector<TXSharedSemaphoreRow> List();
    // Live servers: id, address, started.
    std::vector<std::vector<std::string>> Servers();
    const std::string& ServerId() const { return mServerId; }

private:
    struct TXWaiter {
        std::string name, key, holder;
        uint64_t owner = 0;
        std::function<void()> granted;
    };
    void Beat(); // heartbeat thread (and Start, before it runs)
    void BeatOn(TXEngineConnection& c);
    void HeartbeatLoop();
    void Forget(uint64_t owner, const std::string& name, const std::string& key);
    std::set<uint64_t> TakeGranted(); // owners of every grant, forgotten
    void Sweep(TXEngineConnection& c);
    std::string LiveHolder(const std::string& table) const;

    std::shared_ptr<TXEngine> mEngine;
    const std::string mCfg, mServerId;
    const std::chrono::milliseconds mLease;
    TXFenced mFenced;

    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopping = false;
    bool mPoked = false;        // a waiter arrived or the address changed
    bool mAddressDirty = false; // the next round beats at once
    std::string mAddress;
    std::chrono::steady_clock::time_point mLastBeat;
    bool mFencedNow = false;
    std::string mDatabaseSince; // PostgreSQL's start time at the last heartbeat
    std::mutex mGrantMutex;     // mGranted; held by a sweep throughout
    std::map<std::tuple<uint64_t, std::string, std::string>, int> mGranted; // what this server holds
    std::vector<TXWaiter> mWaiters;
    std::mutex mQueuedMutex;
    std::condition_variable mQueuedDone;
    std::map<std::pair<std::string, std::string>, int> mQueuedReleases;
    uint64_t mReleasesDone = 0;
    std::unique_ptr<TXEngineConnection> mBeatConn; // the heartbeat's own
    std::thread mThread;
};
