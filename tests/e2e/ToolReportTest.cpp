// What a program reads from lumeno-uninstall: the JSON document, parsed with
// nlohmann/json as a fleet's scripts would, and the dry run's text, each on a
// real machine in the sandbox.

#include "E2eFixture.h"
#include "ExpectedLog.h"
#include "ProductLayout.h"
#include "ScenarioTable.h"
#include "ToolUnderTest.h"

#include <nlohmann/json.hpp>

#include <regex>

#include <unistd.h>

namespace
{
using namespace ProductPaths;
using Json = nlohmann::json;

const char* const needsTwoUids = "the tool runs as a user apart from root only when the sandbox's launcher is started by root";

// A home whose name holds a bell, ESC and a line feed, and after it what the dry run's own lines say.
const std::string controlHome = "/Users/te\a\x1b[31m\nRoot would run:\n  nothing\n\nNothing was changed (dry run).";
const std::string controlHomeAsShown = "/Users/te\\x07\\x1b[31m\\nRoot would run:\\n  nothing\\n\\nNothing was changed (dry run).";

std::string under (const std::string& home, const std::string& path) { return home + path.substr (1); }

class ToolReport : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (! HasFailure())
            E2eTest::getWorkFolder().deleteRecursively();
    }

    static ToolUnderTest::Options machine (const InstalledState& installed, const std::string& home = {}, const char* folder = "machine")
    {
        ToolUnderTest::Options options;
        options.workFolder = E2eTest::getWorkFolder().getChildFile (folder);
        options.installed = installed;
        options.home = juce::String::fromUTF8 (home.data(), static_cast<int> (home.size()));
        return options;
    }

    static Json parsed (const ToolUnderTest::Result& result)
    {
        const auto out = result.out.toStdString();
        return Json::parse (out.begin(), out.end(), nullptr, false);
    }

    static InstalledState presetsOnBothSides()
    {
        return bundle (vst3Bundle) + InstalledState { receipt (vst3Receipt), file (oldPresets + "/Presets/warm.preset", "old warm"), file (newPresets + "/Presets/cold.preset", "new cold") };
    }
};

std::string hexOf (const std::string& bytes)
{
    std::string hex;

    for (const auto byte : bytes)
        hex += juce::String::toHexString (static_cast<unsigned char> (byte)).paddedLeft ('0', 2).toStdString();

    return hex;
}
} // namespace

TEST_F (ToolReport, DryRunShowsAControlCharacterAndALineFeedInAPathEscapedAndForgesNoLine)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    ToolUnderTest tool (machine (presetsOnBothSides(), controlHome));
    const auto dry = tool.run ({ "--dry-run", "--new-presets", "delete" });
    const auto lines = juce::StringArray::fromLines (dry.out.trimEnd());

    EXPECT_EQ (dry.exitCode, 0) << dry.err;
    EXPECT_FALSE (dry.out.containsChar (0x1b)) << "ESC reaches the terminal";
    EXPECT_FALSE (dry.out.containsChar ('\a'));
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_EQ (lines[lines.size() - 1], "Nothing was changed (dry run).");
    EXPECT_EQ (lines.indexOf ("Nothing was changed (dry run)."), lines.size() - 1) << dry.out;
    EXPECT_EQ (lines.indexOf ("Root would run:", false, lines.indexOf ("Root would run:") + 1), -1) << dry.out;
    EXPECT_TRUE (lines.contains ("    path: " + juce::String (under (controlHomeAsShown, newPresets)))) << dry.out;

    // The list as shown is escaped too, and says so: the real one has the real bytes.
    const auto rootList = lines[lines.indexOf ("Root would run:") + 1];
    EXPECT_TRUE (rootList.contains ("cd -P -- \"" + under (controlHomeAsShown, "~/Documents/marlbeck") + "\"")) << rootList;
    EXPECT_TRUE (lines[lines.indexOf ("Root would run:") + 2].startsWith ("  (shown escaped: \\\\ is a backslash;")) << dry.out;
}

TEST_F (ToolReport, JsonCarriesAControlCharacterAndALineFeedInAPathExactly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    ToolUnderTest tool (machine (presetsOnBothSides(), controlHome));
    const auto result = tool.run ({ "--json", "--new-presets", "delete" });
    auto document = parsed (result);

    ASSERT_FALSE (document.is_discarded()) << result.out;
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (document["summary"]["exitStatus"], result.exitCode);
    EXPECT_EQ (document["presets"]["owner"]["home"], controlHome);
    EXPECT_EQ (document["presets"]["copy"]["from"], under (controlHome, oldPresets) + "/Presets");
    EXPECT_EQ (document["presets"]["copy"]["to"], under (controlHome, newPresets) + "/Presets");
    EXPECT_EQ (document["presets"]["transferred"], Json::array ({ "warm.preset" }));
    EXPECT_NE (document["rootList"].get<std::string>().find (controlHome), std::string::npos) << "the list root runs has the real bytes";

    bool seen = false;

    for (const auto& component : document["components"])
    {
        if (component["id"] != "presets")
            continue;

        seen = true;
        EXPECT_EQ (component["paths"], Json::array ({ under (controlHome, newPresets) }));
        EXPECT_EQ (component["outcome"], "uninstalled");
    }

    EXPECT_TRUE (seen) << result.out;
    EXPECT_EQ (document["log"].get<std::string>().find ('\x1b'), std::string::npos) << "the log in it is escaped as ever";
}

TEST_F (ToolReport, JsonNamesItsVersionsAndEachComponentByItsId)
{
    // With one uid the tool is root, and root deletes no presets without a user.
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    ToolUnderTest tool (machine (bundle (vst3Bundle) + InstalledState { receipt (vst3Receipt) }));
    const auto version = tool.run ({ "--version" });
    const auto result = tool.run ({ "--json", "--dry-run", "--old-presets", "delete", "--new-presets", "delete" });
    auto document = parsed (result);

    ASSERT_FALSE (document.is_discarded()) << result.out;
    EXPECT_EQ (document["schemaVersion"], 2);
    EXPECT_EQ (version.out, "lumeno-uninstall " + juce::String (document["toolVersion"].get<std::string>()) + "\n");

    std::vector<std::string> ids, labels;

    for (const auto& component : document["components"])
    {
        ids.push_back (component["id"]);
        labels.push_back (component["name"]);
    }

    ASSERT_EQ (ids, (std::vector<std::string> { "aax-old", "au-old", "vst2-old", "common-old", "aax", "au", "vst2", "vst3", "common", "presets-old", "presets" })) << result.out;
    EXPECT_EQ (labels[7], "VST3");
    EXPECT_EQ (labels[10], "User preset files");
}

TEST_F (ToolReport, WithJsonAUsageErrorIsADocumentToo)
{
    const struct
    {
        juce::StringArray arguments;
        const char* error;
    } rows[] = {
        { { "--json", "--force" }, "unknown option '--force'" },
        { { "--json", "--old-presets", "move" }, "--old-presets takes keep, delete or copy, not 'move'" },
        { { "--dry-run", "now", "--json" }, "unexpected argument 'now'" },
        { { "--json", "--fo\x1bo" }, "unknown option '--fo\x1bo'" },
    };

    ToolUnderTest tool (machine (bundle (vst3Bundle)));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.error);
        const auto result = tool.run (row.arguments);
        auto document = parsed (result);

        EXPECT_EQ (result.exitCode, 2);
        ASSERT_FALSE (document.is_discarded()) << result.out;
        EXPECT_EQ (document["error"], juce::String (row.error).replace ("\x1b", "\\x1b").toStdString()) << "an argument in it shown escaped, as on standard error";
        EXPECT_EQ (document["exitStatus"], 2);
        EXPECT_EQ (document["schemaVersion"], 2);
        EXPECT_TRUE (document["toolVersion"].is_string());
        EXPECT_TRUE (result.err.startsWith ("lumeno-uninstall: " + juce::String (row.error).replace ("\x1b", "\\x1b"))) << result.err;
    }
}

TEST_F (ToolReport, NamesBeyondUffffAndNamesThatAreNotUtf8ComeBackExactly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    const std::string keys = "\xf0\x9f\x8e\xb9 keys.preset"; // U+1F3B9
    const std::string backslash = "a\\nb.preset"; // a backslash and n, no line feed
    const std::string notUtf8 = "b\x80"
                                "d.preset";

    ToolUnderTest tool (machine ({ file (oldPresets + "/Presets/" + keys, "keys"), file (oldPresets + "/Presets/" + backslash, "slash"), file (oldPresets + "/Presets/" + notUtf8, "byte") }));
    const auto result = tool.run ({ "--json" });
    auto document = parsed (result);

    ASSERT_FALSE (document.is_discarded()) << result.out;
    EXPECT_EQ (result.exitCode, 1) << "the name that is not UTF-8 is not copied";

    auto transferred = document["presets"]["transferred"].get<std::vector<std::string>>();
    std::sort (transferred.begin(), transferred.end());
    EXPECT_EQ (transferred, (std::vector<std::string> { backslash, keys }));

    const auto failedPath = under (defaultHome, newPresets) + "/Presets/" + notUtf8;
    const auto shownPath = under (defaultHome, newPresets) + "/Presets/b\\x80d.preset";
    ASSERT_EQ (document["presets"]["notTransferred"].size(), 1u) << result.out;
    EXPECT_EQ (document["presets"]["notTransferred"][0]["path"], (Json { { "text", shownPath }, { "bytes", hexOf (failedPath) } }));

    // The log shows both names apart from a real line feed and a real byte.
    const auto log = document["log"].get<std::string>();
    EXPECT_NE (log.find ("    " + shownPath), std::string::npos) << log;
    EXPECT_EQ (log.find (notUtf8), std::string::npos) << log;
}

TEST_F (ToolReport, DryRunNamesThePresetsWhoseNamesADifferentPresetTakes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    const InstalledState installed {
        file (oldPresets + "/Presets/warm.preset", "old warm"),
        file (newPresets + "/Presets/warm.preset", "new warm"), // one size, other bytes
        file (oldPresets + "/Presets/Bank/bright.preset", "bright"),
        file (newPresets + "/Presets/Bank/bright.preset", "bright"), // the same preset
        file (oldPresets + "/Presets/Bank/soft.preset", "soft"),
        file (newPresets + "/Presets/Bank/soft.preset", "much softer"), // another size
        file (oldPresets + "/Presets/cold.preset", "cold"), // not there yet
    };
    const auto newFolder = under (defaultHome, newPresets) + "/Presets";
    const std::vector<std::string> taken { newFolder + "/Bank/soft.preset", newFolder + "/warm.preset" };

    ToolUnderTest tool (machine (installed));
    const MachineSnapshot before (tool.layOutTwin());
    const auto dry = tool.run ({ "--dry-run" });
    const auto lines = juce::StringArray::fromLines (dry.out);
    const auto heading = lines.indexOf ("  Names a different preset already takes in the new location (these stay in the old location):");

    EXPECT_EQ (dry.exitCode, 0) << dry.err;
    ASSERT_GE (heading, 0) << dry.out;
    EXPECT_EQ (lines[heading + 1], juce::String ("    ") + taken[0]);
    EXPECT_EQ (lines[heading + 2], juce::String ("    ") + taken[1]);
    EXPECT_FALSE (lines[heading + 3].startsWith ("    ")) << dry.out;
    EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());

    auto document = parsed (tool.run ({ "--dry-run", "--json" }));
    ASSERT_FALSE (document.is_discarded());
    EXPECT_EQ (document["presets"]["taken"], Json (taken));

    // As root for the user, the child that acts as them looks, and changes nothing either.
    auto asRoot = machine (installed, {}, "root");
    asRoot.asRoot = true;
    ToolUnderTest rootTool (asRoot);
    const MachineSnapshot rootBefore (rootTool.layOutTwin());
    auto rootDocument = parsed (rootTool.run ({ "--dry-run", "--json", "--user", "tester", "--old-presets", "copy" }));
    ASSERT_FALSE (rootDocument.is_discarded());
    EXPECT_EQ (rootDocument["presets"]["taken"], Json (taken));
    EXPECT_EQ (rootDocument["presets"]["owner"]["user"], "tester");
    EXPECT_EQ (MachineSnapshot::describeDifferences (rootBefore, MachineSnapshot (rootTool.getMachineFolder())), juce::String());
}

// The dry run's list and the JSON document against the table's runs and their log.
namespace
{
using namespace ScenarioTable;
namespace text = expectedLog;

/** The list with each examined entry's device and inode written as "DEVICE
    INODE": two machines laid out alike differ in their inodes only. */
juce::String withoutIdentities (const juce::String& list)
{
    static const std::regex identity (R"(= "[0-9]+ [0-9]+" \])");
    return std::regex_replace (list.toStdString(), identity, "= \"DEVICE INODE\" ]");
}

/** The list's line for a location: root's own folders plainly, the home's
    removing the examined entry only, as the user may change the way to it. */
juce::String removalLineOf (const juce::String& path)
{
    if (! path.startsWith (defaultHome + "/"))
        return "sudo rm -rf \"" + path + "\";";

    const auto parent = "\"" + path.upToLastOccurrenceOf ("/", false, false) + "\"";
    const auto name = "\"" + path.fromLastOccurrenceOf ("/", false, false) + "\"";
    return "cd -P -- " + parent + " && [ \"$(pwd -P)\" = " + parent + " ] && q=$(mktemp -d ./.lumeno-uninstall.XXXXXX) && { (cd -P -- \"$q\" && "
           + "[ \"$(stat -c '%u %a' .)\" = \"$(id -u) 700\" ] && mv -n -- \"../" + name.substring (1) + " . && if [ \"$(stat -c '%d %i' -- " + name + ")\" = \"DEVICE INODE\" ]; "
           + "then rm -rf -- " + name + " || mv -n -- " + name + " ..; else mv -n -- " + name + " ..; fi); rmdir -- \"$q\"; }; cd /;";
}
} // namespace

TEST_F (ToolTest, DryRunShowsTheListTheRunRunsAndChangesNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    const auto& scenario = scenarioNamed ("EverythingPresentDeleteBothPresets");
    const juce::StringArray arguments { "--dry-run", "--old-presets", "delete", "--new-presets", "delete" };

    // Listed inside, before and after, with everything a change could touch
    // but the access time: kind, mode, owner, size, times, link target, content.
    const juce::String script = "list () { for top in /Library /Users/tester /var/db/receipts; do"
                                " find \"$top\" -printf '%p %y %M %U:%G %s %T@ %C@ %l\\n'; find \"$top\" -type f -exec sha256sum {} +; done 2> /dev/null | LC_ALL=C sort; };"
                                " list > /tmp/before; \"$@\" > /tmp/out; status=$?; list > /tmp/after;"
                                " cat /tmp/out; echo \"status $status\"; cmp -s /tmp/before /tmp/after && echo unchanged; wc -l < /tmp/before";

    ToolUnderTest tool (toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile ("dry")));
    const auto dry = tool.runScript (script, arguments);
    const auto lines = juce::StringArray::fromLines (dry.out.trimEnd());

    ASSERT_GE (lines.size(), 3) << dry.out << dry.err;
    EXPECT_EQ (lines[lines.size() - 3], "status 0") << dry.err;
    EXPECT_EQ (lines[lines.size() - 2], "unchanged");
    EXPECT_GT (lines[lines.size() - 1].getIntValue(), 50) << "the listing saw too little to show anything";

    // The very list the run then hands to root.
    auto runOptions = toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile ("run"));
    runOptions.prompt = "cancel";
    ToolUnderTest run (runOptions);
    const auto ran = run.run ({ "--json", "--old-presets", "delete", "--new-presets", "delete" });
    const auto rootList = juce::JSON::parse (ran.out)["rootList"].toString();

    ASSERT_TRUE (rootList.isNotEmpty()) << ran.out << ran.err;
    EXPECT_TRUE (withoutIdentities (dry.out).contains ("\n  " + withoutIdentities (rootList.trimEnd()) + "\n")) << dry.out;

    for (const auto& path : juce::StringArray { aaxBundle, vst3Bundle, newCommonFiles, inHome (defaultHome, oldPresets), inHome (defaultHome, newPresets) })
        EXPECT_TRUE (withoutIdentities (rootList).contains (removalLineOf (path))) << path;

    EXPECT_TRUE (dry.out.contains ("    receipt: " + vst3Receipt)) << dry.out;
    EXPECT_TRUE (dry.out.contains ("    path: " + inHome (defaultHome, newPresets))) << dry.out;
    EXPECT_TRUE (dry.out.contains ("  new (1.1.0 and later): deleted with the rest")) << dry.out;
}

TEST_F (ToolTest, JsonSaysWhatTheLogSays)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    auto scenario = scenarioNamed ("OneRemovalFailsInAReadOnlyFolder");
    scenario.installed = scenario.installed + oldPresetFiles();
    scenario.oldPresets = OldPresets::move;
    const auto arguments = toolArguments (scenario);

    ToolUnderTest plain (toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile ("plain")));
    const auto logRun = plain.run (arguments);
    ToolUnderTest withJson (toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile ("json")));
    auto jsonArguments = arguments;
    jsonArguments.add ("--json");
    const auto jsonRun = withJson.run (jsonArguments);

    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (jsonRun.out, document).wasOk()) << jsonRun.out;
    EXPECT_FALSE (jsonRun.err.contains ("lumeno-uninstall: ")) << "no progress with --json: " << jsonRun.err;

    const auto log = document["log"].toString();
    EXPECT_EQ (toolChoices (scenario) + log, logRun.out);
    EXPECT_EQ (log, asToolPrintsIt (scenario.expectedLog + text::presetsTransferred));

    EXPECT_EQ (jsonRun.exitCode, 1);
    EXPECT_EQ (static_cast<int> (document["summary"]["exitStatus"]), jsonRun.exitCode);
    EXPECT_EQ (document["summary"]["result"].toString(), "errors");

    const auto* components = document["components"].getArray();
    ASSERT_NE (components, nullptr);
    ASSERT_EQ (components->size(), 9);
    int reported = 0;

    for (const auto& component : *components)
    {
        const auto name = component["name"].toString();
        const auto heading = name + "\n" + juce::String::repeatedString ("-", name.length()) + "\n\n";
        const auto outcome = component["outcome"].toString();
        const auto section = log.fromFirstOccurrenceOf (heading, false, false).upToFirstOccurrenceOf ("\n\n\n", false, false);

        if (outcome == "absent")
        {
            EXPECT_FALSE (log.contains (heading)) << name;
            EXPECT_FALSE (static_cast<bool> (component["present"])) << name;
            continue;
        }

        ++reported;
        ASSERT_TRUE (log.contains (heading)) << name;
        EXPECT_EQ (section.contains (LogTexts::removed), outcome == "uninstalled") << name << ": " << outcome;

        const auto* left = component["left"]["paths"].getArray();
        ASSERT_NE (left, nullptr);
        EXPECT_EQ (! left->isEmpty(), section.contains (LogTexts::pathRemains)) << name;

        if (! left->isEmpty())
        {
            EXPECT_TRUE (section.contains ("    " + left->getFirst().toString())) << name;
        }
    }

    EXPECT_EQ (reported, 5);

    juce::StringArray transferred;

    for (const auto& name : *document["presets"]["transferred"].getArray())
        transferred.add (name.toString());

    transferred.sort (false);
    EXPECT_EQ (transferred.joinIntoString (","), "Bank/bright.preset,warm.preset");
    EXPECT_TRUE (document["presets"]["notTransferred"].getArray()->isEmpty());
}

TEST_F (ToolTest, AUsageErrorWithJsonIsAJsonDocument)
{
    ToolUnderTest tool (toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder()));
    const auto result = tool.run ({ "--json", "--force" });

    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (result.out, document).wasOk()) << result.out;
    EXPECT_EQ (document["error"].toString(), "unknown option '--force'");
    EXPECT_EQ (static_cast<int> (document["exitStatus"]), 2);
    EXPECT_EQ (result.exitCode, 2);
}
