// The worker pool's limits, as the I/O loop relies on them: it must always get a thread, and the
// threads it takes beyond the maximum must not stay.

#include "server/UXWorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Polls done every millisecond until it holds or ms milliseconds pass; returns false on timeout so
// the caller's ASSERT or EXPECT reports the failure instead of the test hanging.
bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Keeps n of the pool's threads busy until Release.
struct TBusy {
    std::atomic<int> running{0};
    std::atomic<bool> released{false};
    // Each submitted task counts itself in running and then spins until Release, so once the
    // assertion sees all n running, n pool threads are known to be busy; a failing ASSERT here
    // only returns from Occupy, not from the test.
    void Occupy(TXWorkerPool& pool, int n) {
        for (int i = 0; i < n; ++i)
            pool.Submit([this] {
                ++running;
                while (!released)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        ASSERT_TRUE(WaitUntil([&] { return running == n; }));
    }
    void Release() { released = true; }
};

} // namespace

TEST(WorkerPool, TheLoopGetsAThreadBeyondTheMaximumWhichEndsAfterwards) {
    // Both threads of this pool are held by TBusy, so the SubmitFirst work can only run on a
    // thread beyond the second; the count falling back to 2 shows that extra thread ends after its
    // work.
    TXWorkerPool pool(1, 2);
    TBusy busy;
    busy.Occupy(pool, 2);
    std::atomic<bool> ran{false};
    pool.SubmitFirst([&] { ran = true; });
    EXPECT_TRUE(WaitUntil([&] { return ran.load(); })) << "waited for a busy worker";
    EXPECT_TRUE(WaitUntil([&] { return pool.ThreadCount() == 2; }));
    busy.Release();
    pool.Shutdown();
    EXPECT_EQ(pool.ThreadCount(), 0u);
}

TEST(WorkerPool, HeldWorkIsRunByItsHolderOnlyWhileAThreadCouldStillBeHad) {
    TXWorkerPool pool(1, 3);
    std::atomic<int> done{0};
    const auto work = [&] { ++done; };

    pool.HoldSubmits();
    pool.Submit(work);
    pool.Submit(work);
    EXPECT_EQ(done, 0) << "held back until released";
    // The holder gets one held piece of work to run itself, and the other is handed to the
    // workers, which is why done reaches 2 only after the call to mine.
    auto mine = pool.ReleaseHeld();
    ASSERT_TRUE(mine);
    mine();
    EXPECT_TRUE(WaitUntil([&] { return done == 2; })) << "the rest goes to the workers";

    // With all three threads busy at the maximum, the held work must stay with the pool and
    // ReleaseHeld returns nothing; it runs once Release frees a worker, bringing done to 3.
    TBusy busy;
    busy.Occupy(pool, 3);
    pool.HoldSubmits();
    pool.Submit(work);
    EXPECT_FALSE(pool.ReleaseHeld()) << "every thread busy at the maximum: nothing is run by the holder";
    busy.Release();
    EXPECT_TRUE(WaitUntil([&] { return done == 3; }));
    EXPECT_FALSE(pool.ReleaseHeld()) << "nothing held";
}
