#include "dialog/run/PresetCopyJobs.h"

#include <algorithm>
#include <system_error>

PresetCopyJobs::PresetCopyJobs (unsigned threadCount, std::size_t waitingAtMostCount)
    : waitingAtMost (std::max<std::size_t> (waitingAtMostCount, 1))
{
    // Where the system gives fewer threads, the ones it gave do the work, or add() does.
    try
    {
        for (unsigned i = 0; threadCount > 1 && i < threadCount; ++i)
            threads.emplace_back ([this]
                                  { work(); });
    }
    catch (const std::system_error&)
    {
    }
}

PresetCopyJobs::~PresetCopyJobs()
{
    waitForAll();

    {
        const std::lock_guard<std::mutex> guard (lock);
        ending = true;
    }

    jobWaiting.notify_all();

    for (auto& thread : threads)
        thread.join();
}

unsigned PresetCopyJobs::threadsToUse()
{
    return std::clamp (std::thread::hardware_concurrency(), 1u, 4u);
}

void PresetCopyJobs::add (std::function<void()> job)
{
    if (threads.empty())
        return job();

    std::unique_lock<std::mutex> guard (lock);
    jobDone.wait (guard, [this]
                  { return waiting.size() < waitingAtMost; });
    waiting.push_back (std::move (job));
    guard.unlock();
    jobWaiting.notify_one();
}

void PresetCopyJobs::waitForAll()
{
    std::unique_lock<std::mutex> guard (lock);
    jobDone.wait (guard, [this]
                  { return waiting.empty() && running == 0; });
}

void PresetCopyJobs::work()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        jobWaiting.wait (guard, [this]
                         { return ending || ! waiting.empty(); });

        if (waiting.empty())
            return;

        auto job = std::move (waiting.front());
        waiting.pop_front();
        ++running;
        guard.unlock();
        jobDone.notify_all(); // room for one more
        job();
        guard.lock();
        --running;
        jobDone.notify_all();
    }
}
