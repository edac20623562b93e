// The sweep: random installed states, each run through the real uninstall in the

#include "LogTexts.h"
// sandbox and judged from outside, on the sandbox's folder, against what a user
// is promised. Any failure can be replayed from the printed seed.
//
//     stress_sweep --launcher PATH --runner PATH [--tool PATH] [--seed N] [--states N] [--jobs N] [--only INDEX] [--verbose]
//
// --tool: every fifth state runs through lumeno-uninstall --json instead, as the
// sandbox's user (so only with two uids: the launcher started by root); every
// document is parsed, what it says is checked against its log, its exit status
// against both, and the log is judged as the run's.
// --verbose prints every violation as it is seen, not only the first state's.
//
// STRESS_SEED and STRESS_STATES in the environment stand in for --seed and --states.

#include "SweepJudge.h"
#include "SweepToolDocument.h"
#include "SweepTools.h"

#include "CaseInsensitiveSandbox.h"

#include <unistd.h>

#include "ChildProcess.h"
#include "MachineListing.h"
#include "PlainFiles.h"
#include "TemporaryFolder.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
using namespace Sweep;

/** States that once broke a promise, kept by name and run before the random ones. */
struct NamedCase
{
    const char* name;
    State state;
};

std::vector<NamedCase> namedCases()
{
    const auto moving = [] (InstalledState lines)
    {
        State state;
        state.lines = std::move (lines);
        return state;
    };
    const auto choosing = [] (State state, int oldChoice, int newChoice)
    {
        state.oldChoice = oldChoice;
        state.newChoice = newChoice;
        return state;
    };
    const auto failingTool = [] (State state, ReceiptTool tool)
    {
        state.tool = tool;
        return state;
    };
    const auto renaming = [] (State state, const std::string& folder, const std::string& from)
    {
        state.swapped = folder;
        state.renamedFrom = from;
        return state;
    };
    const std::string defaultHome = State().home;

    return {
        { "a preset whose name starts with a tilde is moved into the new preset folder",
          moving ({ file ("~/Documents/marl-beck/lumeno/Presets/~Init.preset", "old preset") }) },
        { "a preset folder whose name starts with a tilde is moved into the new preset folder",
          moving ({ file ("~/Documents/marl-beck/lumeno/Presets/~Bank/Init.preset", "old preset") }) },
        { "a preset named like another user's home folder (~root) is moved into the new preset folder",
          moving ({ file ("~/Documents/marl-beck/lumeno/Presets/~root", "old preset") }) },
        { "an old bank and a link to it beside it both arrive",
          moving ({ file ("~/Documents/marl-beck/lumeno/Presets/Bank A/Init.preset", "old bank preset"),
                    symlink (std::string ("~/Documents/marl-beck/lumeno/Presets/Bank Link"), "Bank A") }) },
        { "an old preset that is a pipe is named as not copied, and the run ends",
          moving ({ file ("~/Documents/marl-beck/lumeno/Presets/Init.preset", "old preset"),
                    fifo ("~/Documents/marl-beck/lumeno/Presets/pipe.preset") }) },
        { "an old preset that leads to /dev/zero is named as not copied, and nothing fills the disk",
          moving ({ file ("~/Documents/marl-beck/lumeno/Presets/Init.preset", "old preset"),
                    symlink (std::string ("~/Documents/marl-beck/lumeno/Presets/zero.preset"), "/dev/zero") }) },
        { "an old bank the user may not read is named as not copied, the rest arrives",
          moving ({ file ("~/Documents/marl-beck/lumeno/Presets/Init.preset", "old preset"),
                    file ("~/Documents/marl-beck/lumeno/Presets/Bank A/Warm Pad.preset", "old bank preset"),
                    access ("~/Documents/marl-beck/lumeno/Presets/Bank A", "user", "0000") }) },
        { "a link from the old presets into the new Presets folder is not followed",
          moving ({ file ("~/Documents/marl-beck/lumeno/Presets/Init.preset", "old preset"),
                    file ("~/Documents/marlbeck/lumeno/Presets/Warm Pad.preset", "new preset"),
                    symlink (std::string ("~/Documents/marl-beck/lumeno/Presets/To New"), defaultHome + "/Documents/marlbeck/lumeno/Presets") }) },
        { "the new maker folder linked to the old one: deleting the new presets loses no old preset",
          choosing (moving ({ file ("~/Documents/marl-beck/lumeno/Presets/Init.preset", "old preset"),
                              symlink (std::string ("~/Documents/marlbeck"), "marl-beck") }),
                    3,
                    2) },
        { "the common files' maker folder leading into the Documents: the new presets stay",
          choosing (moving ({ file ("~/Documents/marlbeck/lumeno/Presets/Init.preset", "new preset"),
                              receipt ("com.marlbeck.lumeno.common"),
                              symlink (std::string ("/opt/Application Support/marlbeck"), defaultHome + "/Documents/marlbeck") }),
                    1,
                    1) },
        { "a new maker folder that leads out of the home is not removed",
          choosing (moving ({ file ("/Library/Application Support/Other/lumeno/Presets/theirs.preset", "another maker's"),
                              symlink (std::string ("~/Documents/marlbeck"), "/Library/Application Support/Other") }),
                    1,
                    2) },
        { "the new Presets folder a link to the old one: deleting the old presets loses none the new version uses",
          choosing (moving ({ file ("~/Documents/marl-beck/lumeno/Presets/Init.preset", "old preset"),
                              file ("~/Documents/marl-beck/lumeno/Presets/Bank A/Warm Pad.preset", "old bank preset"),
                              symlink (std::string ("~/Documents/marlbeck/lumeno/Presets"), defaultHome + "/Documents/marl-beck/lumeno/Presets") }),
                    2,
                    1) },
        { "a new bank a link into the old presets: deleting the old presets keeps it",
          choosing (moving ({ file ("~/Documents/marl-beck/lumeno/Presets/Bank A/Warm Pad.preset", "old bank preset"),
                              file ("~/Documents/marlbeck/lumeno/Presets/Init.preset", "new preset"),
                              symlink (std::string ("~/Documents/marlbeck/lumeno/Presets/Bank A"), defaultHome + "/Documents/marl-beck/lumeno/Presets/Bank A") }),
                    2,
                    1) },
        { "the AU folder renamed onto the VST folder's name during the prompt: root removes neither lumeno.vst",
          renaming (choosing (moving ({ file ("/Library/Audio/Plug-Ins/VST/lumeno.vst/Contents/Info.plist", "bundle info"),
                                        file ("/Library/Audio/Plug-Ins/Components/lumeno.vst/keep.txt", "not the one the scan saw"),
                                        receipt ("com.marlbeck.lumeno.vst"),
                                        access ("/Library/Audio/Plug-Ins", "user", "0755") }),
                              1,
                              1),
                    "/Library/Audio/Plug-Ins/VST",
                    "/Library/Audio/Plug-Ins/Components") },
        { "the old maker folder renamed onto the new one's name during the prompt: deleting the new presets loses no old preset",
          renaming (choosing (moving ({ file ("~/Documents/marl-beck/lumeno/Presets/Init.preset", "old preset"),
                                        file ("~/Documents/marlbeck/lumeno/Presets/Warm Pad.preset", "new preset") }),
                              1,
                              2),
                    "~/Documents/marlbeck",
                    "~/Documents/marl-beck") },
        { "a receipt tool that cannot run: nothing is removed, and the old presets are still copied",
          failingTool (moving ({ file ("~/Documents/marl-beck/lumeno/Presets/Init.preset", "old preset"),
                                 file ("/Library/Audio/Plug-Ins/VST3/lumeno.vst3/Contents/Info.plist", "bundle info"),
                                 receipt ("com.marlbeck.lumeno.vst3") }),
                       ReceiptTool::missing) },
        { "a receipt tool that stops answering after the scan: no receipt is reported removed",
          failingTool (moving ({ file ("/Library/Audio/Plug-Ins/VST3/lumeno.vst3/Contents/Info.plist", "bundle info"),
                                 receipt ("com.marlbeck.lumeno.vst3") }),
                       ReceiptTool::breaksAfterScan) },
        { "Finder's files and a killed run's unfinished copy are no presets; a preset still in iCloud and a different one of a taken name are named",
          moving ({ file ("~/Documents/marl-beck/lumeno/Presets/Init.preset", "the same in both"),
                    file ("~/Documents/marl-beck/lumeno/Presets/Warm Pad.preset", "old preset"),
                    file ("~/Documents/marl-beck/lumeno/Presets/.DS_Store", "Finder's"),
                    file ("~/Documents/marl-beck/lumeno/Presets/._Init.preset", "AppleDouble"),
                    file ("~/Documents/marl-beck/lumeno/Presets/.Lead.preset.icloud", "placeholder"),
                    file ("~/Documents/marlbeck/lumeno/Presets/Init.preset", "the same in both"),
                    file ("~/Documents/marlbeck/lumeno/Presets/Warm Pad.preset", "my newer preset"),
                    file ("~/Documents/marlbeck/lumeno/Presets/.DS_Store", "the new folder's own"),
                    file ("~/Documents/marlbeck/lumeno/Presets/.lumeno-uninstaller-unfinished-1-0", "half a preset") }) },
    };
}

//==============================================================================
struct Options
{
    std::uint64_t seed = 20240601;
    int states = 500;
    int jobs = 0;
    long only = -1;
    bool verbose = false;
    std::string launcher, runner, tool;
    std::shared_ptr<const ReceiptTools> tools;
    bool caseInsensitiveHome = false; ///< the launcher can serve the home case-insensitively here
};

/** A run takes well under a second; one still going after this long has hung (a
    pipe opened for reading blocks forever) and is ended, so that the sweep goes on. */
const char* const hangAfter = "120";

/** No state holds a file near this size; a copy that reads a device without end is stopped here (SIGXFSZ),
    before it fills the disk. */
const char* const largestFile = "--fsize=16777216";

const char* presetOption (int choice) { return choice == 2 ? "delete" : choice == 3 ? "copy"
                                                                                    : "keep"; }

/** The tool's JSON document as the run on its own gives its output: the log
    alone, CR LF line ends, without the line feed the tool adds to a log that
    ends without one. The document must parse and agree with its log, and the
    tool's status with both: 0 without a failure in the log, 3 only for a
    cancelled prompt, never 2. Then it counts as a normal end. */
TestSupport::Outcome asTheRunsOutcome (const State& state, TestSupport::Outcome finished)
{
    const auto document = readToolDocument (finished.out, finished.exitCode);

    if (! document.disagreement.empty())
    {
        finished.err = "lumeno-uninstall --json: " + document.disagreement + "\n" + finished.err;
        finished.exitCode = 98;
        return finished;
    }

    auto log = document.log;

    if (log.size() >= 2 && log.back() == '\n' && log[log.size() - 2] != '\n')
        log.pop_back();

    std::string withCrLf;

    for (const auto c : log)
        withCrLf += c == '\n' ? std::string ("\r\n") : std::string (1, c);

    bool failed = false;

    for (const auto* failure : { LogTexts::errors, LogTexts::presetsNotTransferredBecause, LogTexts::scanFailed })
        failed |= withCrLf.find (failure) != std::string::npos;

    // A preset not transferred is a failure unless nothing of it is lost: its
    // name is taken by a different preset, or it is a link to a folder copied as itself.
    if (const auto account = withCrLf.find (LogTexts::presetsNotTransferred); account != std::string::npos)
    {
        for (auto start = withCrLf.find ("\r\n", account); start != std::string::npos;)
        {
            const auto end = withCrLf.find ("\r\n", start + 2);
            const auto line = withCrLf.substr (start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
            const std::string taken (LogTexts::nameTaken);
            const auto endsWithTaken = line.size() >= taken.size() && line.compare (line.size() - taken.size(), taken.size(), taken) == 0;

            if (line.rfind ("    ", 0) != 0)
                break;

            failed |= line.rfind (std::string ("    ") + LogTexts::presetKept, 0) != 0 && line.rfind (LogTexts::unfinishedRemoved, 0) != 0 && line.rfind (LogTexts::andMore, 0) != 0
                      && ! endsWithTaken && line.find (LogTexts::sameFolderAs) == std::string::npos;
            start = end;
        }
    }

    const auto status = finished.exitCode;
    const bool agrees = (status == 0 && ! failed) || (status == 1 && failed) || (status == 3 && ! state.allow && failed);

    if (! agrees)
    {
        finished.err = "lumeno-uninstall gave exit status " + std::to_string (status) + (failed ? " for a log with a failure" : " for a log without one") + "\n" + finished.err;
        finished.exitCode = status == 0 ? 99 : status;
    }
    else
    {
        finished.exitCode = 0;
    }

    finished.out = withCrLf;
    return finished;
}

Verdict runState (const Options& options, const State& state)
{
    Verdict verdict;
    TestSupport::TemporaryFolder folder ("sweep");
    const auto root = folder / "machine";
    TestSupport::writeFile (folder / "layout.tsv", state.layoutFile());
    TestSupport::writeFile (folder / "readonly.tsv", state.readonlyFile());

    std::vector<std::string> common { options.launcher, "--root", root, "--home", state.home };

    // Laid out through the mount too, so that the listing before is what the run meets.
    if (state.caseInsensitiveHome && options.caseInsensitiveHome)
        common.insert (common.end(), { "--case-insensitive", "home" });

    auto layout = common;
    layout.insert (layout.end(), { "--state", folder / "layout.tsv", "--", "true" });
    const auto laidOut = TestSupport::run ({ layout, {}, {} });

    if (laidOut.exitCode != 0)
    {
        verdict.usable = false;
        verdict.problem = laidOut.err;
        return verdict;
    }

    const auto before = TestSupport::listTree (root);
    auto uninstall = common;

    // A swap by the user's side only means something with root apart from the user.
    auto ran = state;
    const bool swapping = ! ran.swapped.empty() && geteuid() == 0;

    if (! swapping)
    {
        ran.swapped.clear();
        ran.renamedFrom.clear();
    }

    if (const auto tools = options.tools->folderFor (state.tool, swapping); ! tools.empty())
        uninstall.insert (uninstall.end(), { "--tools", tools });

    uninstall.insert (uninstall.end(), { "--state", folder / "readonly.tsv", "--prompt", state.allow ? "allow" : "cancel", "--bind-ro", parentOf (options.runner) });

    if (state.throughTool)
        uninstall.insert (uninstall.end(), { "--bind-ro", parentOf (options.tool) });

    uninstall.push_back ("--");

    if (swapping)
        uninstall.insert (uninstall.end(), { "env", "SWEEP_SWAP=" + expandHome (ran.swapped, ran.home), "SWEEP_RENAME_FROM=" + (ran.renamedFrom.empty() ? std::string() : expandHome (ran.renamedFrom, ran.home)) });

    uninstall.insert (uninstall.end(), { "prlimit", largestFile, "--", "timeout", "--kill-after=10", hangAfter });

    if (state.throughTool)
        uninstall.insert (uninstall.end(), { options.tool, "--json", "--old-presets", presetOption (state.oldChoice), "--new-presets", presetOption (state.newChoice) });
    else
        uninstall.insert (uninstall.end(), { options.runner, std::to_string (state.oldChoice), std::to_string (state.newChoice) });

    auto finished = TestSupport::run ({ uninstall, {}, {} });

    if (state.throughTool && finished.exitCode != 124 && finished.exitCode != 128 + SIGKILL && ! (finished.exitCode == 2 && finished.err.rfind ("uninstaller-sandbox:", 0) == 0))
        finished = asTheRunsOutcome (state, std::move (finished));

    // The launcher's own refusal (a read-only line whose folder was dropped) is no outcome of the run.
    if (finished.exitCode == 2 && finished.err.rfind ("uninstaller-sandbox:", 0) == 0)
    {
        verdict.usable = false;
        verdict.problem = finished.err;
        return verdict;
    }

    // A copy that ran away leaves a tree deeper than any state lays out, and too deep to list.
    constexpr int deepestLaidOut = 40;

    if (const auto depth = depthOf (root, deepestLaidOut + 1); depth > deepestLaidOut)
    {
        verdict.checked = 1;
        verdict.violations.emplace_back ("the run makes no folder deeper than any it was given", "more than " + std::to_string (deepestLaidOut) + " folders deep below the sandbox's root");
        return verdict;
    }

    const auto after = TestSupport::listTree (root);

    if (finished.exitCode == 124 || finished.exitCode == 128 + SIGKILL)
    {
        verdict.checked = 1;
        verdict.violations.emplace_back ("the run ends", "still running after " + std::string (hangAfter) + " s, ended");
        return verdict;
    }

    // No prompt, no swap: the run asks root only when there is something to do,
    // and the user's side may not be allowed to move the folder.
    if (swapping)
    {
        const Stress::SandboxPaths paths (ran.home);
        const auto swappedAt = paths.toRelative (expandHome (ran.swapped, ran.home));
        const auto link = swappedAt.has_value() ? after.find (*swappedAt) : after.end();

        if (! ran.renamedFrom.empty())
        {
            // Renamed: the folder stands aside, and its sibling's name is free.
            const auto from = paths.toRelative (expandHome (ran.renamedFrom, ran.home));

            if (! swappedAt.has_value() || ! from.has_value() || after.count (*swappedAt + "-aside") == 0 || after.count (*from) > 0)
            {
                ran.swapped.clear();
                ran.renamedFrom.clear();
            }
        }
        else if (link == after.end() || link->second.type != 'l' || link->second.data != swappedIn)
        {
            ran.swapped.clear();
        }
    }

    judge (ran, before, after, finished, verdict);
    return verdict;
}

/** Drops lines while the state still breaks the same promise. */

bool parse (int argc, char* argv[], Options& options)
{
    if (const auto* seed = std::getenv ("STRESS_SEED"))
        options.seed = std::strtoull (seed, nullptr, 10);

    if (const auto* states = std::getenv ("STRESS_STATES"))
        options.states = std::atoi (states);

    for (int i = 1; i < argc; i += 2)
    {
        const std::string name (argv[i]);

        if (name == "--verbose")
        {
            options.verbose = true;
            --i;
            continue;
        }

        if (i + 1 == argc)
            return false;

        const std::string value (argv[i + 1]);

        if (name == "--seed")
            options.seed = std::strtoull (value.c_str(), nullptr, 10);
        else if (name == "--states")
            options.states = std::atoi (value.c_str());
        else if (name == "--jobs")
            options.jobs = std::atoi (value.c_str());
        else if (name == "--only")
            options.only = std::atol (value.c_str());
        else if (name == "--launcher")
            options.launcher = value;
        else if (name == "--runner")
            options.runner = value;
        else if (name == "--tool")
            options.tool = value;
        else
            return false;
    }

    return ! options.launcher.empty() && ! options.runner.empty() && options.states > 0;
}
} // namespace

int main (int argc, char* argv[])
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::cerr << "usage: stress_sweep --launcher PATH --runner PATH [--tool PATH] [--seed N] [--states N] [--jobs N] [--only INDEX] [--verbose]\n";
        return 2;
    }

    // Each state mostly waits on its child processes, so twice the cores keeps them busy.
    if (options.jobs <= 0)
        options.jobs = std::clamp (2 * Stress::usableCores(), 4, 16);

    // The launcher's build keeps its stand-ins beside it.
    options.tools = std::make_shared<const ReceiptTools> (parentOf (options.launcher) + "/sandbox-tools");

    // The tool tells a user from root by its uid; a sandbox of one uid has root alone.
    const bool throughTool = ! options.tool.empty() && geteuid() == 0;

    if (! options.tool.empty() && ! throughTool)
        std::cout << "no state runs through lumeno-uninstall: it runs as a user apart from root only when the launcher is started by root" << std::endl;

    std::cout << "sweep seed: " << options.seed << " (replay with STRESS_SEED=" << options.seed << ")" << std::endl;

    if (const auto why = TestSupport::whyNoCaseInsensitiveSandbox (options.launcher); why.empty())
        options.caseInsensitiveHome = true;
    else
        std::cout << "sweep: the states drawn for a case-insensitive home run on this machine's own disk: " << why << std::endl;

    if (geteuid() != 0)
        std::cout << "sweep: not started by root, so the sandbox has one uid: owners and modes do not shut the run out" << std::endl;

    const long first = options.only >= 0 ? options.only : 0;
    const long last = options.only >= 0 ? options.only + 1 : options.states;
    std::atomic<long> nextIndex { first };
    std::atomic<std::uint64_t> checked { 0 }, violations { 0 };
    std::atomic<long> statesRun { 0 }, unusable { 0 };
    std::mutex lock;
    long firstFailing = -1;
    std::string firstInvariant;
    std::map<std::string, std::pair<long, long>> tally; ///< invariant -> violations, first state

    bool namedCasesHold = true;

    if (options.only < 0)
    {
        for (const auto& named : namedCases())
        {
            const auto verdict = runState (options, named.state);
            ++statesRun;
            checked += verdict.checked;
            violations += verdict.violations.size();

            if (verdict.usable && verdict.violations.empty())
                continue;

            namedCasesHold = false;
            std::cout << "named case broken: " << named.name << "\n"
                      << named.state.describe();

            if (! verdict.usable)
                std::cout << "  could not be laid out: " << verdict.problem << "\n";

            for (const auto& [invariant, seen] : verdict.violations)
                std::cout << "  broken: " << invariant << "\n    " << seen << "\n";
        }
    }

    const auto work = [&]
    {
        for (long index; (index = nextIndex++) < last;)
        {
            auto state = makeState (stateSeed (options.seed, index));
            state.throughTool = throughTool && index % 5 == 2;
            Verdict verdict;

            try
            {
                verdict = runState (options, state);
            }
            catch (const std::exception& error)
            {
                verdict.usable = false;
                verdict.problem = error.what();
            }

            ++statesRun;
            checked += verdict.checked;
            violations += verdict.violations.size();
            const std::lock_guard<std::mutex> guard (lock);

            if (! verdict.usable)
            {
                ++unusable;
                std::cout << "state " << index << " could not be laid out: " << verdict.problem << std::endl;
                continue;
            }

            for (const auto& [invariant, seen] : verdict.violations)
            {
                if (options.verbose)
                    std::cout << "state " << index << ": " << invariant << "\n    " << seen << std::endl;

                auto& [count, firstState] = tally[invariant];

                if (count++ == 0 || index < firstState)
                    firstState = index;
            }

            if (! verdict.violations.empty() && (firstFailing < 0 || index < firstFailing))
            {
                firstFailing = index;
                firstInvariant = verdict.violations.front().first;
            }
        }
    };

    std::vector<std::thread> workers;

    for (int i = 0; i < options.jobs; ++i)
        workers.emplace_back (work);

    for (auto& worker : workers)
        worker.join();

    if (firstFailing >= 0)
    {
        for (const auto& [invariant, counts] : tally)
            std::cout << "violated: " << invariant << " (" << counts.first << " times, first in state " << counts.second << ")" << std::endl;

        const auto state = makeState (stateSeed (options.seed, firstFailing));
        const auto smallest = minimise (state, firstInvariant, [&] (const State& candidate)
                                        { return runState (options, candidate); });
        const auto verdict = runState (options, smallest);

        std::cout << "\nfirst failing state: " << firstFailing << " (replay with --seed " << options.seed << " --only " << firstFailing << "), minimised to:\n"
                  << smallest.describe();

        for (const auto& [invariant, seen] : verdict.violations)
            std::cout << "  broken: " << invariant << "\n    " << seen << "\n";

        TestSupport::writeFile ("sweep-failing-state.tsv", smallest.layoutFile() + smallest.readonlyFile());
        std::cout << "  (the minimised state file is sweep-failing-state.tsv in the working folder)\n";
    }

    // What the random states held, so that a feature that never comes up shows.
    std::map<std::string, long> features;

    for (long index = first; index < last; ++index)
        for (const auto& feature : makeState (stateSeed (options.seed, index)).features)
            ++features[feature];

    std::cout << "sweep features:";

    for (const auto& [feature, count] : features)
        std::cout << " " << feature << " (" << count << ")" << (&feature == &features.rbegin()->first ? "" : ",");

    std::cout << std::endl;

    std::cout << "sweep: " << statesRun << " states, " << checked << " invariants checked, " << violations << " violations, "
              << unusable << " states not laid out, seed " << options.seed << std::endl;

    return namedCasesHold && firstFailing < 0 && unusable == 0 ? 0 : 1;
}
