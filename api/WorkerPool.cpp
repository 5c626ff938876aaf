/*
 * Runs queued jobs in order of arrival on threads started on demand. addJob queues a job, then
 * wakes an idle worker or starts a new one; a worker loops through nextJob, the job itself and
 * jobEnded until nextJob hands back nothing. One mutex guards the queue, the workers and the
 * counts, and it is released while a job runs.
 */
#include "api/WorkerPool.h"

#include <chrono>

class WorkerPool::Worker : public juce::Thread
{
public:
    Worker (WorkerPool& ownerToUse, const juce::String& nameOfThread)
        : juce::Thread (nameOfThread)
        , owner (ownerToUse)
    {
    }

    // Waits without limit. The loop in run ends only on an empty nextJob, not on the thread's exit
    // signal.
    ~Worker() override { stopThread (-1); }

    void run() override
    {
        while (auto job = owner.nextJob())
        {
            job();
            job = nullptr; // what it holds goes before the pool hears that it ended
            owner.jobEnded();
        }

        finished = true;
    }

    std::atomic<bool> finished { false };

private:
    WorkerPool& owner;
};

WorkerPool::WorkerPool (const juce::String& threadName, int maxWorkersToUse, int idleMsBeforeEnding)
    : name (threadName)
    , maxWorkers (juce::jmax (1, maxWorkersToUse))
    , idleMs (idleMsBeforeEnding)
{
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard<std::mutex> hold (mutex);
        ending = true;
        waiting.clear();
    }

    // The mutex is free again here: workers need it in nextJob and jobEnded, so joining them with
    // it held would deadlock.
    workArrived.notify_all();

    // Each worker ends once its job has; destroying it waits for that.
    workers.clear();
}

void WorkerPool::addJob (std::function<void()> job)
{
    std::unique_ptr<Worker> started;
    {
        const std::lock_guard<std::mutex> hold (mutex);

        if (ending)
            return;

        waiting.push_back (std::move (job));
        endIdleWorkers();

        // A woken worker counts as idle until it has the mutex. With one idle, a first job gives 1
        // >= 1 and wakes it; a second right after gives 1 >= 2, so another worker starts if the
        // limit allows.
        if (idle >= (int) waiting.size() || (int) workers.size() >= maxWorkers)
        {
            workArrived.notify_one();
            return;
        }

        workers.push_back (std::make_unique<Worker> (*this, name));
        workers.back()->startThread();
    }
}

// Call with the mutex held.
void WorkerPool::endIdleWorkers()
{
    // Workers that ended after their idle time: their threads are over, so this never waits.
    workers.erase (std::remove_if (workers.begin(), workers.end(), [] (const auto& w) { return w->finished.load(); }),
                   workers.end());
}

std::function<void()> WorkerPool::nextJob()
{
    std::unique_lock<std::mutex> hold (mutex);
    ++idle;
    const auto found =
        workArrived.wait_for (hold, std::chrono::milliseconds (idleMs), [this] { return ending || ! waiting.empty(); });
    --idle;

    if (ending || ! found)
        return {};

    auto job = std::move (waiting.front());
    waiting.pop_front();
    // Counted under the lock that took the job off the queue, so getNumJobs never misses it in
    // between.
    ++running;
    return job;
}

void WorkerPool::jobEnded()
{
    {
        const std::lock_guard<std::mutex> hold (mutex);
        --running;
    }

    jobFinished.notify_all();
}

int WorkerPool::getNumJobs() const
{
    const std::lock_guard<std::mutex> hold (mutex);
    return (int) waiting.size() + running;
}

int WorkerPool::getNumWorkers() const
{
    const std::lock_guard<std::mutex> hold (mutex);
    return (int) std::count_if (workers.begin(), workers.end(), [] (const auto& w) { return ! w->finished.load(); });
}

// Later jobs are still accepted. Called from a job of this pool, it would time out, since that job
// counts as running.
bool WorkerPool::removeAllJobs (int timeoutMs)
{
    std::unique_lock<std::mutex> hold (mutex);
    waiting.clear();
    return jobFinished.wait_for (hold, std::chrono::milliseconds (timeoutMs), [this] { return running == 0; });
}
