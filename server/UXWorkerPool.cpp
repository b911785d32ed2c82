#include "server/UXWorkerPool.h"

#include "server/UXServerLog.h"

namespace {

// The work a thread keeps back between HoldSubmits and ReleaseHeld, and the pool it is for.
struct TXHeld {
    const TXWorkerPool* pool = nullptr;
    std::vector<std::function<void()>> tasks;
};
thread_local TXHeld tHeld;

} // namespace

TXWorkerPool::TXWorkerPool(size_t coreThreads, size_t maxThreads) : mMax(maxThreads < 1 ? 1 : maxThreads) {
    std::lock_guard lock(mMutex);
    for (size_t i = 0; i < coreThreads && mThreads.size() < mMax; ++i)
        StartThreadLocked();
}

TXWorkerPool::~TXWorkerPool() {
    Shutdown();
}

void TXWorkerPool::StartThreadLocked() {
    mThreads.emplace_back([this] { WorkerLoop(); });
}

void TXWorkerPool::QueueLocked(std::function<void()> task) {
    mTasks.push_back(std::move(task));
    if (mTasks.size() > mIdle && mThreads.size() < mMax)
        StartThreadLocked();
}

void TXWorkerPool::Submit(std::function<void()> task) {
    if (tHeld.pool == this) {
        tHeld.tasks.push_back(std::move(task));
        return;
    }
    {
        std::lock_guard lock(mMutex);
        QueueLocked(std::move(task));
    }
    // Outside the lock: the woken worker does not wait for it at once.
    mWake.notify_one();
}

void TXWorkerPool::SubmitFirst(std::function<void()> task) {
    {
        std::lock_guard lock(mMutex);
        mTasks.push_front(std::move(task));
        if (mIdle == 0)
            StartThreadLocked();
    }
    mWake.notify_one();
}

void TXWorkerPool::HoldSubmits() {
    tHeld.pool = this;
}

std::function<void()> TXWorkerPool::ReleaseHeld() {
    tHeld.pool = nullptr;
    if (tHeld.tasks.empty())
        return {};
    std::function<void()> mine = std::move(tHeld.tasks.front());
    const size_t others = tHeld.tasks.size() - 1;
    if (others > 0) {
        std::lock_guard lock(mMutex);
        for (size_t i = 1; i < tHeld.tasks.size(); ++i)
            QueueLocked(std::move(tHeld.tasks[i]));
    }
    tHeld.tasks.clear();
    for (size_t i = 0; i < others; ++i)
        mWake.notify_one();
    return mine;
}

size_t TXWorkerPool::ThreadCount() const {
    std::lock_guard lock(mMutex);
    return mThreads.size();
}

void TXWorkerPool::WorkerLoop() {
    std::unique_lock lock(mMutex);
    for (;;) {
        ++mIdle;
        mWake.wait(lock, [this] { return !mTasks.empty() || mStopping; });
        --mIdle;
        if (mTasks.empty())
            return; // stopping and nothing left
        auto task = std::move(mTasks.front());
        mTasks.pop_front();
        lock.unlock();
        RunLogged("worker", task);
        lock.lock();
    }
}

void TXWorkerPool::Shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
        mWake.notify_all();
    }
    // Threads may still be added by tasks submitted while draining; join until none remain.
    for (;;) {
        {
            std::lock_guard lock(mMutex);
            threads.swap(mThreads);
        }
        if (threads.empty())
            break;
        for (auto& t : threads)
            if (t.joinable())
                t.join();
        threads.clear();
    }
}
