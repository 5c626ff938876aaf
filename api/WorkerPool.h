#pragma once

#include <JuceHeader.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** Threads for the client's jobs: they start when work arrives, up to a most, and end after a
    while with nothing to do. An idle worker sleeps until work comes, where JUCE 7's pool wakes
    each of its threads twice a second for as long as it lives, so a pool may have as many
    workers as transfers can run at once and cost nothing while none runs.
*/
class WorkerPool
{
public:
    WorkerPool (const juce::String& threadName, int maxWorkers, int idleMsBeforeEnding = 10000);
    /** Drops the jobs not started and waits for the running ones: they must end on their own,
        which the client's exchanges do once cancelled. */
    ~WorkerPool();

    void addJob (std::function<void()> job);
    /** The jobs waiting and running. */
    int getNumJobs() const;
    int getNumWorkers() const;
    /** Drops the jobs not started, then waits at most timeoutMs for the running ones to end;
        true when none runs. */
    bool removeAllJobs (int timeoutMs);

private:
    class Worker;

    /** The next job, or nothing when the worker may end: the pool is ending, or it has been idle
        for the idle time. */
    std::function<void()> nextJob();
    void jobEnded();
    void endIdleWorkers();

    const juce::String name;
    const int maxWorkers, idleMs;

    mutable std::mutex mutex;
    std::condition_variable workArrived, jobFinished;
    std::deque<std::function<void()>> waiting;
    std::vector<std::unique_ptr<Worker>> workers;
    int running = 0, idle = 0;
    bool ending = false;

    JUCE_DECLARE_NON_COPYABLE (WorkerPool)
};
