#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace BenchSupport
{
/** Every figure is read as median, min and max of the repetitions. */
inline void withSpread (benchmark::internal::Benchmark* bench)
{
    bench->ComputeStatistics ("min", [] (const std::vector<double>& v)
                              { return *std::min_element (v.begin(), v.end()); })
        ->ComputeStatistics ("max", [] (const std::vector<double>& v)
                             { return *std::max_element (v.begin(), v.end()); });
}

/** One timed stretch of wall time; child processes make CPU time meaningless. */
class Stopwatch
{
public:
    Stopwatch()
        : started (std::chrono::steady_clock::now())
    {
    }

    double seconds() const
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    }

private:
    std::chrono::steady_clock::time_point started;
};

/** Makes the sandbox's stand-ins the first on PATH, also outside the sandbox. */
void putStandInsFirstOnPath();
} // namespace BenchSupport
