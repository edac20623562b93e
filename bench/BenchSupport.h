#pragma once

#include "ChildProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <unistd.h>
#include <vector>

namespace BenchSupport
{
/** A program started as popen and system start it: in our process group, on
    our standard error, for the floors the uninstaller is measured against. */
inline TestSupport::Launch asTheCLibraryStartsIt (std::vector<std::string> arguments)
{
    TestSupport::Launch launch (std::move (arguments));
    launch.grouping = TestSupport::Grouping::inherited;
    return launch;
}

/** The command through "/bin/sh -c", as popen starts it: what it prints is read. */
inline TestSupport::Outcome runShell (const std::string& command)
{
    return TestSupport::run (asTheCLibraryStartsIt ({ "/bin/sh", "-c", command }));
}

/** The command through "/bin/sh -c" with our standard output, as system starts it; its exit code. */
inline int runShellAndWait (const std::string& command)
{
    return TestSupport::RunningProcess (asTheCLibraryStartsIt ({ "/bin/sh", "-c", command }), STDOUT_FILENO, STDERR_FILENO).wait();
}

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
