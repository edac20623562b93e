#include "BenchSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <unistd.h>

namespace BenchSupport
{
void putStandInsFirstOnPath()
{
    // Inside the sandbox its own copies come first already.
    const juce::String tools (juce::File ("/sandbox/bin").isDirectory() ? "/sandbox/bin" : BENCH_SANDBOX_TOOLS);
    const juce::String path (std::getenv ("PATH"));

    if (! path.startsWith (tools + ":"))
        setenv ("PATH", (tools + ":" + path).toRawUTF8(), 1);
}
} // namespace BenchSupport

int main (int argc, char** argv)
{
    // The uninstall's child processes print to standard output; the results keep
    // it to themselves, and everything else goes to standard error.
    const auto resultsOutput = dup (STDOUT_FILENO);
    dup2 (STDERR_FILENO, STDOUT_FILENO);
    __gnu_cxx::stdio_filebuf<char> results (resultsOutput, std::ios::out);
    auto* const previous = std::cout.rdbuf (&results);

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    {
        // The window's components, fonts and images need JUCE's GUI initialised.
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
    }

    benchmark::Shutdown();
    std::cout.flush();
    std::cout.rdbuf (previous);
    return 0;
}
