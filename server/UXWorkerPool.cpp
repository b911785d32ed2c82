#include "server/UXWorkerPool.h"

#include "server/UXServerLog.h"

#include <algorithm>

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
    for (size_t i = 0; i < coreThreads && mLive < mMax; ++i)
        StartThreadLocked();
}

TXWorkerPool::~TXWorkerPool() {
    Shutdown();
}

void TXWorkerPool::StartThreadLocked() {
    // An ended thread has let go of the lock for good, so it is joined at once.
    for (const std::thread::id id : mEnded) {
        auto t = std::find_if(mThreads.begin(), mThreads.end(),
                              [id](const std::thread& x) { return x.get_id() == id; });
        if (t != mThreads.end()) {
            t->join();
            mThreads.erase(t);
        }
    }
    mEnded.clear();
    mThreads.emplace_back([this] { WorkerLoop(); });
    ++mLive;
}

void TXWorkerPool::QueueLocked(std::function<void()> task) {
    mTasks.push_back(std::move(task));
    if (mTasks.size() > mIdle && mLive < mMax)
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
        if (mTasks.size() >= mIdle)
            StartThreadLocked(); // before the task is queued: a failure leaves nothing behind
        mTasks.push_front(std::move(task));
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
    std::function<void()> mine;
    size_t queued = 0;
    {
        std::lock_guard lock(mMutex);
        for (size_t i = 1; i < tHeld.tasks.size(); ++i)
            QueueLocked(std::move(tHeld.tasks[i]));
        queued = tHeld.tasks.size() - 1;
        if (mLive < mMax || mIdle > mTasks.size()) {
            mine = std::move(tHeld.tasks.front());
        } else {
            QueueLocked(std::move(tHeld.tasks.front()));
            ++queued;
        }
    }
    tHeld.tasks.clear();
    for (size_t i = 0; i < queued; ++i)
        mWake.notify_one();
    return mine;
}

size_t TXWorkerPool::ThreadCount() const {
    std::lock_guard lock(mMutex);
    return mLive;
}

void TXWorkerPool::WorkerLoop() {
    std::unique_lock lock(mMutex);
    for (;;) {
        ++mIdle;
        mWake.wait(lock, [this] { return !mTasks.empty() || mStopping; });
        --mIdle;
        if (mTasks.empty()) {
            --mLive;
            return; // stopping and nothing left
        }
        auto task = std::move(mTasks.front());
        mTasks.pop_front();
        lock.unlock();
        RunLogged("worker", task);
        lock.lock();
        if (mLive > mMax && mTasks.empty()) {
            --mLive;
            mEnded.push_back(std::this_thread::get_id());
            return;
        }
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
