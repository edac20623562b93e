#include "LogTexts.h"
#include "TestSupport.h"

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
/** A component of the test's own, whose lists the test fills itself. */
class FixturePayload : public Payload
{
public:
    explicit FixturePayload (juce::String labelToUse)
        : label (std::move (labelToUse))
    {
    }

    juce::String getName() const override { return label; }
    void findFiles() override {}
    void findPackages() override {}

private:
    juce::String label;
};

enum class Receipt
{
    gone,
    stillThere,
    queryThrows,
    queryRunsOutOfMemory
};

using Untouched = Payload::Untouched;

struct SectionCase
{
    const char* description;
    juce::String name;
    juce::StringArray files; ///< relative to the fixture folder; "file:", "folder:" and "brokenlink:" ones are made
    juce::StringArray packages;
    Receipt receipt;
    juce::String expectedBody; ///< after the heading; PATHn stands for the nth made file's full path, FOLDER for the fixture folder
    bool expectedFailed;
    juce::Array<Untouched> leftAlone = {};
    juce::Array<Payload::Link> links = {};
};

void PrintTo (const SectionCase& c, std::ostream* os) { *os << c.description; }

class AppendSection : public ::testing::TestWithParam<SectionCase>
{
protected:
    TemporaryJuceFolder folder;
};

TEST_P (AppendSection, WritesTheComponentsSection)
{
    const auto& c = GetParam();
    FixturePayload payload (c.name);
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
    payload.leftAlone = c.leftAlone;
    payload.links = c.links;

    juce::StringArray asked;
    const RunReport::ReceiptQuery query = [&] (juce::String identifier)
    {
        asked.add (identifier);

        if (c.receipt == Receipt::queryThrows)
            throw std::runtime_error ("popen() failed!");

        if (c.receipt == Receipt::queryRunsOutOfMemory)
            throw std::bad_alloc();

        return c.receipt == Receipt::stillThere;
    };

    const auto failed = RunReport::appendSection (payload, query) == RunReport::Outcome::failed;

    auto expected = (RunReport::sectionHeading (c.name) + c.expectedBody).replace ("FOLDER", folder.get().getFullPathName());

    for (int i = 0; i < madePaths.size(); ++i)
        expected = expected.replace ("PATH" + juce::String (i + 1), madePaths[i]);

    EXPECT_EQ (payload.report, expected);
    EXPECT_EQ (failed, c.expectedFailed);
    EXPECT_EQ (asked, c.packages) << "every recorded receipt is asked about once, in order";
}

const SectionCase sectionCases[] = {
    { "pathRemains", "VST3", { "file:lumeno.vst3" }, {}, Receipt::gone, "Unable to remove:\r\n    PATH1\r\n\r\n\r\n\r\n", true },
    { "folderRemains", "Common files", { "folder:lumeno" }, { "com.marlbeck.lumeno.common" }, Receipt::gone, "Unable to remove:\r\n    PATH1\r\n\r\n\r\n\r\n", true },
    { "onlyFirstRemainingPathNamed", "AU", { "gone.component", "file:first.component", "file:second.component" }, {}, Receipt::gone, "Unable to remove:\r\n    PATH1\r\n\r\n\r\n\r\n", true },
    { "receiptRemains", "AU (pre 1.1.0)", { "gone.component" }, { "com.marl-beck.lumeno.au" }, Receipt::stillThere, "Unable to remove installation package\r\n\r\n\r\n", true },
    { "pathAndReceiptRemain", "VST2", { "file:lumeno.vst" }, { "com.marlbeck.lumeno.vst" }, Receipt::stillThere, "Unable to remove:\r\n    PATH1\r\n\r\nUnable to remove installation package\r\n\r\n\r\n", true },
    { "fullyRemoved", "AAX", { "gone.aaxplugin" }, { "com.marlbeck.lumeno.aax" }, Receipt::gone, "Component uninstalled succesfully\r\n\r\n\r\n", false },
    { "presentOnlyThroughItsReceipt", "AAX (pre 1.1.0)", {}, { "com.marl-beck.lumeno.aax" }, Receipt::gone, "Component uninstalled succesfully\r\n\r\n\r\n", false },
    { "emptyPathCountsAsGone", "User preset files", { "" }, {}, Receipt::gone, "Component uninstalled succesfully\r\n\r\n\r\n", false },
    // rm could not remove the link, though what it led to went: the link still stands.
    { "linkLeadingNowhereStillStands", "VST3", { "", "brokenlink:lumeno.vst3" }, { "com.marlbeck.lumeno.vst3" }, Receipt::gone, "Unable to remove:\r\n    PATH1\r\n\r\n\r\n\r\n", true },
    { "receiptQueryThrows", "Common files (pre 1.1.0)", { "gone" }, { "com.marl-beck.lumeno.common" }, Receipt::queryThrows, "Unable to check installation package: popen() failed!\r\n\r\n\r\n", true },
    { "receiptQueryRunsOutOfMemory", "AU", {}, { "com.marlbeck.lumeno.au" }, Receipt::queryRunsOutOfMemory, "Unable to check installation package: std::bad_alloc\r\n\r\n\r\n", true },
    { "couldNotBeExamined", "VST2", {}, { "com.marlbeck.lumeno.vst" }, Receipt::gone, "Unable to remove:\r\n    /Library/Audio/Plug-Ins/VST/lumeno.vst\r\n\r\n\r\n\r\n", true, { { "/Library/Audio/Plug-Ins/VST/lumeno.vst", {}, Untouched::Reason::cannotExamine } } },
    { "leadsToPresetsThatStay", "Common files", {}, {}, Receipt::gone, "Left alone, as it leads to presets that stay: /opt/Application Support/marlbeck/lumeno -> /Users/u/Documents/marlbeck/lumeno\r\n\r\n\r\n\r\n", true, { { "/opt/Application Support/marlbeck/lumeno", "/Users/u/Documents/marlbeck/lumeno", Untouched::Reason::leadsIntoPresetsThatStay } } },
    { "leadsToPresetsThatStayUnderItsOwnPath", "User preset files", {}, {}, Receipt::gone, "Left alone, as it leads to presets that stay: /Users/u/Documents/marlbeck/lumeno\r\n\r\n\r\n\r\n", true, { { "/Users/u/Documents/marlbeck/lumeno", "/Users/u/Documents/marlbeck/lumeno", Untouched::Reason::leadsIntoPresetsThatStay } } },
    { "leadsOutOfTheHomeFolder", "User preset files", {}, {}, Receipt::gone, "Left alone, as it leads out of the home folder: /Users/u/Documents/marlbeck/lumeno -> /Library/Other/lumeno\r\n\r\n\r\n\r\n", true, { { "/Users/u/Documents/marlbeck/lumeno", "/Library/Other/lumeno", Untouched::Reason::leadsOutOfHome } } },
    { "leadsIntoAHomeFolder", "Common files (pre 1.1.0)", {}, {}, Receipt::gone, "Left alone, as it leads into a home folder: /opt/Application Support/marl-beck/lumeno -> /Users/u/Documents/lumeno\r\n\r\n\r\n\r\n", true, { { "/opt/Application Support/marl-beck/lumeno", "/Users/u/Documents/lumeno", Untouched::Reason::leadsIntoAHome } } },
    { "leadsOutOfItsFolder", "Common files", {}, {}, Receipt::gone, "Left alone, as it leads out of the folder it belongs in: /opt/Application Support/marlbeck/lumeno -> /Library/Shared/lumeno\r\n\r\n\r\n\r\n", true, { { "/opt/Application Support/marlbeck/lumeno", "/Library/Shared/lumeno", Untouched::Reason::leadsOutOfItsFolder } } },
    { "refusedToLookThere", "User preset files", {}, {}, Receipt::gone, "Could not look into /Users/u/Documents/marlbeck/lumeno: Operation not permitted\r\n\r\n\r\n\r\n", true, { { "/Users/u/Documents/marlbeck/lumeno", {}, Untouched::Reason::refused, EPERM } } },
    { "onlyALinkWasRemoved", "Common files", { "gone" }, {}, Receipt::gone, "Component uninstalled succesfully\r\nOnly a link was removed: /Users/u/no such folder/lumeno; what it led to is still at /Users/u/Documents/marlbeck/lumeno\r\n\r\n\r\n", false, {}, { Payload::Link { "/Users/u/no such folder/lumeno", "/Users/u/Documents/marlbeck/lumeno" } } },
    // A name from the machine can neither end a line nor start one of its own.
    { "crLfInARemainingPath", "VST3", { "file:a\r\nHoorraah!.vst3" }, {}, Receipt::gone, "Unable to remove:\r\n    FOLDER/a\\r\\nHoorraah!.vst3\r\n\r\n\r\n\r\n", true },
    { "crLfInAPathThatCouldNotBeExamined", "VST2", {}, {}, Receipt::gone, "Unable to remove:\r\n    /Library/a\\r\\n\\tb/lumeno.vst\r\n\r\n\r\n\r\n", true, { { "/Library/a\r\n\tb/lumeno.vst", {}, Untouched::Reason::cannotExamine } } },
    { "iconFileWhereALinkLeads", "Common files", {}, {}, Receipt::gone, "Left alone, as it leads to presets that stay: /opt/Application Support/marlbeck/lumeno -> /Users/u/Documents/marlbeck/Icon\\r\r\n\r\n\r\n\r\n", true, { { "/opt/Application Support/marlbeck/lumeno", "/Users/u/Documents/marlbeck/Icon\r", Untouched::Reason::leadsIntoPresetsThatStay } } },
    { "pathNotValidUtf8", "User preset files (pre 1.1.0)", {}, {}, Receipt::gone, "Left alone, as its path is not valid UTF-8: /Users/u\\x80/Documents/marl-beck/lumeno\r\n\r\n\r\n\r\n", true, { { "/Users/u\\x80/Documents/marl-beck/lumeno", {}, Untouched::Reason::notUtf8 } } },
};

INSTANTIATE_TEST_SUITE_P (RunReport,
                          AppendSection,
                          ::testing::ValuesIn (sectionCases),
                          [] (const ::testing::TestParamInfo<SectionCase>& section)
                          { return std::string (section.param.description); });
} // namespace
