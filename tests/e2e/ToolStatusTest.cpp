// The tool as device management runs it: statuses, signals, the lock, the output.

#include "E2eFixture.h"
#include "ProductLayout.h"
#include "ScenarioTable.h"

#include <unistd.h>

using namespace ScenarioTable;
using namespace ProductPaths;

namespace
{
const juce::String lockPath ("/var/tmp/com.marlbeck.lumeno.uninstall.lock");

/** A shell line that holds the lock (flock(1) stands in for another run) until /tmp/release exists. */
const juce::String holdTheLock ("flock " + lockPath + " sh -c 'touch /tmp/held; while [ ! -e /tmp/release ]; do sleep 0.05; done' & until [ -e /tmp/held ]; do sleep 0.05; done; ");

juce::String between (const juce::String& text, const juce::String& from, const juce::String& to)
{
    return text.fromFirstOccurrenceOf (from, false, false).upToFirstOccurrenceOf (to, false, false);
}
} // namespace

TEST_F (ToolTest, ASignalWhileRootsListRunsWaitsForItHoldsTheLockAndLeavesNoProcess)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    // A slow list: each of its sudo lines waits for /tmp/go, and notes its process.
    auto options = toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder());
    options.asRoot = true;
    options.beforeSudo = "echo $$ >> /tmp/list-pids; touch /tmp/list-started; while [ ! -e /tmp/go ]; do sleep 0.05; done";
    ToolUnderTest tool (options);

    const juce::String script = "\"$@\" > /tmp/out 2> /tmp/err & tool=$!;"
                                " until [ -e /tmp/list-started ]; do sleep 0.05; done; kill -TERM $tool;"
                                " until grep -q 'SIGTERM came' /tmp/err || ! kill -0 $tool 2> /dev/null; do sleep 0.05; done;"
                                " flock -n "
                                + lockPath + " true && echo 'lock free while the list runs' || echo 'lock held while the list runs';"
                                             " kill -0 $tool 2> /dev/null && echo 'the tool waits';"
                                             " touch /tmp/go; wait $tool; echo \"status $?\";"
                                             " for pid in $(cat /tmp/list-pids); do kill -0 $pid 2> /dev/null && echo \"still there: $pid\"; done;"
                                             " flock -n "
                                + lockPath + " true && echo 'lock free afterwards';"
                                             " echo '--- out'; cat /tmp/out; echo '--- err'; cat /tmp/err";

    const auto result = tool.runScript (script, {});
    const auto lines = juce::StringArray::fromLines (result.out.upToFirstOccurrenceOf ("--- out", false, false).trimEnd());
    const auto out = between (result.out, "--- out\n", "--- err\n");
    const auto err = result.out.fromFirstOccurrenceOf ("--- err\n", false, false);

    EXPECT_EQ (lines.joinIntoString ("\n"), "lock held while the list runs\nthe tool waits\nstatus 143\nlock free afterwards") << result.out << result.err;
    EXPECT_TRUE (out.contains ("Hoorraah! All components were uninstalled succesfully!")) << out;
    EXPECT_TRUE (out.endsWith ("\n\nStopped by SIGTERM (signal 15): the run did not finish; the log above says what was done.\n")) << out;
    EXPECT_TRUE (err.contains ("lumeno-uninstall: stopped by SIGTERM (signal 15)\n")) << err;
}

TEST_F (ToolTest, ASignalDuringThePromptEndsItsRunnerAndNothingIsRemoved)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    // While the prompt is open, the tool is told to stop; the prompt would then be allowed.
    auto options = toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder());
    options.duringPrompt = "echo $$ > /tmp/prompt; until [ -s /tmp/tool ]; do sleep 0.05; done; kill -TERM \"$(cat /tmp/tool)\"; sleep 30";
    ToolUnderTest tool (options);
    const auto before = MachineSnapshot (tool.layOutTwin());

    const auto result = tool.runScript ("\"$@\" > /tmp/out 2> /tmp/err & echo $! > /tmp/tool; wait $!; echo \"status $?\";"
                                        " kill -0 \"$(cat /tmp/prompt)\" 2> /dev/null && echo 'the prompt is still there'; cat /tmp/err; echo '--- json'; cat /tmp/out",
                                        { "--old-presets", "keep", "--json" });

    EXPECT_TRUE (result.out.startsWith ("status 143\nlumeno-uninstall: stopped by SIGTERM (signal 15)\n")) << result.out << result.err;

    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (result.out.fromFirstOccurrenceOf ("--- json\n", false, false), document).wasOk()) << result.out;
    EXPECT_EQ (document["error"].toString(), "stopped by SIGTERM (signal 15)");
    EXPECT_EQ (static_cast<int> (document["exitStatus"]), 143);
    EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());
}

TEST_F (ToolTest, OutputThatCannotBeWrittenIsAFailureNamedOnStandardError)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    ToolUnderTest tool (toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder()));

    // A full disk, and a pipe whose reader is gone (made so before the tool starts).
    const auto result = tool.runScript ("\"$@\" > /dev/full 2> /tmp/full; echo \"full $?\"; cat /tmp/full;"
                                        " mkfifo /tmp/pipe; exec 4<> /tmp/pipe 5> /tmp/pipe 4<&-; \"$@\" >&5 2> /tmp/closed; echo \"closed $?\"; cat /tmp/closed;"
                                        " \"$@\" --quiet 2>&1; echo \"quiet $?\"",
                                        { "--old-presets", "keep" });
    const auto lines = juce::StringArray::fromLines (result.out.trimEnd());

    EXPECT_EQ (lines.joinIntoString ("\n"), "full 1\nlumeno-uninstall: cannot write to standard output (No space left on device)\n"
                                            "closed 1\nlumeno-uninstall: cannot write to standard output (Broken pipe)\nquiet 0")
        << result.out << result.err;
}

TEST_F (ToolTest, AHeldLockIsATemporaryFailureOrWaitedFor)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    ToolUnderTest tool (toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder()));
    const auto before = MachineSnapshot (tool.layOutTwin());

    const auto result = tool.runScript (holdTheLock + "\"$@\" --json > /tmp/json 2> /tmp/err; echo \"status $?\"; cat /tmp/err;"
                                                      " \"$@\" --wait 1 > /tmp/out 2>&1; echo \"status $?\"; cat /tmp/out; touch /tmp/release; wait; echo '--- json'; cat /tmp/json",
                                        { "--old-presets", "keep" });
    const auto lines = juce::StringArray::fromLines (result.out.upToFirstOccurrenceOf ("--- json", false, false).trimEnd());
    const auto busy = "another uninstall of lumeno is running (lumeno-uninstall, or the Uninstaller window's run). Nothing was done; try again later.";

    EXPECT_EQ (lines.joinIntoString ("\n"), juce::String ("status 75\nlumeno-uninstall: ") + busy + "\nstatus 75\nlumeno-uninstall: " + busy) << result.out << result.err;

    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (result.out.fromFirstOccurrenceOf ("--- json\n", false, false), document).wasOk()) << result.out;
    EXPECT_EQ (document["error"].toString(), busy);
    EXPECT_EQ (static_cast<int> (document["exitStatus"]), 75);
    EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());

    // Given back while a run waits: that run goes on.
    const auto waited = tool.runScript (holdTheLock + "( sleep 1; touch /tmp/release ) & \"$@\" --wait 60; echo \"status $?\"", { "--old-presets", "keep" });

    EXPECT_TRUE (waited.out.endsWith ("\nstatus 0\n")) << waited.out << waited.err;
    EXPECT_FALSE (MachineSnapshot (tool.getMachineFolder()).contains (machineRelativePath (vst3Bundle)));
}

TEST_F (ToolTest, ALockPathThatIsNoPlainFileIsNamedAsSuch)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    ToolUnderTest tool (toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder()));
    const auto before = MachineSnapshot (tool.layOutTwin());

    for (const auto& [planted, named] : { std::pair<juce::String, juce::String> { "mkdir " + lockPath, "it is a folder" },
                                          { "mkfifo " + lockPath, "it is a FIFO (named pipe)" },
                                          { "touch /tmp/elsewhere; ln -s /tmp/elsewhere " + lockPath, "it is a symbolic link" } })
    {
        SCOPED_TRACE (planted);
        const auto result = tool.runScript (planted + "; \"$@\"; echo \"status $?\"", { "--old-presets", "keep" });

        EXPECT_EQ (result.out, "status 75\n");
        EXPECT_EQ (result.err, "lumeno-uninstall: cannot take the lock " + lockPath + ": " + named + ". Nothing was done.\n");
        EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());
    }
}

TEST_F (ToolTest, TheLogFileIsAppendedWithAHeaderAndNeverThroughALink)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    auto scenario = scenarioNamed ("EverythingPresentMoveOldPresets");
    const juce::String logs ("/Library/Logs");
    scenario.installed = scenario.installed + InstalledState { file (logs + "/root.log", "root's own"), symlink ("~/planted.log", logs + "/root.log") };
    auto options = toolOptionsFor (scenario, E2eTest::getWorkFolder());
    options.asRoot = true;
    ToolUnderTest tool (options);
    const auto before = MachineSnapshot (tool.layOutTwin());

    // The user planted a link where root is told to write.
    const auto planted = tool.run ({ "--log", defaultHome + "/planted.log" });

    EXPECT_EQ (planted.exitCode, 2);
    EXPECT_EQ (planted.out, juce::String());
    EXPECT_EQ (planted.err, "lumeno-uninstall: --log: cannot append to " + juce::String (defaultHome) + "/planted.log: it is a symbolic link, which is not followed. Nothing was done.\n");
    EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());

    // Two runs append to one file, each with its header, each its whole log.
    const auto appended = tool.runScript ("umask 077; for run in 1 2; do \"$@\" > /tmp/out$run; echo \"status $?\"; done;"
                                          " stat -c '%a %U' /Library/Logs/lumeno-uninstall.log; echo '--- 1'; cat /tmp/out1; echo '--- 2'; cat /tmp/out2",
                                          { "--log", "/Library/Logs/lumeno-uninstall.log" });
    const auto record = tool.getMachineFolder().getChildFile ("Library/Logs/lumeno-uninstall.log").loadFileAsString();
    const auto headers = juce::StringArray::fromLines (record).indexOf ("==== lumeno-uninstall --log /Library/Logs/lumeno-uninstall.log");

    EXPECT_TRUE (appended.out.startsWith ("status 0\nstatus 0\n644 root\n")) << appended.out << appended.err;
    ASSERT_EQ (headers, 1) << record;

    const auto firstLine = juce::StringArray::fromLines (record)[0];
    EXPECT_TRUE (firstLine.startsWith ("==== 20") && firstLine.contains (" on ") && firstLine.contains (": lumeno-uninstall ")) << firstLine;

    const auto out1 = between (appended.out, "--- 1\n", "--- 2\n"), out2 = appended.out.fromFirstOccurrenceOf ("--- 2\n", false, false);
    const auto header = [] (const juce::String& text)
    { return text.upToFirstOccurrenceOf ("\n", true, false) + text.fromFirstOccurrenceOf ("\n", false, false).upToFirstOccurrenceOf ("\n", true, false); };
    const auto firstHeader = header (record);
    const auto secondHeader = header (record.fromFirstOccurrenceOf (firstHeader + out1, false, false));

    EXPECT_TRUE (out1.contains ("Hoorraah! All components were uninstalled succesfully!")) << out1;
    EXPECT_EQ (record, firstHeader + out1 + secondHeader + out2);
    EXPECT_TRUE (secondHeader.startsWith ("==== 20")) << record;
    EXPECT_EQ (tool.getMachineFolder().getChildFile ("Library/Logs/root.log").loadFileAsString(), "root's own");
}
