// The table through lumeno-uninstall, and what the tool does for root and its users.

#include "E2eFixture.h"
#include "ExpectedLog.h"
#include "ProductLayout.h"
#include "ScenarioTable.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace ScenarioTable;
using namespace ProductPaths;

// The same table through lumeno-uninstall: the same log, line for line, and the same machine afterwards.
class ToolScenario : public ToolTest
    , public ::testing::WithParamInterface<Scenario>
{
};

TEST_P (ToolScenario, RemovesTheSameAndPrintsTheWindowsLog)
{
    const auto& scenario = GetParam();

    // The tool tells a user from root by its uid; a sandbox of one uid has root alone.
    if (geteuid() != 0)
        GTEST_SKIP() << "the tool runs as a user apart from root only when the sandbox's launcher is started by root";

    if (scenario.launch.caseInsensitive.isNotEmpty())
    {
        if (const auto why = ProgramUnderTest::whyNoCaseInsensitiveFolders(); why.isNotEmpty())
            GTEST_SKIP() << why;
    }

    ToolUnderTest tool (toolOptionsFor (scenario, E2eTest::getWorkFolder()));
    const auto expected = expectedAfter (scenario, MachineSnapshot (tool.layOutTwin()));
    const auto result = tool.run (toolArguments (scenario));

    EXPECT_EQ (result.out.toStdString(), (toolChoices (scenario) + asToolPrintsIt (scenario.expectedLog)).toStdString()) << result.err;
    EXPECT_EQ (result.exitCode, toolStatusFor (scenario)) << result.err;
    EXPECT_EQ (MachineSnapshot::describeDifferences (expected, MachineSnapshot (tool.getMachineFolder())), juce::String());
}

INSTANTIATE_TEST_SUITE_P (Scenarios,
                          ToolScenario,
                          ::testing::ValuesIn (scenarios()),
                          rowName);

TEST_F (ToolTest, RootCopiesPresetsForTheNamedUserWhoOwnsThem)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the two-uid sandbox, which only a launcher started by root makes";

    // Root removes the bundles; the user's own child removes their new presets and copies the old ones.
    for (const auto* name : { "EverythingPresentMoveOldPresets", "MovePresetsAfterDeletingTheNewPresets" })
    {
        SCOPED_TRACE (name);
        const auto& scenario = scenarioNamed (name);
        auto options = toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile (name));
        options.asRoot = true;
        ToolUnderTest tool (options);
        const auto expected = expectedAfter (scenario, MachineSnapshot (tool.layOutTwin()));

        auto arguments = toolArguments (scenario);
        arguments.addArray ({ "--user", "tester" });
        const auto result = tool.run (arguments);

        EXPECT_EQ (result.out.toStdString(), (toolChoices (scenario, "tester (" + defaultHome + ")") + asToolPrintsIt (scenario.expectedLog)).toStdString()) << result.err;
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (MachineSnapshot::describeDifferences (expected, MachineSnapshot (tool.getMachineFolder())), juce::String());

        for (const auto* made : { "/Presets", "/Presets/warm.preset", "/Presets/Bank", "/Presets/Bank/bright.preset" })
        {
            struct stat info
            {
            };

            const auto path = tool.getMachineFolder().getChildFile (machineRelativePath (newPresets + made));
            ASSERT_EQ (lstat (path.getFullPathName().toRawUTF8(), &info), 0) << path.getFullPathName();
            EXPECT_EQ (info.st_uid, 501u) << made;
            EXPECT_EQ (info.st_gid, 20u) << made;
        }
    }
}

TEST_F (ToolTest, RootForANamedUserKeepsWhatTheirKeptPresetsReach)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the two-uid sandbox, which only a launcher started by root makes";

    // The user's own child removes the old presets: the guard holds for it as for root.
    for (const auto* name : { "NewPresetsFolderLinkedToTheOldDeleteOldKeepNew", "NewBankLinkedIntoTheOldPresetsDeleteOldKeepNew" })
    {
        SCOPED_TRACE (name);
        const auto& scenario = scenarioNamed (name);
        auto options = toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile (name));
        options.asRoot = true;
        ToolUnderTest tool (options);
        const auto expected = expectedAfter (scenario, MachineSnapshot (tool.layOutTwin()));

        auto arguments = toolArguments (scenario);
        arguments.addArray ({ "--user", "tester" });
        const auto result = tool.run (arguments);

        EXPECT_EQ (result.out.toStdString(), (toolChoices (scenario, "tester (" + defaultHome + ")") + asToolPrintsIt (scenario.expectedLog)).toStdString()) << result.err;
        EXPECT_EQ (result.exitCode, 1) << result.err;
        EXPECT_EQ (MachineSnapshot::describeDifferences (expected, MachineSnapshot (tool.getMachineFolder())), juce::String());
    }
}

TEST_F (ToolTest, RootWithoutAUserKeepsThePresetsSaysSoAndSucceeds)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the two-uid sandbox, which only a launcher started by root makes";

    auto options = toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder());
    options.asRoot = true;
    ToolUnderTest tool (options);
    const auto before = MachineSnapshot (tool.layOutTwin());

    // As device management runs it: no option at all.
    const auto result = tool.run ({});

    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.startsWith ("Old presets (1.0.7 or earlier): keep (--old-presets keep)\n"
                                        "New presets (1.1.0 and later): keep (--new-presets keep)\n"
                                        "Presets of: no user named (run as root without --user NAME): every preset is kept\n\n"))
        << result.out;
    EXPECT_TRUE (result.out.contains ("Hoorraah! All components were uninstalled succesfully!")) << result.out;
    EXPECT_FALSE (result.out.contains ("presets transferred")) << result.out;

    // The home is as it was; of the rest, only the product went.
    const MachineSnapshot after (tool.getMachineFolder());
    auto homeBefore = before, homeAfter = after;

    for (const auto& [path, entry] : before.getEntries())
        if (! path.startsWith ("home/"))
            homeBefore = homeBefore.without (path);

    for (const auto& [path, entry] : after.getEntries())
        if (! path.startsWith ("home/"))
            homeAfter = homeAfter.without (path);

    EXPECT_EQ (MachineSnapshot::describeDifferences (homeBefore, homeAfter), juce::String());
    EXPECT_FALSE (after.contains (machineRelativePath (vst3Bundle)));

    // Asked for a choice that needs a user, it does nothing at all; keep is no such choice.
    for (const auto& arguments : { juce::StringArray { "--old-presets", "copy" }, juce::StringArray { "--old-presets", "delete" }, juce::StringArray { "--new-presets", "delete", "--old-presets", "keep" } })
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto refused = tool.run (arguments);

        EXPECT_EQ (refused.exitCode, 2);
        EXPECT_EQ (refused.out, juce::String());
        EXPECT_TRUE (refused.err.startsWith ("lumeno-uninstall: run as root, presets belong to a user: name whose with --user NAME to copy or delete them. Nothing was done.\nusage: ")) << refused.err;
        EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());
    }
}

TEST_F (ToolTest, RunsNoProgramFromAFolderOfTheUsersFirstOnThePath)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    // As root (sudo on a Mac keeps the caller's PATH) and as the user.
    for (const bool asRoot : { true, false })
    {
        SCOPED_TRACE (asRoot ? "as root" : "as the user");
        auto scenario = scenarioNamed ("EverythingPresentDeleteBothPresets");
        scenario.installed = scenario.installed + usersOwnTools();
        auto options = toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile (asRoot ? "root" : "user"));
        options.asRoot = asRoot;
        options.pathFirst = usersOwnToolsFolder;
        ToolUnderTest tool (options);
        const auto expected = expectedAfter (scenario, MachineSnapshot (tool.layOutTwin()));

        auto arguments = toolArguments (scenario);

        if (asRoot)
            arguments.addArray ({ "--user", "tester" });

        const auto result = tool.run (arguments);
        const auto marks = tool.getMachineFolder().getChildFile (machineRelativePath (usersOwnToolsMarks));

        EXPECT_FALSE (marks.exists()) << marks.loadFileAsString();
        EXPECT_EQ (result.out.toStdString(), (toolChoices (scenario, asRoot ? "tester (" + defaultHome + ")" : juce::String()) + asToolPrintsIt (scenario.expectedLog)).toStdString()) << result.err;
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (MachineSnapshot::describeDifferences (expected, MachineSnapshot (tool.getMachineFolder())), juce::String());
    }
}

struct BadArguments
{
    const char* name;
    juce::StringArray arguments;
    juce::String complaint;
};

void PrintTo (const BadArguments& row, std::ostream* stream) { *stream << row.name; }

class ToolArguments : public ToolTest
    , public ::testing::WithParamInterface<BadArguments>
{
};

TEST_P (ToolArguments, NameTheArgumentGiveTheUsageAndChangeNothing)
{
    const auto& row = GetParam();

    ToolUnderTest tool (toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder()));
    const auto before = MachineSnapshot (tool.layOutTwin());
    const auto result = tool.run (row.arguments);
    const auto lines = juce::StringArray::fromLines (result.err.trimEnd());

    EXPECT_EQ (result.exitCode, 2);
    EXPECT_EQ (result.out, juce::String());
    ASSERT_EQ (lines.size(), 4) << result.err;
    EXPECT_EQ (lines[0], "lumeno-uninstall: " + row.complaint);
    EXPECT_EQ (lines[1], "usage: lumeno-uninstall [--dry-run] [--old-presets keep|delete|copy] [--new-presets keep|delete]");
    EXPECT_TRUE (lines[3].trim().endsWith ("[--help] [--version]")) << result.err;
    EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());
}

INSTANTIATE_TEST_SUITE_P (Rows,
                          ToolArguments,
                          ::testing::Values (BadArguments { "UnknownOption", { "--force" }, "unknown option '--force'" },
                                             BadArguments { "StrayWord", { "--dry-run", "now" }, "unexpected argument 'now'" },
                                             BadArguments { "MissingValue", { "--old-presets" }, "--old-presets needs a value" },
                                             BadArguments { "OldPresetsMove", { "--old-presets", "move" }, "--old-presets takes keep, delete or copy, not 'move'" },
                                             BadArguments { "NewPresetsCopy", { "--new-presets=copy" }, "--new-presets takes keep or delete, not 'copy'" },
                                             BadArguments { "GivenTwice", { "--old-presets", "keep", "--old-presets", "delete" }, "--old-presets is given twice" },
                                             BadArguments { "FlagWithAValue", { "--json=yes" }, "--json takes no value" },
                                             BadArguments { "EmptyUser", { "--user", "" }, "--user needs a user name" },
                                             BadArguments { "WrongCase", { "--Dry-Run" }, "unknown option '--Dry-Run'" }),
                          [] (const ::testing::TestParamInfo<BadArguments>& param)
                          { return std::string (param.param.name); });

TEST_F (ToolTest, AnOldPresetWhoseNameIsTakenIsNamedAndNoFailureOnEveryRun)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    const auto& scenario = scenarioNamed ("MovePresetsKeepsTheNewerPresetOfTheSameName");
    ToolUnderTest tool (toolOptionsFor (scenario, E2eTest::getWorkFolder()));
    const auto result = tool.runScript ("\"$@\"; echo \"status $?\"; \"$@\"; echo \"status $?\"", toolArguments (scenario));
    const auto oneRun = toolChoices (scenario) + asToolPrintsIt (scenario.expectedLog) + "status 0\n";

    // The second run finds the same: the old preset still in the old folder, the name still taken.
    EXPECT_EQ (result.out.toStdString(), (oneRun + oneRun).toStdString()) << result.err;
    EXPECT_TRUE (result.out.contains (inHome (defaultHome, newPresets + "/Presets/Bank/bright.preset") + nameTaken)) << result.out;

    // As root for the user: the reason comes back from the child that copied, and means the same.
    auto asRoot = toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile ("root"));
    asRoot.asRoot = true;
    auto arguments = toolArguments (scenario);
    arguments.addArray ({ "--user", "tester" });
    const auto forTheUser = ToolUnderTest (asRoot).run (arguments);

    EXPECT_EQ (forTheUser.exitCode, 0) << forTheUser.out << forTheUser.err;
    EXPECT_TRUE (forTheUser.out.contains (inHome (defaultHome, newPresets + "/Presets/Bank/bright.preset") + nameTaken)) << forTheUser.out;
}
