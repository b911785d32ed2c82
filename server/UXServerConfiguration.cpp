/*
 * Holds one configuration's open state, engine, shared semaphores and cached stored version behind
 * one mutex. BeginOpen moves Closed or Failed to Opening so that only one caller goes on to
 * OpenNow. OpenNow opens the engine without holding the lock, then publishes Open or Failed, and
 * Engine and Shared hand out their pointers only while the state is Open. The version cache is
 * guarded by a generation counter that every store begin, store end and Close increments, so a
 * reader's offer or a store's result is kept only when nothing changed in between.
 */
#include "server/UXServerConfiguration.h"

#include "server/UXServerLog.h"
#include "server/UXSharedSemaphores.h"
#include "server/engines/UXEngine.h"

TXServerConfiguration::~TXServerConfiguration() = default;

TXServerConfiguration::TXState TXServerConfiguration::State(std::string* error) const {
    std::lock_guard lock(mMutex);
    if (error)
        *error = mError;
    return mState;
}

bool TXServerConfiguration::BeginOpen() {
    std::lock_guard lock(mMutex);
    // An open already in progress or done; the caller must not start another OpenNow.
    if (mState == TXState::Opening || mState == TXState::Open)
        return false;
    mState = TXState::Opening;
    return true;
}

void TXServerConfiguration::OpenNow() {
    std::shared_ptr<TXEngine> engine;
    std::shared_ptr<TXSharedSemaphores> shared;
    std::string error;
    // The slow open runs with no lock held, so State, Engine and the others keep answering
    // meanwhile.
    try {
        engine = TXEngine::Open(mDef.engine, mDef.location);
        engine->SetLog([name = mDef.name](const std::string& line) {
            ServerLog("configuration " + name + ": " + line);
        });
        // Only a PostgreSQL engine gets shared semaphores; other engines leave mShared null.
        if (engine->EngineName() == "postgres") {
            shared = std::make_shared<TXSharedSemaphores>(engine, mDef.name, mTier.serverId, mTier.lease,
                                                          mTier.fenced);
            std::string address;
            {
                // Copied under the lock because SetAddress may change it from another thread while
                // the open runs.
                std::lock_guard lock(mMutex);
                address = mAddress;
            }
            shared->SetAddress(address);
            shared->Start();
        }
    } catch (const std::exception& e) {
        error = e.what();
        // Without this, an exception with empty text thrown after the engine opened would look
        // like success.
        if (error.empty())
            error = "cannot open the database";
    }
    std::lock_guard lock(mMutex);
    // An engine that opened but whose shared semaphores failed to start still ends Failed, and
    // that engine is dropped with the local.
    if (engine && error.empty()) {
        mEngine = std::move(engine);
        mShared = std::move(shared);
        mState = TXState::Open;
        mError.clear();
        ServerLog("configuration " + mDef.name + ": " + mDef.engine + " database open");
    } else {
        mState = TXState::Failed;
        mError = error;
        ServerLog("configuration " + mDef.name + ": cannot open the " + mDef.engine + " database: " + error);
    }
}

std::shared_ptr<TXEngine> TXServerConfiguration::Engine() const {
    std::lock_guard lock(mMutex);
    return mState == TXState::Open ? mEngine : nullptr;
}

std::shared_ptr<TXSharedSemaphores> TXServerConfiguration::Shared() const {
    std::lock_guard lock(mMutex);
    return mState == TXState::Open ? mShared : nullptr;
}

void TXServerConfiguration::SetAddress(const std::string& address) {
    std::shared_ptr<TXSharedSemaphores> shared;
    {
        std::lock_guard lock(mMutex);
        mAddress = address;
        shared = mShared;
    }
    if (shared)
        shared->SetAddress(address);
}

void TXServerConfiguration::Close() {
    // Locals are destroyed in reverse order, so the lock is released before shared is destroyed.
    std::shared_ptr<TXSharedSemaphores> shared; // gives its grants back outside the lock
    std::lock_guard lock(mMutex);
    shared = std::move(mShared);
    mEngine.reset();
    mState = TXState::Closed;
    // Bumping the generation makes every stamp taken before the close stale, so a late
    // OfferVersion cannot refill the cache.
    mVersionKnown = false;
    ++mVersionGen;
}

bool TXServerConfiguration::CachedVersion(TXVersion& v) const {
    std::lock_guard lock(mMutex);
    if (mState != TXState::Open || !mVersionKnown)
        return false;
    v = mVersion;
    return true;
}

uint64_t TXServerConfiguration::BeginVersionStore() {
    std::lock_guard lock(mMutex);
    // The count of running stores lets EndVersionStore and OfferVersion detect overlaps; clearing
    // mVersionKnown makes CachedVersion miss until the cache is settled again.
    ++mVersionStores;
    mVersionKnown = false;
    return ++mVersionGen;
}

void TXServerConfiguration::EndVersionStore(uint64_t token, const TXVersion* stored) {
    std::lock_guard lock(mMutex);
    --mVersionStores;
    // Another store that began meanwhile may have committed before this one: trust neither.
    mVersionKnown = stored && mVersionStores == 0 && mVersionGen == token;
    // Example: store A begins (generation 1, token 1), then store B begins (generation 2). A ends
    // with one store left and generation 2 ≠ 1, so nothing is cached, and the generation becomes
    // 3. B ends with no stores left, but 3 ≠ 2, so again nothing is cached.
    if (mVersionKnown)
        mVersion = *stored;
    // Stamps taken while the store ran are now stale.
    ++mVersionGen;
}

uint64_t TXServerConfiguration::VersionStamp() const {
    std::lock_guard lock(mMutex);
    return mVersionGen;
}

void TXServerConfiguration::OfferVersion(uint64_t stamp, const TXVersion& v) {
    std::lock_guard lock(mMutex);
    // A stamp taken before any store began or ended, or a store still running, means the value
    // read may be old, so it is dropped.
    if (mVersionGen != stamp || mVersionStores != 0)
        return;
    mVersionKnown = true;
    mVersion = v;
}
