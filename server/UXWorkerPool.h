#pragma once
// Worker threads for engine calls. The pool grows while every worker is busy, so a call that waits
// on a row lock or a busy database never holds back work queued behind it, up to a maximum; only
// the I/O loop may take a thread beyond it, and such a thread ends once it finds nothing to do.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TXWorkerPool {
public:
    explicit TXWorkerPool(size_t coreThreads = 4, size_t maxThreads = 256);
    ~TXWorkerPool();
    TXWorkerPool(const TXWorkerPool&) = delete;
    TXWorkerPool& operator=(const TXWorkerPool&) = delete;

    void Submit(std::function<void()> task);
    // Ahead of everything queued, and on a thread of its own when none is idle, even beyond the
    // maximum: for the I/O loop, which must never wait for a worker to come free.
    void SubmitFirst(std::function<void()> task);
    // What the calling thread submits from now on is kept back until ReleaseHeld: the I/O loop
    // gathers the work of one round, then runs a piece of it itself instead of waking a worker.
    void HoldSubmits();
    // Queues the work kept back, waking workers for all of it but the first piece, which is returned
    // for the calling thread to run. Empty when nothing was submitted, or when every thread is busy
    // and the pool at its maximum: the loop could then not be given a thread should that piece wait.
    std::function<void()> ReleaseHeld();
    // Runs what is queued (and what it queues in turn), then joins the threads.
    void Shutdown();
    size_t ThreadCount() const; // threads running now

private:
    void QueueLocked(std::function<void()> task);
    void StartThreadLocked();
    void WorkerLoop();

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mTasks;
    std::vector<std::thread> mThreads;
    std::vector<std::thread::id> mEnded; // threads beyond the maximum that ended, not yet joined
    size_t mLive = 0;                    // threads in WorkerLoop
    size_t mIdle = 0;
    size_t mMax;
    bool mStopping = false;
};
