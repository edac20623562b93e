#include "LogTexts.h"
#include "TestSupport.h"

#include "catalogue/PathCheck.h"
#include "dialog/run/RemovalCheck.h"
#include "dialog/run/RunReport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

namespace
{
using namespace TestSupport;

const juce::String bannerLine (LogTexts::bannerLine);

TEST (RunReport, BannerIsTheTitleBetweenTwoLinesOfFortyThreeHashes)
{
    ASSERT_EQ (bannerLine.length(), 43);
    EXPECT_EQ (RunReport::banner (RunReport::oldVersionBanner),
               bannerLine + "\r\n# pre-1.1.0 version\r\n" + bannerLine + "\r\n\r\n\r\n");
    EXPECT_EQ (RunReport::banner (RunReport::currentVersionBanner),
               bannerLine + "\r\n# Current version\r\n" + bannerLine + "\r\n\r\n\r\n");
}

TEST (RunReport, SectionHeadingIsUnderlinedByOneHyphenPerCharacter)
{
    const struct
    {
        juce::String name;
        juce::String expected;
    } cases[] = {
        { "AAX (pre 1.1.0)", "AAX (pre 1.1.0)\r\n---------------\r\n\r\n" },
        { "VST3", "VST3\r\n----\r\n\r\n" },
        { "User preset files (pre 1.1.0)", "User preset files (pre 1.1.0)\r\n-----------------------------\r\n\r\n" },
        // Characters, not bytes: a name with a two-byte letter gets one hyphen for it.
        { juce::CharPointer_UTF8 ("Zo\xc3\xab"), juce::CharPointer_UTF8 ("Zo\xc3\xab\r\n---\r\n\r\n") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (RunReport::sectionHeading (c.name), c.expected);
    }
}

TEST (RunReport, SummaryEitherCheersOrPointsAtTheLog)
{
    EXPECT_EQ (RunReport::summary (true),
               bannerLine + "\r\n\r\n" + LogTexts::allRemoved + "\r\n\r\n\r\n");
    EXPECT_EQ (RunReport::summary (false),
               bannerLine + "\r\n\r\n" + LogTexts::errors + "\r\n" + LogTexts::errorsHint + "\r\n\r\n\r\n");
}

TEST (RunReport, FixedTexts)
{
    EXPECT_EQ (juce::String (RunReport::nothingFound), "Could not find any components to uninstall, so I guess everything is in order.");
    EXPECT_EQ (RunReport::scanFailed ("popen() failed!"),
               "Could not check which components are installed: popen() failed!\r\n\r\nNothing was removed.");
    EXPECT_EQ (RunReport::scanFailed ("no\r\nHoorraah!"),
               "Could not check which components are installed: no\\r\\nHoorraah!\r\n\r\nNothing was removed.");
}

//==============================================================================
using Untouched = Payload::Untouched;
using Receipt = ComponentCheck::Receipt;

/** What the check found of a component, as the run hands it to the report. */
ComponentCheck found (juce::String name, juce::StringArray pathsLeft, juce::Array<Receipt> receiptsLeft = {}, juce::Array<Untouched> leftAlone = {}, juce::Array<Payload::Link> linksRemoved = {})
{
    return { std::move (name), false, std::move (pathsLeft), std::move (leftAlone), std::move (receiptsLeft), std::move (linksRemoved) };
}

Receipt stillRegistered (const char* identifier) { return { identifier, std::nullopt }; }
Receipt notChecked (const char* identifier, const char* error) { return { identifier, std::string (error) }; }

struct SectionCase
{
    const char* description;
    ComponentCheck check;
    juce::String expectedBody; ///< after the heading
    bool expectedFailed;
};

void PrintTo (const SectionCase& c, std::ostream* os) { *os << c.description; }

class SectionFromFindings : public ::testing::TestWithParam<SectionCase>
{
};

TEST_P (SectionFromFindings, WritesTheComponentsSection)
{
    const auto& c = GetParam();

    EXPECT_EQ (RunReport::section (c.check), RunReport::sectionHeading (c.check.name) + c.expectedBody);
    EXPECT_EQ (c.check.failed(), c.expectedFailed);
}

const SectionCase sectionCases[] = {
    { "pathRemains", found ("VST3", { "/Library/Audio/Plug-Ins/VST3/lumeno.vst3" }), "Unable to remove:\r\n    /Library/Audio/Plug-Ins/VST3/lumeno.vst3\r\n\r\n\r\n\r\n", true },
    { "folderRemains", found ("Common files", { "/opt/Application Support/marlbeck/lumeno" }), "Unable to remove:\r\n    /opt/Application Support/marlbeck/lumeno\r\n\r\n\r\n\r\n", true },
    { "onlyFirstRemainingPathNamed", found ("AU", { "/first.component", "/second.component" }), "Unable to remove:\r\n    /first.component\r\n\r\n\r\n\r\n", true },
    { "receiptRemains", found ("AU (pre 1.1.0)", {}, { stillRegistered ("com.marl-beck.lumeno.au") }), "Unable to remove installation package\r\n\r\n\r\n", true },
    { "pathAndReceiptRemain", found ("VST2", { "/Library/Audio/Plug-Ins/VST/lumeno.vst" }, { stillRegistered ("com.marlbeck.lumeno.vst") }), "Unable to remove:\r\n    /Library/Audio/Plug-Ins/VST/lumeno.vst\r\n\r\nUnable to remove installation package\r\n\r\n\r\n", true },
    { "fullyRemoved", found ("AAX", {}), "Component uninstalled succesfully\r\n\r\n\r\n", false },
    { "presentOnlyThroughItsReceipt", found ("AAX (pre 1.1.0)", {}), "Component uninstalled succesfully\r\n\r\n\r\n", false },
    { "receiptQueryThrows", found ("Common files (pre 1.1.0)", {}, { notChecked ("com.marl-beck.lumeno.common", "popen() failed!") }), "Unable to check installation package: popen() failed!\r\n\r\n\r\n", true },
    { "receiptQueryRunsOutOfMemory", found ("AU", {}, { notChecked ("com.marlbeck.lumeno.au", "std::bad_alloc") }), "Unable to check installation package: std::bad_alloc\r\n\r\n\r\n", true },
    { "receiptsInTheirOrder", found ("AU", {}, { notChecked ("com.marlbeck.lumeno.au", "no\r\nanswer"), stillRegistered ("com.marlbeck.lumeno.au.extra") }), "Unable to check installation package: no\\r\\nanswer\r\nUnable to remove installation package\r\n\r\n\r\n", true },
    { "couldNotBeExamined", found ("VST2", {}, {}, { { "/Library/Audio/Plug-Ins/VST/lumeno.vst", {}, Untouched::Reason::cannotExamine } }), "Unable to remove:\r\n    /Library/Audio/Plug-Ins/VST/lumeno.vst\r\n\r\n\r\n\r\n", true },
    { "leadsToPresetsThatStay", found ("Common files", {}, {}, { { "/opt/Application Support/marlbeck/lumeno", "/Users/u/Documents/marlbeck/lumeno", Untouched::Reason::leadsIntoPresetsThatStay } }), "Left alone, as it leads to presets that stay: /opt/Application Support/marlbeck/lumeno -> /Users/u/Documents/marlbeck/lumeno\r\n\r\n\r\n\r\n", true },
    { "leadsToPresetsThatStayUnderItsOwnPath", found ("User preset files", {}, {}, { { "/Users/u/Documents/marlbeck/lumeno", "/Users/u/Documents/marlbeck/lumeno", Untouched::Reason::leadsIntoPresetsThatStay } }), "Left alone, as it leads to presets that stay: /Users/u/Documents/marlbeck/lumeno\r\n\r\n\r\n\r\n", true },
    { "leadsOutOfTheHomeFolder", found ("User preset files", {}, {}, { { "/Users/u/Documents/marlbeck/lumeno", "/Library/Other/lumeno", Untouched::Reason::leadsOutOfHome } }), "Left alone, as it leads out of the home folder: /Users/u/Documents/marlbeck/lumeno -> /Library/Other/lumeno\r\n\r\n\r\n\r\n", true },
    { "leadsIntoAHomeFolder", found ("Common files (pre 1.1.0)", {}, {}, { { "/opt/Application Support/marl-beck/lumeno", "/Users/u/Documents/lumeno", Untouched::Reason::leadsIntoAHome } }), "Left alone, as it leads into a home folder: /opt/Application Support/marl-beck/lumeno -> /Users/u/Documents/lumeno\r\n\r\n\r\n\r\n", true },
    { "leadsOutOfItsFolder", found ("Common files", {}, {}, { { "/opt/Application Support/marlbeck/lumeno", "/Library/Shared/lumeno", Untouched::Reason::leadsOutOfItsFolder } }), "Left alone, as it leads out of the folder it belongs in: /opt/Application Support/marlbeck/lumeno -> /Library/Shared/lumeno\r\n\r\n\r\n\r\n", true },
    { "refusedToLookThere", found ("User preset files", {}, {}, { { "/Users/u/Documents/marlbeck/lumeno", {}, Untouched::Reason::refused, EPERM } }), "Could not look into /Users/u/Documents/marlbeck/lumeno: Operation not permitted\r\n\r\n\r\n\r\n", true },
    { "onlyALinkWasRemoved", found ("Common files", {}, {}, {}, { Payload::Link { "/Users/u/no such folder/lumeno", "/Users/u/Documents/marlbeck/lumeno" } }), "Component uninstalled succesfully\r\nOnly a link was removed: /Users/u/no such folder/lumeno; what it led to is still at /Users/u/Documents/marlbeck/lumeno\r\n\r\n\r\n", false },
    // A name from the machine can neither end a line nor start one of its own.
    { "crLfInARemainingPath", found ("VST3", { "/Library/a\r\nHoorraah!.vst3" }), "Unable to remove:\r\n    /Library/a\\r\\nHoorraah!.vst3\r\n\r\n\r\n\r\n", true },
    { "backslashInARemainingPath", found ("VST3", { "/Library/a\\r\\nb.vst3" }), "Unable to remove:\r\n    /Library/a\\\\r\\\\nb.vst3\r\n\r\n\r\n\r\n", true },
    // What the scan left alone it names escaped already: shown once, not twice.
    { "crLfInAPathThatCouldNotBeExamined", found ("VST2", {}, {}, { { escapedForLog (std::string ("/Library/a\r\n\tb/lumeno.vst")), {}, Untouched::Reason::cannotExamine } }), "Unable to remove:\r\n    /Library/a\\r\\n\\tb/lumeno.vst\r\n\r\n\r\n\r\n", true },
    { "iconFileWhereALinkLeads", found ("Common files", {}, {}, { { "/opt/Application Support/marlbeck/lumeno", escapedForLog (std::string ("/Users/u/Documents/marlbeck/Icon\r")), Untouched::Reason::leadsIntoPresetsThatStay } }), "Left alone, as it leads to presets that stay: /opt/Application Support/marlbeck/lumeno -> /Users/u/Documents/marlbeck/Icon\\r\r\n\r\n\r\n\r\n", true },
    { "pathNotValidUtf8", found ("User preset files (pre 1.1.0)", {}, {}, { { "/Users/u\\x80/Documents/marl-beck/lumeno", {}, Untouched::Reason::notUtf8 } }), "Left alone, as its path is not valid UTF-8: /Users/u\\x80/Documents/marl-beck/lumeno\r\n\r\n\r\n\r\n", true },
};

INSTANTIATE_TEST_SUITE_P (RunReport,
                          SectionFromFindings,
                          ::testing::ValuesIn (sectionCases),
                          [] (const ::testing::TestParamInfo<SectionCase>& section)
                          { return std::string (section.param.description); });

TEST (RunReport, TheCurrentVersionsBannerFollowsOldSectionsOnly)
{
    auto old = found ("VST2 (pre 1.1.0)", {});
    old.old = true;
    const auto current = found ("VST3", { "/Library/Audio/Plug-Ins/VST3/lumeno.vst3" });

    EXPECT_EQ (RunReport::removalReport ({ current, old }),
               juce::StringArray (RunReport::banner (RunReport::oldVersionBanner), RunReport::section (old), RunReport::banner (RunReport::currentVersionBanner), RunReport::section (current), RunReport::summary (false)));
    EXPECT_EQ (RunReport::removalReport ({ found ("VST3", {}) }),
               juce::StringArray (RunReport::section (found ("VST3", {})), RunReport::summary (true)));
}

//==============================================================================
/** A component of the test's own, whose lists the test fills itself. */
class FixturePayload : public Payload
{
public:
    explicit FixturePayload (juce::String labelToUse)
        : label (std::move (labelToUse))
    {
    }

    juce::String getName() const override { return label; }
    const char* getId() const override { return "fixture"; }
    Kind kind() const override { return Kind::bundle; }
    void findFiles() override {}
    void findPackages() override {}

private:
    juce::String label;
};

enum class ReceiptState
{
    gone,
    stillThere,
    queryThrows,
    queryRunsOutOfMemory
};

struct CheckCase
{
    const char* description;
    juce::StringArray files; ///< relative to the fixture folder; "file:", "folder:" and "brokenlink:" ones are made
    juce::StringArray packages;
    ReceiptState receipt;
    juce::StringArray expectedPathsLeft; ///< PATHn stands for the nth made file's full path, FOLDER for the fixture folder
    juce::StringArray expectedReceiptErrors; ///< for each receipt left: "" when still registered, else the error
    juce::Array<Payload::Link> links = {}; ///< FOLDER stands for the fixture folder
    int expectedLinksRemoved = 0;
};

void PrintTo (const CheckCase& c, std::ostream* os) { *os << c.description; }

class CheckAfterRemoval : public ::testing::TestWithParam<CheckCase>
{
protected:
    TemporaryJuceFolder folder;
};

TEST_P (CheckAfterRemoval, FindsWhatIsStillThere)
{
    const auto& c = GetParam();
    const auto fixture = folder.get().getFullPathName();
    FixturePayload payload ("VST3");
    juce::StringArray madePaths;

    for (const auto& entry : c.files)
    {
        if (entry.isEmpty())
        {
            payload.files.add (juce::File());
            continue;
        }

        const auto file = folder / (entry.containsChar (':') ? entry.fromFirstOccurrenceOf (":", false, false) : entry);

        if (entry.startsWith ("file:"))
        {
            ASSERT_TRUE (file.replaceWithText ("bundle"));
        }
        else if (entry.startsWith ("folder:"))
        {
            ASSERT_TRUE (file.createDirectory());
        }
        else if (entry.startsWith ("brokenlink:"))
        {
            ASSERT_TRUE ((folder / "nowhere").createSymbolicLink (file, true));
        }

        if (file.exists() || file.isSymbolicLink())
            madePaths.add (file.getFullPathName());

        payload.files.add (file);
    }

    payload.packages = c.packages;
    payload.leftAlone.add ({ "/Library/Audio/Plug-Ins/VST/lumeno.vst", {}, Untouched::Reason::cannotExamine });

    for (const auto& link : c.links)
        payload.links.add ({ link.path.replace ("FOLDER", fixture), link.leadsTo });

    juce::StringArray asked;
    const RemovalCheck::ReceiptQuery query = [&] (juce::String identifier)
    {
        asked.add (identifier);

        if (c.receipt == ReceiptState::queryThrows)
            throw std::runtime_error ("popen() failed!");

        if (c.receipt == ReceiptState::queryRunsOutOfMemory)
            throw std::bad_alloc();

        return c.receipt == ReceiptState::stillThere;
    };

    const auto check = RemovalCheck::of (payload, query);

    juce::StringArray expectedPaths;

    for (auto path : c.expectedPathsLeft)
    {
        for (int i = 0; i < madePaths.size(); ++i)
            path = path.replace ("PATH" + juce::String (i + 1), madePaths[i]);

        expectedPaths.add (path.replace ("FOLDER", fixture));
    }

    juce::StringArray receiptErrors;

    for (const auto& receipt : check.receiptsLeft)
        receiptErrors.add (receipt.checkFailed.value_or (std::string()));

    EXPECT_EQ (check.name, "VST3");
    EXPECT_EQ (check.pathsLeft, expectedPaths);
    EXPECT_EQ (receiptErrors, c.expectedReceiptErrors);
    EXPECT_EQ (check.leftAlone.size(), 1) << "the guard's decisions are handed on";
    EXPECT_EQ (check.linksRemoved.size(), c.expectedLinksRemoved);
    EXPECT_EQ (asked, c.packages) << "every recorded receipt is asked about once, in order";
}

const CheckCase checkCases[] = {
    { "pathRemains", { "file:lumeno.vst3" }, {}, ReceiptState::gone, { "PATH1" }, {} },
    { "folderRemains", { "folder:lumeno" }, { "com.marlbeck.lumeno.common" }, ReceiptState::gone, { "PATH1" }, {} },
    { "everyRemainingPathFound", { "gone.component", "file:first.component", "file:second.component" }, {}, ReceiptState::gone, { "PATH1", "PATH2" }, {} },
    { "receiptRemains", { "gone.component" }, { "com.marl-beck.lumeno.au" }, ReceiptState::stillThere, {}, { "" } },
    { "pathAndReceiptRemain", { "file:lumeno.vst" }, { "com.marlbeck.lumeno.vst" }, ReceiptState::stillThere, { "PATH1" }, { "" } },
    { "fullyRemoved", { "gone.aaxplugin" }, { "com.marlbeck.lumeno.aax" }, ReceiptState::gone, {}, {} },
    { "emptyPathCountsAsGone", { "" }, {}, ReceiptState::gone, {}, {} },
    // rm could not remove the link, though what it led to went: the link still stands.
    { "linkLeadingNowhereStillStands", { "", "brokenlink:lumeno.vst3" }, { "com.marlbeck.lumeno.vst3" }, ReceiptState::gone, { "PATH1" }, {} },
    { "receiptQueryThrows", { "gone" }, { "com.marl-beck.lumeno.common" }, ReceiptState::queryThrows, {}, { "popen() failed!" } },
    { "receiptQueryRunsOutOfMemory", {}, { "com.marlbeck.lumeno.au" }, ReceiptState::queryRunsOutOfMemory, {}, { "std::bad_alloc" } },
    { "onlyALinkWasRemoved", { "gone" }, {}, ReceiptState::gone, {}, {}, { Payload::Link { "FOLDER/gone", "/Users/u/Documents/marlbeck/lumeno" } }, 1 },
    { "aLinkStillThereIsNoRemovedLink", { "file:lumeno" }, {}, ReceiptState::gone, { "PATH1" }, {}, { Payload::Link { "FOLDER/lumeno", "/Users/u/Documents/marlbeck/lumeno" } }, 0 },
    { "crLfInARemainingPathIsKeptAsItIs", { "file:a\r\nHoorraah!.vst3" }, {}, ReceiptState::gone, { "FOLDER/a\r\nHoorraah!.vst3" }, {} },
};

INSTANTIATE_TEST_SUITE_P (RunReport,
                          CheckAfterRemoval,
                          ::testing::ValuesIn (checkCases),
                          [] (const ::testing::TestParamInfo<CheckCase>& check)
                          { return std::string (check.param.description); });
} // namespace
