#include "api/WorkerPool.h"
#include "SuiteLabels.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}
} // namespace

TARN_THREADED_SUITE (WorkerPool);

// Transfers run side by side up to the pool's most, not in waves of a fixed few; the rest wait
// their turn, and the workers end once there has been nothing to do for the idle time.
TEST (WorkerPool, RunsJobsSideBySideUpToItsMostThenLetsItsWorkersGo)
{
    WorkerPool pool ("test worker", 10, 100);
    juce::WaitableEvent release { true };
    std::atomic<int> started { 0 }, finished { 0 };

    for (int i = 0; i < 12; ++i)
        pool.addJob (
            [&]
            {
                ++started;
                release.wait (10000);
                ++finished;
            });

    ASSERT_TRUE (waitUntil ([&] { return started == 10; }));
    juce::Thread::sleep (50);
    EXPECT_EQ (started, 10); // two wait for a worker
    EXPECT_EQ (pool.getNumJobs(), 12);
    EXPECT_EQ (pool.getNumWorkers(), 10);

    release.signal();
    ASSERT_TRUE (waitUntil ([&] { return finished == 12; }));
    EXPECT_TRUE (waitUntil ([&] { return pool.getNumJobs() == 0; }));
    EXPECT_TRUE (waitUntil ([&] { return pool.getNumWorkers() == 0; }));

    // Work coming after the workers went starts new ones.
    std::atomic<bool> ran { false };
    pool.addJob ([&] { ran = true; });
    EXPECT_TRUE (waitUntil ([&] { return ran.load(); }));
}

// Jobs not started are dropped, the running one is waited for, and a pool that goes waits for
// its running jobs before it is gone.
TEST (WorkerPool, DropsWhatHasNotStartedAndWaitsForWhatRuns)
{
    std::atomic<int> ran { 0 };
    juce::WaitableEvent release, running;
    {
        WorkerPool pool ("test worker", 1);
        pool.addJob (
            [&]
            {
                running.signal();
                release.wait (10000);
                ++ran;
            });

        for (int i = 0; i < 5; ++i)
            pool.addJob ([&] { ++ran; });

        ASSERT_TRUE (running.wait (10000));
        EXPECT_FALSE (pool.removeAllJobs (50));
        EXPECT_EQ (pool.getNumJobs(), 1);

        pool.addJob ([&] { ++ran; });
        release.signal();
        EXPECT_TRUE (pool.removeAllJobs (10000));
        EXPECT_EQ (pool.getNumJobs(), 0);
        EXPECT_GE (ran, 1);
        EXPECT_LE (ran, 2); // the job added last may have started before the second removal

        running.reset();
        pool.addJob (
            [&]
            {
                running.signal();
                juce::Thread::sleep (100);
                ran = 100;
            });
        ASSERT_TRUE (running.wait (10000));
    }

    EXPECT_EQ (ran, 100);
}
