// Bad input at the edges of the uninstall run: a receipt tool gone wrong, a
// privileged runner that cannot start, a home folder at the path length limit,
// and no Documents folder. Each runs the real run in the sandbox; the log has
// to say what happened, and the run must never crash.

#include "ChildProcess.h"
#include "InstalledState.h"
#include "LogBuilder.h"
#include "PlainFiles.h"
#include "StressSupport.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>

namespace
{
const std::string crlf = runLog.lineEnd;
const std::string transferred = runLog.presetsTransferred();

/** One run of the real uninstall in a throw-away sandbox. */
struct SandboxRun
{
    InstalledState state;
    std::string home = "/Users/tester";
    std::string tools; ///< empty: the build's own stand-ins
    std::string mode = "system";
    std::string prepare; ///< shell text run inside the sandbox just before the uninstall
    int oldChoice = 1;
    int newChoice = 1;

    struct Outcome
    {
        TestSupport::Outcome run;
        TestSupport::Listing before, after;
        std::string root;
    };

    Outcome start (const TestSupport::TemporaryFolder& folder) const
    {
        Outcome outcome;
        outcome.root = folder / "machine";
        std::string lines, readOnlyLines;

        for (const auto& line : state)
        {
            lines += line.text() + "\n";

            // A read-only mount lasts one launch, so the uninstall's launch needs it too.
            if (line.kind == StateLine::Kind::readOnly)
                readOnlyLines += line.text() + "\n";
        }

        TestSupport::writeFile (folder / "state.tsv", lines);
        TestSupport::writeFile (folder / "readonly.tsv", readOnlyLines);

        const std::vector<std::string> common { STRESS_LAUNCHER, "--root", outcome.root, "--home", home };
        auto layout = common;
        layout.insert (layout.end(), { "--state", folder / "state.tsv", "--", "true" });
        const auto laidOut = TestSupport::run ({ layout, {}, {} });

        if (laidOut.exitCode != 0)
            throw std::runtime_error ("the state was not laid out: " + laidOut.err);

        outcome.before = TestSupport::listTree (outcome.root);

        auto uninstall = common;

        if (! tools.empty())
            uninstall.insert (uninstall.end(), { "--tools", tools });

        if (! readOnlyLines.empty())
            uninstall.insert (uninstall.end(), { "--state", folder / "readonly.tsv" });

        const std::string runner = STRESS_RUNNER;
        uninstall.insert (uninstall.end(), { "--bind-ro", Stress::parentOf (runner), "--", "/bin/sh", "-c", (prepare.empty() ? "" : prepare + " && ") + "exec \"$0\" \"$@\"", runner, std::to_string (oldChoice), std::to_string (newChoice), mode });
        outcome.run = TestSupport::run ({ uninstall, {}, {} });
        outcome.after = TestSupport::listTree (outcome.root);
        return outcome;
    }
};

//==============================================================================
// A receipt tool gone wrong. It answers from the real receipts folder (so that
// a forgotten receipt is really gone), wrapped in whatever the case prints.
struct ReceiptToolCase
{
    const char* name;
    std::string before; ///< printed ahead of the real answer
    bool answers; ///< whether the real answer is printed at all
    std::string after; ///< printed behind it
    std::string ending; ///< how the tool ends: an exit status or "kill"
    bool forgets = true; ///< whether --forget works
    bool present = true; ///< false: no receipt tool on the PATH at all
    bool seen; ///< whether the run should take the receipt as registered
    std::string failure = {}; ///< why the scan has no answer to trust; then nothing is removed
    int oldChoice = 1; ///< 3: old presets lie there and are to be copied, which a scan without an answer still does
};

void PrintTo (const ReceiptToolCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string garbage()
{
    std::string bytes;

    // Every byte but the line feed, invalid UTF-8 among them, and a truncated sequence last.
    for (int b = 1; b < 256; ++b)
        if (b != '\n')
            bytes += static_cast<char> (b);

    return bytes + "\xff\xfe\xc3";
}

std::string otherReceipts (std::size_t bytes)
{
    std::string text;

    for (int i = 0; text.size() < bytes; ++i)
        text += "com.example.other.package" + std::to_string (i) + "\n";

    return text;
}

const std::size_t megabytes = 4 << 20;

std::vector<ReceiptToolCase> receiptToolCases()
{
    return {
        { "GarbageAndAFailingStatus", garbage(), false, "", "3", true, true, false },
        { "AStrayByteThenACutSequenceLast", "\x8a\xc3", false, "", "1", true, true, false },
        { "GarbageLinesAroundTheAnswer", garbage() + "\n", true, garbage(), "3", true, true, true },
        { "BrokenUtf8JustBeforeTheAnswer", "\xe2\x82\n\xf0\x9f\n\xff", true, "\xc3", "0", true, true, false },
        { "BrokenUtf8LineBeforeTheAnswer", "\xe2\x82\n\xf0\x9f\xff\n", true, "", "0", true, true, true },
        { "NearlyAMebibyteOfOtherReceiptsFirst", otherReceipts ((1 << 20) - 1000), true, "", "0", true, true, true },
        { "MegabytesOfOtherReceiptsFirst", otherReceipts (megabytes), true, otherReceipts (1000), "0", true, true, false, "the receipt tool printed more than 1 MiB" },
        { "OneMegabytesLongLine", std::string (megabytes, 'x'), false, "", "1", true, true, false, "the receipt tool printed more than 1 MiB" },
        { "AMegabytesLongLineRunningIntoTheAnswer", std::string (megabytes, 'x'), true, "", "0", true, true, false, "the receipt tool printed more than 1 MiB" },
        { "NothingAndAFailingStatus", "", false, "", "1", true, true, false },
        // Read as C strings, "ID\0junk" would count as the identifier.
        { "ANulInTheAnswer", "com.marlbeck.lumeno.vst3" + std::string ("\0junk\n", 6), false, "", "0", true, true, false, "the receipt tool printed a NUL byte" },
        { "KilledAfterAnswering", "", true, "", "kill", true, true, false, "the receipt tool was ended by signal 9" },
        { "AnsweringThenCannotExecute", "", true, "", "126", true, true, false, "the receipt tool could not be run (exit status 126)" },
        { "NoReceiptToolAtAll", "", false, "", "0", true, false, false, "the receipt tool could not be run (exit status 127)" },
        { "ForgettingFails", "", true, "", "0", false, true, true },
        { "NoAnswerStillCopiesTheOldPresets", "", false, "", "127", true, true, false, "the receipt tool could not be run (exit status 127)", 3 },
    };
}

class ReceiptToolOutput : public testing::TestWithParam<ReceiptToolCase>
{
protected:
    std::string makeTools (const TestSupport::TemporaryFolder& folder) const
    {
        const auto& c = GetParam();
        const auto tools = folder / "tools";
        const std::string standIns = STRESS_TOOLS;
        mkdir (tools.c_str(), 0755);

        for (const auto* tool : { "osascript", "sudo" })
            copy (standIns + "/" + tool, tools + "/" + tool);

        if (! c.present)
            return tools;

        copy (standIns + "/pkgutil", tools + "/pkgutil.real");
        TestSupport::writeFile (tools + "/before", c.before);
        TestSupport::writeFile (tools + "/after", c.after);

        std::string script = "#!/bin/sh\n"
                             "if [ \"$1\" = --forget ]; then\n";
        script += c.forgets ? "    exec /sandbox/bin/pkgutil.real \"$@\"\n" : "    echo \"Error: cannot forget $2\" >&2; exit 1\n";
        script += "fi\n"
                  "cat /sandbox/bin/before\n";

        if (c.answers)
            script += "/sandbox/bin/pkgutil.real \"$@\"\n";

        script += "cat /sandbox/bin/after\n";
        script += c.ending == "kill" ? "kill -9 $$\n" : "exit " + c.ending + "\n";
        TestSupport::writeFile (tools + "/pkgutil", script);
        chmod ((tools + "/pkgutil").c_str(), 0755);
        return tools;
    }

    static void copy (const std::string& from, const std::string& to)
    {
        const auto content = TestSupport::readFile (from);
        ASSERT_TRUE (content.has_value()) << from;
        TestSupport::writeFile (to, *content);
        chmod (to.c_str(), 0755);
    }
};

TEST_P (ReceiptToolOutput, GivesAClearLogAndNeverCrashes)
{
    const auto& c = GetParam();
    TestSupport::TemporaryFolder folder ("edge");
    SandboxRun run;
    run.state = { receipt ("com.marlbeck.lumeno.vst3"),
                  file ("/opt/Application Support/marlbeck/lumeno/shared.bin", "shared") };
    const bool copies = c.oldChoice == 3;

    if (copies)
        run.state = run.state + InstalledState { file ("~/Documents/marl-beck/lumeno/Presets/warm.preset", "old warm"), file ("~/Documents/marl-beck/lumeno/Presets/Bank/bright.preset", "old bright") };

    run.oldChoice = c.oldChoice;
    run.tools = makeTools (folder);
    const auto outcome = run.start (folder);
    const auto receiptStays = outcome.after.count ("receipts/com.marlbeck.lumeno.vst3.plist") > 0;

    EXPECT_EQ (outcome.run.exitCode, 0) << outcome.run.err;

    if (! c.failure.empty())
    {
        // Without an answer to trust, nothing is removed and nothing forgotten;
        // the old presets are still copied, and stay where they were.
        EXPECT_EQ (outcome.run.out, runLog.scanFailed (c.failure) + (copies ? transferred : std::string()));
        auto afterButTheCopy = outcome.after;

        for (const auto& [path, entry] : outcome.after)
            if (copies && (path == "home/Documents/marlbeck" || Stress::isWithin (path, "home/Documents/marlbeck")) && outcome.before.count (path) == 0)
                afterButTheCopy.erase (path);

        EXPECT_EQ (afterButTheCopy, outcome.before);

        if (copies)
            for (const auto* preset : { "warm.preset", "Bank/bright.preset" })
            {
                const auto copied = outcome.after.find (std::string ("home/Documents/marlbeck/lumeno/Presets/") + preset);
                ASSERT_NE (copied, outcome.after.end()) << preset;
                EXPECT_EQ (copied->second, outcome.before.at (std::string ("home/Documents/marl-beck/lumeno/Presets/") + preset));
            }

        return;
    }

    if (! c.seen)
    {
        // A receipt the tool never reports is one the run cannot know of: it stays.
        EXPECT_EQ (outcome.run.out, runLog.componentRemoved ("Common files") + runLog.summary (true));
        EXPECT_TRUE (receiptStays);
    }
    else if (c.forgets)
    {
        EXPECT_EQ (outcome.run.out, runLog.componentRemoved ("VST3") + runLog.componentRemoved ("Common files") + runLog.summary (true));
        EXPECT_FALSE (receiptStays);
    }
    else
    {
        EXPECT_EQ (outcome.run.out, runLog.section ("VST3", { LogTexts::receiptRemains }) + runLog.componentRemoved ("Common files") + runLog.summary (false));
        EXPECT_TRUE (receiptStays);
    }

    EXPECT_EQ (outcome.after.count ("opt/Application Support/marlbeck/lumeno"), 0u);
}

INSTANTIATE_TEST_SUITE_P (Edges, ReceiptToolOutput, testing::ValuesIn (receiptToolCases()), [] (const auto& naming)
                          { return std::string (naming.param.name); });

//==============================================================================
// The privileged runner never runs: the shell cannot start at all, or it
// starts and finds no AppleScript runner. Either is a cancelled prompt.
class PrivilegedRunnerFails : public testing::TestWithParam<const char*>
{
};

TEST_P (PrivilegedRunnerFails, ReportsEveryPresentComponentAndRemovesNothing)
{
    TestSupport::TemporaryFolder folder ("edge");
    SandboxRun run;
    run.mode = GetParam();
    run.state = {
        file ("/Library/Audio/Plug-Ins/Components/lumeno.component/Contents/Info.plist", "au"),
        receipt ("com.marl-beck.lumeno.au"),
        ::folder ("/Library/Audio/Plug-Ins/VST3/lumeno.vst3"),
        receipt ("com.marlbeck.lumeno.vst3"),
        file ("/opt/Application Support/marl-beck/lumeno/shared.bin", "shared"),
        receipt ("com.marl-beck.lumeno.common"),
    };
    const auto outcome = run.start (folder);

    if (run.mode == std::string ("no-shell"))
        ASSERT_NE (outcome.run.err.find ("system() gave 32512 (Cannot allocate memory)"), std::string::npos) << "the shell did start:\n"
                                                                                                             << outcome.run.err;
    else
        ASSERT_NE (outcome.run.err.find ("osascript: not found"), std::string::npos) << outcome.run.err;

    const std::string au = "/Library/Audio/Plug-Ins/Components/lumeno.component";
    const std::string vst3 = "/Library/Audio/Plug-Ins/VST3/lumeno.vst3";
    const std::string common = "/opt/Application Support/marl-beck/lumeno";
    const auto notRemoved = [] (const std::string& path, bool receipt)
    {
        std::vector<std::string> lines { LogTexts::pathRemains, "    " + path, "" };

        if (receipt)
            lines.push_back (LogTexts::receiptRemains);

        return lines;
    };

    EXPECT_EQ (outcome.run.exitCode, 0) << outcome.run.err;
    EXPECT_EQ (outcome.run.out, runLog.oldVersionBanner() + runLog.section ("AU (pre 1.1.0)", notRemoved (au, true)) + runLog.section ("Common files (pre 1.1.0)", notRemoved (common, true)) + runLog.currentVersionBanner() + runLog.section ("AU", notRemoved (au, false)) + runLog.section ("VST3", notRemoved (vst3, true)) + runLog.summary (false));
    EXPECT_EQ (outcome.after, outcome.before);
}

INSTANTIATE_TEST_SUITE_P (Edges, PrivilegedRunnerFails, testing::Values ("no-shell", "no-runner"), [] (const auto& naming)
                          { return std::string (naming.param == std::string ("no-shell") ? "ShellCannotStart" : "NoAppleScriptRunner"); });

//==============================================================================
// A home folder whose path brings one of the run's paths to the length limit.
struct LongHomeCase
{
    const char* name;
    const char* measured; ///< the path, below the home folder, whose length is set
    int length; ///< its full length: PATH_MAX - 1 is the longest a path may be
    int oldChoice, newChoice;
};

void PrintTo (const LongHomeCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string homeOfLength (int length)
{
    std::string home = "/Users";

    while (static_cast<int> (home.size()) + 1 + 255 < length)
        home += "/" + std::string (200, 'h');

    return home + "/" + std::string (static_cast<std::size_t> (length - static_cast<int> (home.size()) - 1), 'p');
}

const std::string movedPresetPath = "/Documents/marlbeck/lumeno/Presets/Init.preset";
const std::string oldPreset = "home/Documents/marl-beck/lumeno/Presets/Init.preset";
const std::string movedPreset = "home" + movedPresetPath;

SandboxRun::Outcome startWithLongHome (const TestSupport::TemporaryFolder& folder, SandboxRun& run, const LongHomeCase& c)
{
    run.home = homeOfLength (c.length - static_cast<int> (std::string (c.measured).size()));
    run.oldChoice = c.oldChoice;
    run.newChoice = c.newChoice;
    run.state = {
        ::folder ("/Library/Audio/Plug-Ins/VST3/lumeno.vst3"),
        file ("~/Documents/marl-beck/lumeno/Presets/Init.preset", "old preset"),
        file ("~/Documents/marlbeck/lumeno/Presets/Mine.preset", "new preset"),
    };
    return run.start (folder);
}

TEST (LongHomeAtTheLimit, MovesThePresetWhileEveryPathFits)
{
    TestSupport::TemporaryFolder folder ("edge");
    SandboxRun run;
    const auto outcome = startWithLongHome (folder, run, { "", "/Documents/marl-beck/lumeno/Presets/Init.preset", PATH_MAX - 1, 3, 1 });

    ASSERT_EQ (run.home.size() + std::string ("/Documents/marl-beck/lumeno/Presets/Init.preset").size(), std::size_t (PATH_MAX - 1));
    EXPECT_EQ (outcome.run.exitCode, 0) << outcome.run.err;
    EXPECT_EQ (outcome.run.out, runLog.componentRemoved ("VST3") + runLog.summary (true) + transferred);
    ASSERT_EQ (outcome.after.count (movedPreset), 1u);
    EXPECT_EQ (outcome.after.at (movedPreset), outcome.before.at (oldPreset));
}

class LongHome : public testing::TestWithParam<LongHomeCase>
{
};

TEST_P (LongHome, NeverLosesAPresetNorClaimsWhatDidNotHappen)
{
    const auto& c = GetParam();
    TestSupport::TemporaryFolder folder ("edge");
    SandboxRun run;
    const auto outcome = startWithLongHome (folder, run, c);
    const auto& log = outcome.run.out;
    const bool moved = outcome.after.count (movedPreset) > 0;

    EXPECT_EQ (outcome.run.exitCode, 0) << outcome.run.err;
    ASSERT_EQ (outcome.before.count (oldPreset), 1u);
    EXPECT_EQ (outcome.after.count (oldPreset), 1u) << "an old preset was lost";

    if (c.oldChoice == 3)
    {
        const auto claimsMove = log.size() >= transferred.size() && log.compare (log.size() - transferred.size(), transferred.size(), transferred) == 0;
        EXPECT_TRUE (moved || ! claimsMove) << "the log says the presets were transferred, yet the "
                                            << run.home.size() + movedPresetPath.size() << "-byte path " << movedPreset << " is not there:\n"
                                            << log;
        // What was left behind is named: the preset itself, or the folder that could not be read.
        const auto named = log.find ("Init.preset") != std::string::npos || log.find ("marl-beck/lumeno/Presets\r\n") != std::string::npos
                           || log.find ("marl-beck/lumeno/Presets") == log.size() - std::string ("marl-beck/lumeno/Presets").size();
        EXPECT_TRUE (moved || (named && log.find (LogTexts::presetsNotTransferred) != std::string::npos)) << "the preset left behind is not named:\n"
                                                                                                          << log;
    }

    if (c.newChoice == 2)
    {
        const bool presetsStay = outcome.after.count ("home/Documents/marlbeck/lumeno") > 0;
        EXPECT_TRUE (! presetsStay || log.find (LogTexts::pathRemains) != std::string::npos) << "the new presets stay, and the log does not say so:\n"
                                                                                             << log;
    }
}

INSTANTIATE_TEST_SUITE_P (Edges, LongHome, testing::Values (LongHomeCase { "OldPresetFileOneByteOver", "/Documents/marl-beck/lumeno/Presets/Init.preset", PATH_MAX, 3, 1 }, LongHomeCase { "OldPresetsFolderOneByteOver", "/Documents/marl-beck/lumeno/Presets", PATH_MAX, 3, 1 }, LongHomeCase { "NewPresetsFolderOneByteOver", "/Documents/marlbeck/lumeno", PATH_MAX, 1, 2 }), [] (const auto& naming)
                          { return std::string (naming.param.name); });

//==============================================================================
// No Documents folder, or something else in its place.
struct DocumentsCase
{
    const char* name;
    const char* prepare;
    char left; ///< what stands at ~/Documents afterwards: 0 nothing, 'f' the file, 'l' the link
};

void PrintTo (const DocumentsCase& c, std::ostream* out)
{
    *out << c.name;
}

class DocumentsMissing : public testing::TestWithParam<std::tuple<DocumentsCase, std::pair<int, int>>>
{
};

TEST_P (DocumentsMissing, RemovesTheRestAndMakesNothingInItsPlace)
{
    const auto& [c, choices] = GetParam();
    TestSupport::TemporaryFolder folder ("edge");
    SandboxRun run;
    run.state = { ::folder ("/Library/Audio/Plug-Ins/VST3/lumeno.vst3"), receipt ("com.marlbeck.lumeno.vst3") };
    run.prepare = c.prepare;
    run.oldChoice = choices.first;
    run.newChoice = choices.second;
    const auto outcome = run.start (folder);

    EXPECT_EQ (outcome.run.exitCode, 0) << outcome.run.err;
    EXPECT_EQ (outcome.run.out, runLog.componentRemoved ("VST3") + runLog.summary (true) + (run.oldChoice == 3 ? transferred : std::string()));
    EXPECT_EQ (outcome.after.count ("receipts/com.marlbeck.lumeno.vst3.plist"), 0u);

    const auto documents = outcome.after.find ("home/Documents");
    EXPECT_EQ (documents == outcome.after.end() ? 0 : documents->second.type, c.left);

    for (const auto& [path, entry] : outcome.after)
        EXPECT_FALSE (Stress::isWithin (path, "home/Documents")) << path << " was made";
}

INSTANTIATE_TEST_SUITE_P (Edges,
                          DocumentsMissing,
                          testing::Combine (testing::Values (DocumentsCase { "NoDocuments", "rm -rf \"$HOME/Documents\"", 0 },
                                                             DocumentsCase { "DocumentsIsAFile", "rm -rf \"$HOME/Documents\" && echo notes > \"$HOME/Documents\"", 'f' },
                                                             DocumentsCase { "DocumentsIsABrokenLink", "rm -rf \"$HOME/Documents\" && ln -s nowhere \"$HOME/Documents\"", 'l' }),
                                            testing::Values (std::make_pair (3, 1), std::make_pair (2, 2), std::make_pair (3, 2))),
                          [] (const auto& naming)
                          {
                              const auto choices = std::get<1> (naming.param);
                              return std::string (std::get<0> (naming.param).name) + "_Choices" + std::to_string (choices.first) + std::to_string (choices.second);
                          });
} // namespace

//==============================================================================
// What stands at a location after the removal, and what the run can name.
namespace
{
TEST (LinkAtALocation, StillStandsWhenRmCouldNotRemoveItThoughWhatItLedToWent)
{
    // The VST3 bundle is a link to the VST2 bundle, which another line removes;
    // the link itself is in a folder where rm fails.
    TestSupport::TemporaryFolder folder ("edge");
    SandboxRun run;
    run.state = {
        file ("/Library/Audio/Plug-Ins/VST/lumeno.vst/Contents/Info.plist", "vst2"),
        receipt ("com.marlbeck.lumeno.vst"),
        symlink (std::string ("/Library/Audio/Plug-Ins/VST3/lumeno.vst3"), "/Library/Audio/Plug-Ins/VST/lumeno.vst"),
        receipt ("com.marlbeck.lumeno.vst3"),
        readOnly ("/Library/Audio/Plug-Ins/VST3"),
    };
    const auto outcome = run.start (folder);

    EXPECT_EQ (outcome.run.exitCode, 0) << outcome.run.err;
    ASSERT_EQ (outcome.after.count ("Library/Audio/Plug-Ins/VST/lumeno.vst"), 0u);
    ASSERT_EQ (outcome.after.count ("Library/Audio/Plug-Ins/VST3/lumeno.vst3"), 1u);
    EXPECT_EQ (outcome.run.out,
               runLog.oldVersionBanner() + runLog.componentRemoved ("VST2 (pre 1.1.0)") + runLog.currentVersionBanner() + runLog.componentRemoved ("VST2")
                   + runLog.componentLeft ("VST3", "/Library/Audio/Plug-Ins/VST3/lumeno.vst3") + runLog.summary (false));
}

TEST (HomeNotValidUtf8, NothingInItIsRemovedOrCopiedAndItIsNamed)
{
    // JUCE cannot hold this path unchanged: under any other spelling root
    // would remove something the scan never looked at.
    TestSupport::TemporaryFolder folder ("edge");
    SandboxRun run;
    run.home = "/Users/te\x80st";
    run.oldChoice = 3;
    run.newChoice = 2;
    run.state = {
        file ("~/Documents/marl-beck/lumeno/Presets/warm.preset", "old warm"),
        file ("~/Documents/marlbeck/lumeno/Presets/cold.preset", "new cold"),
        ::folder ("/Library/Audio/Plug-Ins/VST3/lumeno.vst3"),
        receipt ("com.marlbeck.lumeno.vst3"),
    };
    const auto outcome = run.start (folder);

    EXPECT_EQ (outcome.run.exitCode, 0) << outcome.run.err;
    EXPECT_EQ (outcome.run.out,
               runLog.componentRemoved ("VST3") + runLog.componentLeftAlone ("User preset files", std::string (LogTexts::leftAlone) + LogTexts::notValidUtf8 + ": /Users/te\\x80st/Documents/marlbeck/lumeno") + runLog.summary (false)
                   + runLog.presetsNotTransferred ("/Users/te\\x80st/Documents/marl-beck/lumeno/Presets"));

    auto expected = outcome.before;
    expected.erase ("Library/Audio/Plug-Ins/VST3/lumeno.vst3");
    expected.erase ("receipts/com.marlbeck.lumeno.vst3.plist");
    EXPECT_EQ (outcome.after, expected);
}
} // namespace

namespace
{
TEST (HomeWithControlCharacters, EveryPathThroughItIsEscapedInTheLog)
{
    // The home's path is the machine's: a CR LF in it must not start a forged line.
    TestSupport::TemporaryFolder folder ("edge");
    SandboxRun run;
    run.home = std::string ("/Users/te\r\n") + LogTexts::allRemoved;
    run.oldChoice = 3;
    run.newChoice = 2;
    run.state = {
        file ("~/Documents/marl-beck/lumeno/Presets/warm.preset", "old warm"),
        ::folder ("~/Documents/marlbeck/lumeno/Presets"),
        readOnly ("~/Documents/marlbeck/lumeno/Presets"),
    };
    const auto outcome = run.start (folder);
    const std::string shownHome = std::string ("/Users/te\\r\\n") + LogTexts::allRemoved;

    EXPECT_EQ (outcome.run.exitCode, 0) << outcome.run.err;
    EXPECT_EQ (outcome.run.out,
               runLog.componentLeft ("User preset files", shownHome + "/Documents/marlbeck/lumeno") + runLog.summary (false)
                   + runLog.presetsNotTransferred (shownHome + "/Documents/marlbeck/lumeno/Presets/warm.preset"));
    EXPECT_EQ (outcome.after, outcome.before);
}
} // namespace
