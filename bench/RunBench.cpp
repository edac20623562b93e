// The whole uninstall, from the press of the button to the finished dialog,
// beside the floor (the same child processes back to back) and beside the plain
// shell script a user would otherwise run. Inside uninstaller-sandbox only.

#include "BenchSupport.h"
#include "DialogDriver.h"
#include "LogTexts.h"
#include "SandboxGuard.h"
#include "SandboxMachine.h"

#include "app/MainContentComponent.h"
#include "dialog/run/PresetChoice.h"

#include <cstdio>
#include <cstdlib>

namespace
{
const char* const standIns = "/sandbox/bin";

/** Runs the uninstaller once, as the benchmark does; an empty result means it went well. */
juce::String uninstallOnce (double* seconds = nullptr, juce::String* logText = nullptr)
{
    DialogDriver window;

    if (! window.isComplete())
        return "the dialog lacks one of its widgets";

    window.choosePresets (PresetChoice::remove, PresetChoice::remove);

    BenchSupport::Stopwatch stopwatch;
    window.press();

    if (seconds != nullptr)
        *seconds = stopwatch.seconds();

    if (logText != nullptr)
        *logText = window.logText();

    if (! window.isFinished() || ! window.logText().contains (LogTexts::allRemoved))
        return "the run did not finish cleanly: " + window.logText();

    return {};
}

/** What the uninstaller does on this machine: how many components it finds, and
    the child processes it starts, as shell command texts in order. */
struct RecordedRun
{
    int components = 0;
    int privilegedLines = 0;
    std::vector<std::string> shellCommands;
    std::vector<bool> outputRead;
    juce::String problem;

    static const RecordedRun& get()
    {
        static const RecordedRun recorded;
        return recorded;
    }

private:
    RecordedRun()
    {
        auto& machine = SandboxMachine::get();
        machine.restore();
        components = SandboxMachine::countPresentComponents();

        // Stand-ins that write down how they were called, then hand over to the real ones.
        const juce::File folder ("/tmp/bench-trace");
        folder.deleteRecursively();
        folder.createDirectory();
        const auto calls = folder.getChildFile ("calls");

        const auto writeTool = [&] (const char* name, const char* record)
        {
            const auto tool = folder.getChildFile (name);
            tool.replaceWithText (juce::String ("#!/bin/sh\n") + record + "\nexec " + standIns + "/" + name + " \"$@\"\n", false, false, "\n");
            tool.setExecutePermission (true);
        };

        const auto callsPath = calls.getFullPathName().quoted ('\'');
        writeTool ("pkgutil", ("case $1 in --pkgs=*) printf 'pkgutil\\t%s\\n' \"$1\" >> " + callsPath + " ;; esac").toRawUTF8());
        writeTool ("osascript", ("printf 'osascript\\t%s\\n' \"$2\" >> " + callsPath).toRawUTF8());

        const juce::String path (std::getenv ("PATH"));
        setenv ("PATH", (folder.getFullPathName() + ":" + path).toRawUTF8(), 1);
        juce::String logText;
        problem = uninstallOnce (nullptr, &logText);
        setenv ("PATH", path.toRawUTF8(), 1);

        // Kept beside the figures, to read what the measured runs did.
        std::fprintf (stderr, "The uninstaller's log on this machine:\n%s\n", logText.replace ("\r\n", "\n").toRawUTF8());

        for (const auto& line : juce::StringArray::fromLines (calls.loadFileAsString()))
        {
            const auto tool = line.upToFirstOccurrenceOf ("\t", false, false);
            const auto argument = line.fromFirstOccurrenceOf ("\t", false, false);

            if (tool == "pkgutil")
            {
                // popen: its output is read.
                shellCommands.push_back (("pkgutil " + argument).toStdString());
                outputRead.push_back (true);
            }
            else if (tool == "osascript")
            {
                // system: the same single-quoted word for the shell, output left alone.
                shellCommands.push_back (("osascript -e '" + argument.replace ("'", "'\\''") + "'").toStdString());
                outputRead.push_back (false);

                for (auto at = argument.indexOf ("sudo "); at >= 0; at = argument.indexOf (at + 1, "sudo "))
                    ++privilegedLines;
            }
        }

        folder.deleteRecursively();
        machine.restore();
    }
};

bool startPrecondition (benchmark::State& state)
{
    if (! TestSupport::insideSandbox())
    {
        state.SkipWithError ("runs only inside uninstaller-sandbox, which it empties");
        return false;
    }

    const auto& recorded = RecordedRun::get();

    if (recorded.problem.isNotEmpty())
    {
        state.SkipWithError (recorded.problem.toRawUTF8());
        return false;
    }

    state.counters["components"] = recorded.components;
    state.counters["children"] = static_cast<double> (recorded.shellCommands.size());
    state.counters["privileged_lines"] = recorded.privilegedLines;
    return true;
}

bool checkUninstalled (benchmark::State& state)
{
    const auto differences = SandboxMachine::get().differencesFromUninstalled();

    if (differences.isEmpty())
        return true;

    state.SkipWithError (differences.joinIntoString ("; ").toRawUTF8());
    return false;
}

void runUninstaller (benchmark::State& state)
{
    if (! startPrecondition (state))
        return;

    for (auto _ : state)
    {
        SandboxMachine::get().restore();
        double seconds = 0.0;
        const auto problem = uninstallOnce (&seconds);
        state.SetIterationTime (seconds);

        if (problem.isNotEmpty())
        {
            state.SkipWithError (problem.toRawUTF8());
            break;
        }

        if (! checkUninstalled (state))
            break;
    }
}

void runFloor (benchmark::State& state)
{
    if (! startPrecondition (state))
        return;

    const auto& recorded = RecordedRun::get();

    for (auto _ : state)
    {
        SandboxMachine::get().restore();
        BenchSupport::Stopwatch stopwatch;

        for (size_t i = 0; i < recorded.shellCommands.size(); ++i)
        {
            if (recorded.outputRead[i])
            {
                benchmark::DoNotOptimize (BenchSupport::runShell (recorded.shellCommands[i]));
            }
            else
            {
                BenchSupport::runShellAndWait (recorded.shellCommands[i]);
            }
        }

        state.SetIterationTime (stopwatch.seconds());

        if (! checkUninstalled (state))
            break;
    }
}

/** lumeno-uninstall's whole run, the process started and waited for. The run
    benchmarks' sandbox has one uid, so the tool runs as root there: it asks
    nobody and hands its lists to /bin/sh, and as root without --user it must
    keep both preset folders, which the check then leaves aside. */
void runTool (benchmark::State& state)
{
    if (! startPrecondition (state))
        return;

    for (auto _ : state)
    {
        SandboxMachine::get().restore();
        BenchSupport::Stopwatch stopwatch;
        const auto result = TestSupport::run (BenchSupport::asTheCLibraryStartsIt ({ BENCH_TOOL, "--old-presets", "keep", "--new-presets", "keep" }));
        state.SetIterationTime (stopwatch.seconds());

        if (result.exitCode != 0 || result.out.find (LogTexts::allRemoved) == std::string::npos)
        {
            state.SkipWithError (("lumeno-uninstall failed: " + result.out + result.err).c_str());
            break;
        }

        juce::StringArray differences;

        for (const auto& difference : SandboxMachine::get().differencesFromUninstalled())
            if (! difference.contains ("/Documents/marl-beck/lumeno") && ! difference.contains ("/Documents/marlbeck/lumeno"))
                differences.add (difference);

        if (! differences.isEmpty())
        {
            state.SkipWithError (differences.joinIntoString ("; ").toRawUTF8());
            break;
        }
    }
}

void runShellScript (benchmark::State& state)
{
    if (! startPrecondition (state))
        return;

    for (auto _ : state)
    {
        SandboxMachine::get().restore();
        BenchSupport::Stopwatch stopwatch;
        const auto result = TestSupport::run (BenchSupport::asTheCLibraryStartsIt ({ "/bin/sh", BENCH_PEER_SCRIPT }));
        state.SetIterationTime (stopwatch.seconds());

        if (result.exitCode != 0)
        {
            state.SkipWithError (("uninstall.sh failed: " + result.out + result.err).c_str());
            break;
        }

        if (! checkUninstalled (state))
            break;
    }
}
} // namespace

BENCHMARK (runUninstaller)->Name ("run/uninstaller")->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Apply (BenchSupport::withSpread);
BENCHMARK (runFloor)->Name ("run/floor")->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Apply (BenchSupport::withSpread);
BENCHMARK (runTool)->Name ("run/lumeno-uninstall")->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Apply (BenchSupport::withSpread);
BENCHMARK (runShellScript)->Name ("run/uninstall.sh")->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Apply (BenchSupport::withSpread);
