#include "E2eFixture.h"
#include "MachineSnapshot.h"
#include "ProductLayout.h"
#include "ToolUnderTest.h"

#include <sys/stat.h>
#include <unistd.h>

// lumeno-uninstall as device management runs it: --check, whose presets
// (--user console, --all-users), and the child that acts as each user.

namespace
{
using namespace ProductPaths;

const char* const needsTwoUids = "needs the two-uid sandbox, which only a launcher started by root makes";

const juce::String newPresetFolder ("/Documents/marlbeck/lumeno/Presets");

InstalledState vst3Installed() { return bundle (vst3Bundle) + InstalledState { receipt (vst3Receipt) }; }

InstalledState oldPresetOf (const std::string& home, const std::string& name, const std::string& text)
{
    return { file (home + "/Documents/marl-beck/lumeno/Presets/" + name, text) };
}

class ToolUsersTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (! HasFailure())
            E2eTest::getWorkFolder().deleteRecursively();
    }

    static ToolUnderTest::Options optionsFor (const InstalledState& installed, const juce::String& name)
    {
        ToolUnderTest::Options options;
        options.workFolder = E2eTest::getWorkFolder().getChildFile (name);
        options.installed = installed;
        return options;
    }

    /** The owner of a preset the run made in the home folder of the machine (home, or home2 for the second user). */
    static std::optional<uid_t> ownerOfNewPreset (const ToolUnderTest& tool, const juce::String& homeFolder, const juce::String& preset)
    {
        struct stat info
        {
        };

        const auto path = tool.getMachineFolder().getFullPathName() + "/" + homeFolder + newPresetFolder + "/" + preset;

        if (lstat (path.toRawUTF8(), &info) != 0)
            return std::nullopt;

        return info.st_uid;
    }

    static int countOf (const juce::String& text, const juce::String& part)
    {
        int count = 0;

        for (auto at = text.indexOf (part); at >= 0; at = text.indexOf (at + 1, part))
            ++count;

        return count;
    }
};

struct CheckRow
{
    const char* name;
    InstalledState installed;
    int status;
    juce::String firstLine;
};

void PrintTo (const CheckRow& row, std::ostream* stream) { *stream << row.name; }

class ToolCheck : public ToolUsersTest
    , public ::testing::WithParamInterface<CheckRow>
{
};

TEST_P (ToolCheck, SaysWhatIsInstalledExitsAsPgrepDoesAndChangesNothing)
{
    const auto& row = GetParam();

    for (const auto json : { false, true })
    {
        SCOPED_TRACE (json ? "--json" : "text");
        ToolUnderTest tool (optionsFor (row.installed, json ? "json" : "text"));
        const auto before = MachineSnapshot (tool.layOutTwin());
        const auto result = json ? tool.run ({ "--check", "--json" }) : tool.run ({ "--check" });

        EXPECT_EQ (result.exitCode, row.status) << result.err;
        EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());

        if (! json)
        {
            EXPECT_EQ (juce::StringArray::fromLines (result.out)[0], row.firstLine) << result.out;
            continue;
        }

        juce::var document;
        ASSERT_TRUE (juce::JSON::parse (result.out, document).wasOk()) << result.out;
        EXPECT_EQ (static_cast<bool> (document["installed"]), row.status == 0) << result.out;
        EXPECT_EQ (static_cast<int> (document["exitStatus"]), row.status);
        ASSERT_NE (document["components"].getArray(), nullptr);
        EXPECT_EQ (document["components"].getArray()->size(), 9);
    }
}

INSTANTIATE_TEST_SUITE_P (Rows,
                          ToolCheck,
                          ::testing::Values (CheckRow { "AComponentWithItsReceipt", vst3Installed(), 0, "lumeno is installed:" },
                                             CheckRow { "OnlyAReceiptLeft", { receipt (newCommonReceipt) }, 0, "lumeno is installed:" },
                                             CheckRow { "OnlyPresetsWhichAreNoComponent", oldPresetOf ("~", "warm.preset", "warm"), 1, "lumeno is not installed: no component of it was found." }),
                          [] (const ::testing::TestParamInfo<CheckRow>& param)
                          { return std::string (param.param.name); });

TEST_F (ToolUsersTest, AllUsersRemovesTheProductOnceAndCarriesEachUsersPresetsOverAsThatUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    const auto installed = vst3Installed() + oldPresetOf ("~", "warm.preset", "warm") + oldPresetOf ("~tester2", "solo.preset", "solo");

    for (const auto json : { false, true })
    {
        SCOPED_TRACE (json ? "--json" : "text");
        auto options = optionsFor (installed, json ? "json" : "text");
        options.asRoot = true;
        options.secondUser = true;
        ToolUnderTest tool (options);
        const auto result = json ? tool.run ({ "--all-users", "--json" }) : tool.run ({ "--all-users" });

        EXPECT_EQ (result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ (ownerOfNewPreset (tool, "home", "warm.preset"), std::optional<uid_t> (501));
        EXPECT_EQ (ownerOfNewPreset (tool, "home2", "solo.preset"), std::optional<uid_t> (502));
        EXPECT_EQ (ownerOfNewPreset (tool, "home", "solo.preset"), std::nullopt) << "one user's presets went into another's home";
        EXPECT_FALSE (tool.getMachineFolder().getChildFile ("Library/Audio/Plug-Ins/VST3/lumeno.vst3").exists());

        if (! json)
        {
            EXPECT_TRUE (result.out.contains ("Presets of: each user: tester (/Users/tester), tester2 (/Users/tester2)\n")) << result.out;
            EXPECT_TRUE (result.out.contains ("\n# Presets of tester (/Users/tester)\nOld presets transferred to new location\n")) << result.out;
            EXPECT_TRUE (result.out.contains ("\n# Presets of tester2 (/Users/tester2)\nOld presets transferred to new location\n")) << result.out;
            EXPECT_EQ (countOf (result.out, "Hoorraah!"), 1) << result.out;
            continue;
        }

        juce::var document;
        ASSERT_TRUE (juce::JSON::parse (result.out, document).wasOk()) << result.out;
        const auto* users = document["users"].getArray();
        ASSERT_NE (users, nullptr) << result.out;
        ASSERT_EQ (users->size(), 2) << result.out;

        for (const auto& [index, name, preset] : { std::tuple { 0, "tester", "warm.preset" }, std::tuple { 1, "tester2", "solo.preset" } })
        {
            const auto& user = users->getReference (index);
            EXPECT_EQ (user["owner"]["user"].toString(), name);
            EXPECT_EQ (user["owner"]["home"].toString(), juce::String ("/Users/") + name);
            EXPECT_EQ (static_cast<int> (user["exitStatus"]), 0);
            ASSERT_NE (user["presets"]["transferred"].getArray(), nullptr) << result.out;
            EXPECT_EQ (user["presets"]["transferred"][0].toString(), preset);
        }
    }
}

struct ConsoleRow
{
    const char* name;
    juce::String console; ///< the launcher's --console
    const char* copiedInto; ///< the machine's home folder the old preset is copied into, or none
};

void PrintTo (const ConsoleRow& row, std::ostream* stream) { *stream << row.name; }

class ToolConsoleUser : public ToolUsersTest
    , public ::testing::WithParamInterface<ConsoleRow>
{
};

TEST_P (ToolConsoleUser, CopiesThePresetsOfTheUserAtTheConsoleOrKeepsThemWhenNobodyIsThere)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    const auto& row = GetParam();
    auto options = optionsFor (vst3Installed() + oldPresetOf ("~", "warm.preset", "warm") + oldPresetOf ("~tester2", "warm.preset", "warm"), "run");
    options.asRoot = true;
    options.secondUser = true;
    options.console = row.console;
    ToolUnderTest tool (options);
    const auto result = tool.run ({ "--user", "console" });

    EXPECT_EQ (result.exitCode, 0) << result.out << result.err;
    EXPECT_FALSE (tool.getMachineFolder().getChildFile ("Library/Audio/Plug-Ins/VST3/lumeno.vst3").exists());

    for (const auto* home : { "home", "home2" })
    {
        const auto copied = row.copiedInto != nullptr && juce::String (row.copiedInto) == home;
        EXPECT_EQ (ownerOfNewPreset (tool, home, "warm.preset").has_value(), copied) << home;
    }

    if (row.copiedInto == nullptr)
    {
        EXPECT_TRUE (result.err.contains ("lumeno-uninstall: nobody is at the console (no user, or root, loginwindow or _mbsetupuser): the presets are kept.")) << result.err;
        EXPECT_TRUE (result.out.startsWith ("Old presets (1.0.7 or earlier): keep (--old-presets keep)\n")) << result.out;
    }
    else
    {
        const auto user = juce::String (row.copiedInto) == "home" ? "tester" : "tester2";
        EXPECT_TRUE (result.out.contains (juce::String ("Presets of: ") + user + " (/Users/" + user + ")\n")) << result.out;
    }
}

INSTANTIATE_TEST_SUITE_P (Rows,
                          ToolConsoleUser,
                          ::testing::Values (ConsoleRow { "NoConsole", "", nullptr },
                                             ConsoleRow { "RootAtTheLoginWindow", "root", nullptr },
                                             ConsoleRow { "TheFirstUser", "user", "home" },
                                             ConsoleRow { "TheSecondUser", "second", "home2" }),
                          [] (const ::testing::TestParamInfo<ConsoleRow>& param)
                          { return std::string (param.param.name); });

TEST_F (ToolUsersTest, TheChildThatActsAsTheUserCarriesNamesBeyondUffffAndNamesThatAreNotUtf8)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    // Kept (the same preset is there) and taken (a different one is): both are named in the log.
    const std::string clef = "\xf0\x9d\x84\x9e Clef.preset", raw = "\xff Raw.preset", keys = "\xf0\x9f\x8e\xb9 Keys.preset";
    InstalledState installed = vst3Installed();

    for (const auto& name : { clef, raw })
        installed = installed + oldPresetOf ("~", name, "same") + InstalledState { file (newPresets + "/Presets/" + name, "same") };

    installed = installed + oldPresetOf ("~", keys, "old keys") + InstalledState { file (newPresets + "/Presets/" + keys, "new keys") };

    const auto runAs = [&] (bool root)
    {
        auto options = optionsFor (installed, root ? "root" : "user");
        options.asRoot = root;
        ToolUnderTest tool (options);
        return tool.run (root ? juce::StringArray { "--user", "tester" } : juce::StringArray {});
    };

    const auto own = runAs (false);
    const auto forTheUser = runAs (true);
    const auto logOf = [] (const juce::String& out)
    { return out.fromFirstOccurrenceOf ("\n\n", false, false); };

    // The user's own run copies in its own process: what the child's answer must give back unchanged.
    EXPECT_TRUE (own.out.contains ("Kept the preset already in the new location: " + juce::String::fromUTF8 (clef.c_str()))) << own.out;
    EXPECT_TRUE (own.out.contains (juce::String::fromUTF8 (keys.c_str()))) << own.out;
    EXPECT_TRUE (own.out.contains (" Raw.preset")) << own.out;
    EXPECT_EQ (logOf (forTheUser.out).toStdString(), logOf (own.out).toStdString()) << forTheUser.err;
    EXPECT_EQ (forTheUser.exitCode, own.exitCode) << forTheUser.err;
}
} // namespace

namespace
{
struct RefusedRow
{
    const char* name;
    juce::StringArray arguments;
    bool asRoot;
    juce::String complaint;
};

void PrintTo (const RefusedRow& row, std::ostream* stream) { *stream << row.name; }

class ToolRefuses : public ToolUsersTest
    , public ::testing::WithParamInterface<RefusedRow>
{
};

TEST_P (ToolRefuses, NamesWhyExitsTwoAndChangesNothing)
{
    const auto& row = GetParam();

    if (row.asRoot && geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    auto options = optionsFor (vst3Installed() + oldPresetOf ("~", "warm.preset", "warm"), "run");
    options.asRoot = row.asRoot;
    ToolUnderTest tool (options);
    const auto before = MachineSnapshot (tool.layOutTwin());
    const auto result = tool.run (row.arguments);

    EXPECT_EQ (result.exitCode, 2) << result.out << result.err;
    EXPECT_EQ (result.out, juce::String());
    EXPECT_TRUE (result.err.startsWith ("lumeno-uninstall: " + row.complaint + "\n")) << result.err;
    EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());
}

INSTANTIATE_TEST_SUITE_P (Rows,
                          ToolRefuses,
                          ::testing::Values (RefusedRow { "CheckWithAnotherOption", { "--check", "--dry-run" }, false, "--check scans only: it takes no other option but --json, not --dry-run" },
                                             RefusedRow { "AllUsersAndAUser", { "--all-users", "--user", "tester" }, false, "--all-users and --user cannot go together: --all-users is every user" },
                                             RefusedRow { "TheChildsOptionAsRoot", { "--as-preset-owner" }, true, "--as-preset-owner is for the child that acts as a user, never for root" }),
                          [] (const ::testing::TestParamInfo<RefusedRow>& param)
                          { return std::string (param.param.name); });
} // namespace
