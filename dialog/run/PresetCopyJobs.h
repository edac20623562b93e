#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/** Runs the copies of single presets on a few threads while the walk of the
    folders goes on. At most a few jobs wait at a time (each may hold its two
    folders open), so add() waits for room. With no thread of its own (one
    processor) a job runs at once, in add(). */
class PresetCopyJobs final
{
public:
    PresetCopyJobs (unsigned threads, std::size_t waitingAtMost);

    /** Waits for every job added. */
    ~PresetCopyJobs();

    void add (std::function<void()> job);

    /** Returns when every job added so far has run. */
    void waitForAll();

    /** As many threads as help a copy bound by the disk: a few, not one a processor. */
    static unsigned threadsToUse();

private:
    void work();

    const std::size_t waitingAtMost;
    std::mutex lock;
    std::condition_variable jobWaiting, jobDone;
    std::deque<std::function<void()>> waiting;
    std::size_t running = 0;
    bool ending = false;
    std::vector<std::thread> threads;

    PresetCopyJobs (const PresetCopyJobs&) = delete;
    PresetCopyJobs& operator= (const PresetCopyJobs&) = delete;
};
