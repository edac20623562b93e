// The table through the window as a user works it, and what only the window does.

#include "E2eFixture.h"
#include "ExpectedLog.h"
#include "ProductLayout.h"
#include "ScenarioTable.h"
#include "Wait.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace ScenarioTable;
using namespace ProductPaths;
namespace text = expectedLog;

class UninstallScenario : public E2eTest
    , public ::testing::WithParamInterface<Scenario>
{
};

TEST_P (UninstallScenario, RemovesWhatIsPresentReportsItAndLeavesTheRest)
{
    const auto& scenario = GetParam();

    if (scenario.runsOnlyWithTwoUids() && geteuid() != 0)
        GTEST_SKIP() << "the program runs as a user apart from root only when the sandbox's launcher is started by root";

    if (scenario.launch.caseInsensitive.isNotEmpty())
    {
        if (const auto why = ProgramUnderTest::whyNoCaseInsensitiveFolders(); why.isNotEmpty())
            GTEST_SKIP() << why;
    }

    start (launchOf (scenario));

    const auto before = snapshot();
    const auto expected = expectedAfter (scenario, before);

    window->chooseNewPresets (static_cast<int> (scenario.newPresets));
    window->chooseOldPresets (static_cast<int> (scenario.oldPresets));
    window->pressButton();
    window->waitUntilFinished();

    EXPECT_EQ (window->readLog().toStdString(), scenario.expectedLog.toStdString());

    const auto afterRun = snapshot();
    EXPECT_EQ (MachineSnapshot::describeDifferences (expected, afterRun), juce::String());

    // "close", pressed twice as an impatient user would: the program ends,
    // and nothing runs again.
    window->pressButton();
    window->pressButton();

    const auto status = program->waitForExit (exitTimeoutMs);
    ASSERT_TRUE (status.has_value()) << "the program is still running after \"close\"";
    EXPECT_EQ (*status, 0);
    EXPECT_EQ (MachineSnapshot::describeDifferences (afterRun, snapshot()), juce::String());
}

INSTANTIATE_TEST_SUITE_P (Scenarios,
                          UninstallScenario,
                          ::testing::ValuesIn (scenarios()),
                          rowName);

TEST_F (E2eTest, AnOpenWindowHoldsUpNoRunAndAPressDuringAnotherRunSaysSo)
{
    SandboxOptions options;
    options.installed = everything();
    start (options);
    const auto before = snapshot();
    const auto home = program->getMachineFolder().getChildFile ("home");

    // In the window's own sandbox (its private /var/tmp), flock(1) holds the lock as another run would.
    program->startBeside ("flock /var/tmp/com.marlbeck.lumeno.uninstall.lock sh -c 'touch ~/held; while [ ! -e ~/release ]; do sleep 0.05; done'");
    ASSERT_TRUE (waitUntil ([&]
                            { return home.getChildFile ("held").exists(); },
                            exitTimeoutMs))
        << program->describeOutput();

    window->pressButton();
    window->waitUntilFinished();
    EXPECT_EQ (window->readLog(), "Another uninstall of lumeno is running (lumeno-uninstall, or another Uninstaller window). Nothing was changed. Try again when it has finished.");

    ASSERT_TRUE (home.getChildFile ("release").create().wasOk());
    ASSERT_EQ (program->waitForAnotherCopyToExit (exitTimeoutMs), std::optional<int> (0)) << program->describeOutput();
    EXPECT_EQ (MachineSnapshot::describeDifferences (before.without ("home/held").without ("home/release"), snapshot().without ("home/held").without ("home/release")), juce::String());

    // The window is still open, and holds no lock: the tool runs beside it.
    program->startBeside ("'" + ToolUnderTest::program() + "' --old-presets keep");
    const auto status = program->waitForAnotherCopyToExit (exitTimeoutMs);

    ASSERT_TRUE (status.has_value()) << "the tool is still running";
    EXPECT_EQ (*status, 0) << program->describeOutput();
    EXPECT_FALSE (snapshot().contains (machineRelativePath (vst3Bundle)));
}

TEST_F (E2eTest, TheWindowRunsNoProgramFromAFolderOfTheUsersFirstOnThePath)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the two-uid sandbox, which only a launcher started by root makes";

    SandboxOptions options;
    options.installed = everything() + usersOwnTools();
    options.pathFirst = usersOwnToolsFolder;
    start (options);
    window->pressButton();
    window->waitUntilFinished();

    const auto marks = program->getMachineFolder().getChildFile (machineRelativePath (usersOwnToolsMarks));
    EXPECT_FALSE (marks.exists()) << marks.loadFileAsString();
    EXPECT_TRUE (window->readLog().contains (LogTexts::allRemoved)) << window->readLog();
}

TEST_F (E2eTest, TheProgramRunsAsTheUserSoACancelledPromptLeavesRootsBundle)
{
    // Started by root, the sandbox runs the program as uid 501, group 20; otherwise with one uid.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the two-uid sandbox, which only a launcher started by root makes";

    SandboxOptions options;
    options.installed = bundle (vst3Bundle) + InstalledState { receipt (vst3Receipt) } + oldPresetFiles();
    options.prompt = "cancel";
    start (options);
    window->chooseOldPresets (static_cast<int> (OldPresets::move));
    window->pressButton();
    window->waitUntilFinished();

    EXPECT_EQ (window->readLog().toStdString(),
               (text::pathAndReceiptLeft (text::vst3, vst3Bundle) + text::errors + text::presetsTransferred).toStdString());

    const auto machine = program->getMachineFolder();
    struct stat bundleInfo
    {
    }, movedPreset {};

    ASSERT_EQ (lstat (machine.getChildFile (juce::String (machineRelativePath (vst3Bundle))).getFullPathName().toRawUTF8(), &bundleInfo), 0) << "the bundle went";
    EXPECT_EQ (bundleInfo.st_uid, 0u);

    ASSERT_EQ (lstat (machine.getChildFile (juce::String (machineRelativePath (newPresets + "/Presets/warm.preset"))).getFullPathName().toRawUTF8(), &movedPreset), 0);
    EXPECT_EQ (movedPreset.st_uid, 501u);
    EXPECT_EQ (movedPreset.st_gid, 20u);
}
