/*
 * Keeps this server's shared semaphore grants as rows of two PostgreSQL tables and maintains them
 * from one heartbeat thread. Start creates the tables, beats once on the caller's thread and then
 * launches HeartbeatLoop, which beats every sixth of the lease, retries queued waiters and fences
 * itself when beats stop. Acquire, Release and ReleaseAll work on pooled connections and mirror
 * each grant in mGranted, the registry that Sweep and TakeGranted read. mMutex guards heartbeat
 * state and waiters, mGrantMutex the registry, and mQueuedMutex the releases still queued behind
 * sessions.
 */
#include "server/UXSharedSemaphores.h"

#include "server/UXServerLog.h"
#include "server/engines/UXEngine.h"

#include <utility>

namespace {

// Named bind parameters for the statements below, so names, keys and holders reach SQL as
// parameters and never as statement text.
TXEngineParam P(std::string name, std::string value) {
    return TXEngineParam{std::move(name), TXVariant::FromString(std::move(value)), false};
}
// The unsigned owner id is cast to int64, so an id above INT64_MAX is stored as a negative BIGINT;
// Sweep formats ids with the same cast, so its NOT IN list still matches the stored values.
TXEngineParam P(std::string name, uint64_t value) {
    return TXEngineParam{std::move(name), TXVariant::FromInt64(static_cast<int64_t>(value)), false};
}

// A pooled connection given back at every end.
class TXLease {
public:
    // The destructor runs both on normal exit and when Execute throws, so the pooled connection
    // goes back either way.
    explicit TXLease(TXEngine& e) : mEngine(e), mConn(e.Acquire()) {}
    ~TXLease() { mEngine.Release(std::move(mConn)); }
    TXEngineConnection* operator->() { return mConn.get(); }

private:
    TXEngine& mEngine;
    std::unique_ptr<TXEngineConnection> mConn;
};

} // namespace

TXSharedSemaphores::TXSharedSemaphores(std::shared_ptr<TXEngine> engine, std::string cfg,
                                       std::string serverId, std::chrono::milliseconds lease, TXFenced fenced)
    : mEngine(std::move(engine)), mCfg(std::move(cfg)), mServerId(std::move(serverId)), mLease(lease),
      mFenced(std::move(fenced)) {}

// Stopping is signalled under mMutex and the thread is joined before the rows are deleted, so no
// later beat can write this server's XDS_SERVER row again. A failure is only logged, because a
// destructor must not throw.
TXSharedSemaphores::~TXSharedSemaphores() {
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
    try {
        TXLease c(*mEngine);
        c->Execute("DELETE FROM XDS_SEMAPHORE WHERE SERVER_ID = :s", {P("s", mServerId)});
        c->Execute("DELETE FROM XDS_SERVER WHERE SERVER_ID = :s", {P("s", mServerId)});
    } catch (const std::exception& e) {
        ServerLog("configuration " + mCfg + ": cannot give back the semaphores: " + e.what() +
                  " (they come free within the lease)");
    }
}

// The condition under which a grant's server is alive, for a table alias.
std::string TXSharedSemaphores::LiveHolder(const std::string& table) const {
    // Example: with a 30000 ms lease and alias M, the test asks for a XDS_SERVER row with M's
    // SERVER_ID and a SEEN within the last 30000 ms. Only the digits of the lease count enter the
    // SQL text.
    return "EXISTS (SELECT 1 FROM XDS_SERVER S WHERE S.SERVER_ID = " + table +
           ".SERVER_ID AND S.SEEN > now() - INTERVAL '" + std::to_string(mLease.count()) + " milliseconds')";
}

// All table creation runs in one transaction under a transaction-level advisory lock, which Commit
// releases. The first Beat then runs on the caller's thread, so a failure of either throws to the
// caller before the heartbeat thread exists.
void TXSharedSemaphores::Start() {
    {
        TXLease c(*mEngine);
        c->Begin();
        // Servers starting together would collide in the catalog otherwise.
        c->Execute("SELECT pg_advisory_xact_lock(5821074)", {});
        // Unlogged: a grant costs no WAL flush. A crash of PostgreSQL empties them; the heartbeat sees
        // the restart and drops this server's holders, as it does when the lease may have run out.
        c->Execute(
            "CREATE UNLOGGED TABLE IF NOT EXISTS XDS_SERVER (SERVER_ID VARCHAR(40) NOT NULL PRIMARY KEY, "
            "ADDRESS VARCHAR(200) NOT NULL, STARTED TIMESTAMP(0) NOT NULL, SEEN TIMESTAMPTZ NOT NULL)",
            {});
        c->Execute("CREATE UNLOGGED TABLE IF NOT EXISTS XDS_SEMAPHORE (CFG_NAME VARCHAR(128) NOT NULL, "
                   "SEMAPHORE_NAME VARCHAR(128) NOT NULL, SEMAPHORE_KEY VARCHAR(512) NOT NULL, "
                   "SERVER_ID VARCHAR(40) NOT NULL, OWNER_ID BIGINT NOT NULL, HOLDER VARCHAR(200), "
                   "ACQUIRED TIMESTAMP(0) NOT NULL, "
                   "CONSTRAINT XPKXDS_SEMAPHORE PRIMARY KEY (CFG_NAME, SEMAPHORE_NAME, SEMAPHORE_KEY))",
                   {});
        c->Commit();
    }
    Beat();
    mThread = std::thread([this] { HeartbeatLoop(); });
}

// mPoked is set along with mAddressDirty so that the loop wakes at once and beats out of turn,
// publishing the new address without waiting a full period.
void TXSharedSemaphores::SetAddress(const std::string& address) {
    {
        std::lock_guard lock(mMutex);
        mAddress = address;
        mAddressDirty = mPoked = true;
    }
    mWake.notify_all();
}

// On a connection of its own: with every pooled one in a client's transaction the heartbeat still
// beats. A failed beat drops it; the next one connects again.
void TXSharedSemaphores::Beat() {
    // After Start, only the heartbeat thread touches mBeatConn. The rethrow lets Start fail and
    // lets HeartbeatLoop log the failure.
    if (!mBeatConn)
        mBeatConn = mEngine->OpenOwn();
    try {
        BeatOn(*mBeatConn);
    } catch (...) {
        mBeatConn.reset();
        throw;
    }
}

void TXSharedSemaphores::BeatOn(TXEngineConnection& conn) {
    // The address is copied under mMutex so that no lock is held during the database round trips.
    std::string address;
    {
        std::lock_guard lock(mMutex);
        address = mAddress;
    }
    TXEngineConnection* c = &conn;
    // PostgreSQL's start time is read on every beat and compared with the previous beat's value
    // below to detect a restart; an empty result gives an empty string.
    auto started = c->Execute("SELECT CAST(pg_postmaster_start_time() AS VARCHAR(40))", {});
    const std::string since = started.rows.empty() ? std::string() : started.rows[0][0].AsString();
    auto r = c->Execute("UPDATE XDS_SERVER SET SEEN = now(), ADDRESS = :a WHERE SERVER_ID = :s",
                        {P("a", address), P("s", mServerId)});
    // No row updated means the row is gone, for example on first start, after a restart emptied
    // the unlogged table, or after deletion once it went a day unseen. The INSERT then recreates
    // it.
    if (r.affected == 0)
        c->Execute("INSERT INTO XDS_SERVER (SERVER_ID, ADDRESS, STARTED, SEEN) "
                   "VALUES (:s, :a, LOCALTIMESTAMP(0), now())",
                   {P("a", address), P("s", mServerId)});
    // Grants of dead servers go, so that the administrator sees only what is really held.
    c->Execute("DELETE FROM XDS_SEMAPHORE M WHERE NOT " + LiveHolder("M"), {});
    // Rows of dead servers stay up to a day, but LiveHolder and Servers already ignore them once
    // SEEN is older than the lease.
    c->Execute("DELETE FROM XDS_SERVER WHERE SEEN < now() - INTERVAL '1 day'", {});
    std::set<uint64_t> lost;
    std::string why;
    {
        std::lock_guard lock(mMutex);
        const auto now = std::chrono::steady_clock::now();
        // A restart of PostgreSQL emptied the unlogged grants; a beat this late (the process was
        // frozen, say) may come after another server took them over.
        if (!mDatabaseSince.empty() && since != mDatabaseSince)
            why = "PostgreSQL restarted";
        else if (now - mLastBeat >= mLease * 2 / 3)
            why = "the heartbeat came late";
        mLastBeat = now;
        // A successful beat clears mFencedNow, so HeartbeatLoop can fence again after a later gap.
        mFencedNow = false;
        mDatabaseSince = since;
    }
    // TakeGranted empties the registry before Sweep runs, so Sweep then deletes every row of this
    // server in the configuration. mFenced is called only afterwards, with no lock held.
    if (!why.empty())
        lost = TakeGranted();
    Sweep(*c);
    if (!lost.empty()) {
        ServerLog("configuration " + mCfg + ": " + why + ": dropping " + std::to_string(lost.size()) +
                  " semaphore holder(s)");
        mFenced(lost);
    }
}

void TXSharedSemaphores::HeartbeatLoop() {
    using namespace std::chrono;
    // Example: a 30000 ms lease beats every 5000 ms and fences at 20000 ms. A 120 ms lease gives
    // 20 ms, which is raised to 50 ms. While waiters exist, the loop also wakes at least every 250
    // ms to retry them.
    const auto every = std::max(mLease / 6, milliseconds(50));
    const auto fence = mLease * 2 / 3;
    auto nextBeat = steady_clock::now() + every;
    std::unique_lock lock(mMutex);
    while (!mStopping) {
        const auto wake =
            mWaiters.empty() ? nextBeat : std::min(nextBeat, steady_clock::now() + milliseconds(250));
        // The predicate catches a poke made before the wait began; a timeout returns with mPoked
        // unchanged.
        mWake.wait_until(lock, wake, [&] { return mStopping || mPoked; });
        mPoked = false;
        if (mStopping)
            break;
        // Waiters are copied and the lock dropped, so the database round trips of Acquire never
        // block WaitFor, CancelWait or SetAddress.
        std::vector<TXWaiter> waiters = mWaiters;
        const bool addressDirty = std::exchange(mAddressDirty, false);
        lock.unlock();
        if (steady_clock::now() >= nextBeat || addressDirty) {
            nextBeat = steady_clock::now() + every;
            try {
                Beat();
            } catch (const std::exception& e) {
                ServerLog("configuration " + mCfg + ": semaphore heartbeat failed: " + e.what());
            }
        }
        // A waiter whose Acquire throws or is refused stays listed and is tried again on a later
        // round.
        for (auto& w : waiters) {
            bool granted = false;
            try {
                granted = Acquire(w.name, w.key, w.owner, w.holder);
            } catch (const std::exception&) {
            }
            if (!granted)
                continue;
            // The waiter is looked up again under the lock because CancelWait may have removed it
            // during Acquire. Only a waiter still listed is reported, through granted on this
            // thread; otherwise the grant is given back.
            bool still = false;
            {
                std::lock_guard g(mMutex);
                for (auto it = mWaiters.begin(); it != mWaiters.end(); ++it)
                    if (it->owner == w.owner && it->name == w.name && it->key == w.key) {
                        mWaiters.erase(it);
                        still = true;
                        break;
                    }
            }
            if (still) {
                w.granted();
                continue;
            }
            try {
                Release(w.name, w.key, w.owner); // cancelled meanwhile
            } catch (const std::exception&) {
                // the next heartbeat's sweep takes it
            }
        }
        lock.lock();
        // Past two thirds of the lease without a heartbeat another server may soon take these over.
        if (!mFencedNow && steady_clock::now() - mLastBeat >= fence) {
            mFencedNow = true;
            lock.unlock();
            const std::set<uint64_t> owners = TakeGranted();
            if (owners.empty()) {
                lock.lock();
                continue;
            }
            ServerLog("configuration " + mCfg + ": no heartbeat for " +
                      std::to_string(duration_cast<milliseconds>(fence).count()) + " ms: dropping " +
                      std::to_string(owners.size()) + " semaphore holder(s)");
            mFenced(owners);
            lock.lock();
        }
    }
}

bool TXSharedSemaphores::Acquire(const std::string& name, const std::string& key, uint64_t owner,
                                 const std::string& holder) {
    {
        std::lock_guard lock(mMutex);
        // This uses the same two-thirds bound as the fence, so no grant is made that a fence would
        // drop at once.
        if (std::chrono::steady_clock::now() - mLastBeat >= mLease * 2 / 3)
            return false; // this server's own lease may be running out: grant nothing
    }
    // The upsert takes the row when the semaphore is free, when this server and owner already hold
    // it (HOLDER and ACQUIRED are refreshed), or when its server is no longer live. Otherwise the
    // WHERE blocks the update, no row is returned and the result is false.
    bool added = false; // listed before the INSERT, so that no sweep takes the new row for a stale one
    {
        std::lock_guard lock(mGrantMutex);
        added = mGranted.try_emplace({owner, name, key}, 1).second;
    }
    TXLease c(*mEngine);
    auto r = c->Execute(
        "INSERT INTO XDS_SEMAPHORE (CFG_NAME, SEMAPHORE_NAME, SEMAPHORE_KEY, SERVER_ID, OWNER_ID, HOLDER, "
        "ACQUIRED) VALUES (:c, :n, :k, :s, :o, :h, LOCALTIMESTAMP(0)) "
        "ON CONFLICT (CFG_NAME, SEMAPHORE_NAME, SEMAPHORE_KEY) DO UPDATE SET SERVER_ID = EXCLUDED.SERVER_ID, "
        "OWNER_ID = EXCLUDED.OWNER_ID, HOLDER = EXCLUDED.HOLDER, ACQUIRED = EXCLUDED.ACQUIRED "
        "WHERE XDS_SEMAPHORE.SERVER_ID = EXCLUDED.SERVER_ID AND XDS_SEMAPHORE.OWNER_ID = EXCLUDED.OWNER_ID "
        "OR NOT " +
            LiveHolder("XDS_SEMAPHORE") + " RETURNING OWNER_ID",
        {P("c", mCfg), P("n", name), P("k", key), P("s", mServerId), P("o", owner), P("h", holder)});
    // On refusal, only an entry this call added is removed; an entry from an earlier grant to the
    // same owner stays.
    if (r.rows.empty() && added) {
        std::lock_guard lock(mGrantMutex);
        mGranted.erase({owner, name, key});
    }
    return !r.rows.empty();
}

void TXSharedSemaphores::Forget(uint64_t owner, const std::string& name, const std::string& key) {
    std::lock_guard lock(mGrantMutex);
    mGranted.erase({owner, name, key});
}

// Owners are gathered into a set, so an owner with several grants is reported once.
std::set<uint64_t> TXSharedSemaphores::TakeGranted() {
    std::lock_guard lock(mGrantMutex);
    std::set<uint64_t> owners;
    for (auto& [k, n] : mGranted)
        owners.insert(std::get<0>(k));
    mGranted.clear();
    return owners;
}

// This server's grants that no session of it holds any more: released while the database did not
// answer, or dropped by a fence. The registry is held throughout, so a grant being acquired (listed
// before its INSERT) is never taken for one of them.
void TXSharedSemaphores::Sweep(TXEngineConnection& c) {
    // Example: a registry holding owners 7 and 9 gives "AND OWNER_ID NOT IN (7, 9)". An empty
    // registry drops the filter and deletes every row of this server in the configuration.
    std::lock_guard lock(mGrantMutex);
    std::string held;
    std::set<uint64_t> owners;
    for (auto& [k, n] : mGranted)
        owners.insert(std::get<0>(k));
    for (uint64_t o : owners)
        held += (held.empty() ? "" : ", ") + std::to_string(static_cast<int64_t>(o));
    c.Execute("DELETE FROM XDS_SEMAPHORE WHERE CFG_NAME = :c AND SERVER_ID = :s" +
                  (held.empty() ? std::string() : " AND OWNER_ID NOT IN (" + held + ")"),
              {P("c", mCfg), P("s", mServerId)});
}

void TXSharedSemaphores::ReleaseQueued(const std::string& name, const std::string& key) {
    std::lock_guard lock(mQueuedMutex);
    // Counts are kept per name and key, so two releases queued for one semaphore need two
    // ReleaseDone calls before the entry leaves the map.
    ++mQueuedReleases[{name, key}];
}

void TXSharedSemaphores::ReleaseDone(const std::string& name, const std::string& key) {
    {
        std::lock_guard lock(mQueuedMutex);
        // The total counts releases of every semaphore; AwaitQueuedReleases compares it with a
        // snapshot. A ReleaseDone with no matching queued entry changes only the total.
        ++mReleasesDone;
        auto it = mQueuedReleases.find({name, key});
        if (it != mQueuedReleases.end() && --it->second <= 0)
            mQueuedReleases.erase(it);
    }
    // Every waiter wakes and rechecks its own name and key.
    mQueuedDone.notify_all();
}

std::vector<std::pair<std::string, std::string>> TXSharedSemaphores::QueueReleaseAll(uint64_t owner) {
    // The grants are copied under mGrantMutex and counted afterwards under mQueuedMutex, so the
    // two locks are never held together.
    std::vector<std::pair<std::string, std::string>> held;
    {
        std::lock_guard lock(mGrantMutex);
        for (const auto& [k, n] : mGranted)
            if (std::get<0>(k) == owner)
                held.emplace_back(std::get<1>(k), std::get<2>(k));
    }
    for (const auto& [name, key] : held)
        ReleaseQueued(name, key);
    return held;
}

uint64_t TXSharedSemaphores::ReleasesDone() {
    std::lock_guard lock(mQueuedMutex);
    return mReleasesDone;
}

bool TXSharedSemaphores::AwaitQueuedReleases(const std::string& name, const std::string& key, uint64_t since,
                                             std::chrono::milliseconds bound) {
    std::unique_lock lock(mQueuedMutex);
    // With none queued, any release finished since the snapshot, for any semaphore, makes a retry
    // worthwhile. Otherwise the call waits up to bound for this name and key to leave the map.
    if (!mQueuedReleases.count({name, key}))
        return mReleasesDone != since; // one may have ended while the refused INSERT ran
    return mQueuedDone.wait_for(lock, bound, [&] { return !mQueuedReleases.count({name, key}); });
}

void TXSharedSemaphores::Release(const std::string& name, const std::string& key, uint64_t owner) {
    // The registry entry goes first, so if the DELETE throws, the row is no longer listed and the
    // next Sweep removes it. The DELETE names this server and owner, so it never removes a grant
    // taken over elsewhere.
    Forget(owner, name, key);
    TXLease c(*mEngine);
    c->Execute("DELETE FROM XDS_SEMAPHORE WHERE CFG_NAME = :c AND SEMAPHORE_NAME = :n AND SEMAPHORE_KEY = :k "
               "AND SERVER_ID = :s AND OWNER_ID = :o",
               {P("c", mCfg), P("n", name), P("k", key), P("s", mServerId), P("o", owner)});
}

// Every registry entry of the owner is erased before one DELETE removes all of the owner's rows in
// the configuration.
void TXSharedSemaphores::ReleaseAll(uint64_t owner) {
    {
        std::lock_guard lock(mGrantMutex);
        bool any = false;
        for (auto it = mGranted.begin(); it != mGranted.end();)
            if (std::get<0>(it->first) == owner) {
                it = mGranted.erase(it);
                any = true;
            } else {
                ++it;
            }
        if (!any)
            return; // nothing was granted to it here: spare the round trip
    }
    TXLease c(*mEngine);
    c->Execute("DELETE FROM XDS_SEMAPHORE WHERE CFG_NAME = :c AND SERVER_ID = :s AND OWNER_ID = :o",
               {P("c", mCfg), P("s", mServerId), P("o", owner)});
}

// This only queues the waiter; the first try happens on the heartbeat thread, which mPoked wakes
// at once.
void TXSharedSemaphores::WaitFor(const std::string& name, const std::string& key, uint64_t owner,
                                 const std::string& holder, std::function<void()> granted) {
    {
        std::lock_guard lock(mMutex);
        mWaiters.push_back({name, key, holder, owner, std::move(granted)});
        mPoked = true;
    }
    mWake.notify_all();
}

// This removes every waiter of the owner. A grant already under way for one of them is given back
// by the loop when it finds the waiter gone.
void TXSharedSemaphores::CancelWait(uint64_t owner) {
    std::lock_guard lock(mMutex);
    std::erase_if(mWaiters, [&](const TXWaiter& w) { return w.owner == owner; });
}

// The join with LiveHolder hides grants of servers whose lease ran out, even before a beat deletes
// them. Rows come ordered by name, then key.
std::vector<TXSharedSemaphoreRow> TXSharedSemaphores::List() {
    TXLease c(*mEngine);
    auto r = c->Execute("SELECT M.SEMAPHORE_NAME, M.SEMAPHORE_KEY, S.ADDRESS, M.HOLDER, "
                        "CAST(M.ACQUIRED AS VARCHAR(19)) FROM XDS_SEMAPHORE M JOIN XDS_SERVER S ON "
                        "S.SERVER_ID = M.SERVER_ID WHERE M.CFG_NAME = :c AND " +
                            LiveHolder("M") + " ORDER BY 1, 2",
                        {P("c", mCfg)});
    std::vector<TXSharedSemaphoreRow> out;
    for (auto& row : r.rows)
        out.push_back(
            {row[0].AsString(), row[1].AsString(), row[2].AsString(), row[3].AsString(), row[4].AsString()});
    return out;
}

// Only servers seen within the lease are listed, ordered by address.
std::vector<std::vector<std::string>> TXSharedSemaphores::Servers() {
    TXLease c(*mEngine);
    auto r =
        c->Execute("SELECT SERVER_ID, ADDRESS, CAST(STARTED AS VARCHAR(19)) FROM XDS_SERVER WHERE SEEN > "
                   "now() - INTERVAL '" +
                       std::to_string(mLease.count()) + " milliseconds' ORDER BY ADDRESS",
                   {});
    std::vector<std::vector<std::string>> out;
    for (auto& row : r.rows)
        out.push_back({row[0].AsString(), row[1].AsString(), row[2].AsString()});
    return out;
}
