/*
 * Keeps an in-memory map from (configuration, semaphore, key) to the owner that holds it, and
 * every operation runs under one mutex so any thread may call it. Acquire inserts or confirms an
 * entry, Release and ReleaseAll erase only the caller's entries, and List reads back one
 * configuration's entries.
 */
#include "server/UXSemaphoreTable.h"

bool TXSemaphoreTable::Acquire(const std::string& cfg, const std::string& name, const std::string& key,
                               uint64_t owner) {
    std::lock_guard lock(mMutex);
    // try_emplace leaves an existing entry untouched, so another owner gets false while the holder
    // is granted again without a count; one Release frees it however often it was acquired.
    auto [it, inserted] = mHeld.try_emplace({cfg, name, key}, owner);
    return inserted || it->second == owner;
}

bool TXSemaphoreTable::Release(const std::string& cfg, const std::string& name, const std::string& key,
                               uint64_t owner) {
    std::lock_guard lock(mMutex);
    auto it = mHeld.find({cfg, name, key});
    if (it == mHeld.end() || it->second != owner)
        return false;
    mHeld.erase(it);
    return true;
}

void TXSemaphoreTable::ReleaseAll(uint64_t owner) {
    std::lock_guard lock(mMutex);
    // erase returns the following iterator, so the walk stays valid while entries are removed.
    for (auto it = mHeld.begin(); it != mHeld.end();)
        it = it->second == owner ? mHeld.erase(it) : std::next(it);
}

size_t TXSemaphoreTable::Count() const {
    std::lock_guard lock(mMutex);
    return mHeld.size();
}

std::vector<std::tuple<std::string, std::string, uint64_t>>
TXSemaphoreTable::List(const std::string& cfg) const {
    std::lock_guard lock(mMutex);
    std::vector<std::tuple<std::string, std::string, uint64_t>> out;
    // Scans every entry; the results come out ordered by semaphore, then key, because the map is
    // ordered by the whole tuple.
    for (const auto& [k, owner] : mHeld)
        if (std::get<0>(k) == cfg)
            out.emplace_back(std::get<1>(k), std::get<2>(k), owner);
    return out;
}
