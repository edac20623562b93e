/*
 * Runs the program named by PKGUTIL_PROGRAM against a folder of made-up receipts and checks
 * listing by pattern, forgetting, and the handling of wrong usage. The Pkgutil fixture fills the
 * folder before each of its tests and points the program there through PKGUTIL_RECEIPTS_DIR. A
 * receipt is a file named after its identifier plus .plist, so the tests can check removals both
 * on disk and through a second listing. The last test stands apart from the fixture and runs
 * pkgutil inside the sandbox, where a folder can be made read-only.
 */
#include "CaseName.h"
#include "ChildProcess.h"
#include "InstalledState.h"
#include "PlainFiles.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace PlatformTest;
using namespace TestSupport;

// In byte order, where the hyphen comes before the letters, so com.marl-beck stands ahead of
// com.marlbeck.
const std::string everyIdentifier = "com.marl-beck.lumeno\ncom.marlbeck.lumeno\ncom.marlbeck.lumeno.au\ncom.marlbeck.lumeno.vst3\norg.other.thing\n";

/** A receipts folder holding a few identifiers, some prefixes of others. */
class Pkgutil : public ::testing::Test
{
protected:
    // writeFile creates no folders, so the receipts folder has to be made first.
    void SetUp() override
    {
        makeFolders (receipts);

        // Written out of order: the listing must sort them itself.
        for (const auto* identifier : { "org.other.thing",
                                        "com.marlbeck.lumeno.vst3",
                                        "com.marlbeck.lumeno",
                                        "com.marl-beck.lumeno",
                                        "com.marlbeck.lumeno.au" })
            writeFile (receipts + "/" + identifier + ".plist", "<plist/>\n");

        // macOS keeps a bill of materials beside each receipt; it is no receipt itself.
        writeFile (receipts + "/com.marlbeck.lumenobom.bom", "");
        // Its identifier would be empty. Listing it would make the empty pattern match something,
        // and forgetting an empty identifier would delete it; both are tested below.
        writeFile (receipts + "/.plist", "");
    }

    // Sets the receipts folder for every call, so the child never falls back on a folder of the
    // machine.
    Outcome pkgutil (const std::vector<std::string>& arguments) const
    {
        Launch launch;
        launch.arguments = { PKGUTIL_PROGRAM };
        launch.arguments.insert (launch.arguments.end(), arguments.begin(), arguments.end());
        launch.environment = { { "PKGUTIL_RECEIPTS_DIR", receipts } };
        return run (launch);
    }

    // Must stay above receipts, whose initialiser uses it; members are initialised in the order
    // they are declared.
    TemporaryFolder folder;
    const std::string receipts = folder / "var/db/receipts";
};

struct Listing
{
    const char* name;
    std::string pattern;
    std::string listed;
};

std::ostream& operator<< (std::ostream& stream, const Listing& c) { return stream << c.name; }

// A pattern must match the whole identifier, and so must each alternative: in
// com.marlbeck.lumeno|org the second half fits only the start of org.other.thing, so that receipt
// is not listed.
const Listing listings[] = {
    { "ExactIdentifierNotItsLongerSiblings", "com.marlbeck.lumeno", "com.marlbeck.lumeno\n" },
    { "EscapedDots", R"(com\.marlbeck\.lumeno\.au)", "com.marlbeck.lumeno.au\n" },
    { "PrefixWithWildcard", "com.marlbeck.lumeno.*", "com.marlbeck.lumeno\ncom.marlbeck.lumeno.au\ncom.marlbeck.lumeno.vst3\n" },
    { "OptionalHyphenSorted", R"(com\.marl-?beck\.lumeno)", "com.marl-beck.lumeno\ncom.marlbeck.lumeno\n" },
    { "LeadingWildcard", ".*lumeno", "com.marl-beck.lumeno\ncom.marlbeck.lumeno\n" },
    { "AlternativesEachWhole", "com.marlbeck.lumeno|org", "com.marlbeck.lumeno\n" },
    { "AlternativesBothMatching", "org.other.thing|com.marlbeck.lumeno.au", "com.marlbeck.lumeno.au\norg.other.thing\n" },
    { "AnchorsWritten", "^com.marlbeck.lumeno.vst3$", "com.marlbeck.lumeno.vst3\n" },
    { "BracketExpression", "com.marlbeck.lumeno.(au|vst[0-9])", "com.marlbeck.lumeno.au\ncom.marlbeck.lumeno.vst3\n" },
    { "Everything", ".*", everyIdentifier },
    { "SubstringIsNoMatch", "lumeno", "" },
    { "PrefixIsNoMatch", "com.marlbeck", "" },
    { "BillOfMaterialsIsNoReceipt", "com.marlbeck.lumenobom.*", "" },
    { "EmptyPattern", "", "" },
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the one Pkgutil already has.
class PkgutilListing : public Pkgutil
    , public ::testing::WithParamInterface<Listing>
{
};

TEST_P (PkgutilListing, PrintsWholeMatchesSorted)
{
    const auto outcome = pkgutil ({ "--pkgs=" + GetParam().pattern });

    EXPECT_EQ (outcome.out, GetParam().listed);
    // No match gives status 1 with nothing on standard error, unlike a broken pattern, which gives
    // the same status with a message.
    EXPECT_EQ (outcome.exitCode, GetParam().listed.empty() ? 1 : 0);
    EXPECT_EQ (outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P (Patterns, PkgutilListing, ::testing::ValuesIn (listings), CaseName());

TEST_F (Pkgutil, InvalidPatternFailsWithAMessage)
{
    // An unclosed group, an unclosed bracket, and a repeat count whose lower bound 2 is above its
    // upper bound 1.
    for (const auto* pattern : { "com.(marlbeck", "com.marlbeck[", "*{2,1}" })
    {
        const auto outcome = pkgutil ({ std::string ("--pkgs=") + pattern });

        EXPECT_EQ (outcome.exitCode, 1) << pattern;
        EXPECT_EQ (outcome.out, "") << pattern;
        EXPECT_NE (outcome.err, "") << pattern;
    }
}

TEST_F (Pkgutil, MissingReceiptsFolderMatchesNothing)
{
    Launch launch;
    launch.arguments = { PKGUTIL_PROGRAM, "--pkgs=.*" };
    launch.environment = { { "PKGUTIL_RECEIPTS_DIR", folder / "nowhere" } };
    const auto outcome = run (launch);

    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_EQ (outcome.out, "");
}

// The identifier is a prefix of the .au and .vst3 ones, so the listing afterwards shows that those
// two were not taken along.
TEST_F (Pkgutil, ForgetRemovesOnlyThatReceipt)
{
    const auto outcome = pkgutil ({ "--forget", "com.marlbeck.lumeno" });

    EXPECT_EQ (outcome.exitCode, 0);
    EXPECT_EQ (outcome.out, "Forgot package 'com.marlbeck.lumeno' on '/'.\n");
    EXPECT_EQ (outcome.err, "");
    EXPECT_FALSE (exists (receipts + "/com.marlbeck.lumeno.plist"));

    const auto left = pkgutil ({ "--pkgs=.*" });
    EXPECT_EQ (left.out, "com.marl-beck.lumeno\ncom.marlbeck.lumeno.au\ncom.marlbeck.lumeno.vst3\norg.other.thing\n");
}

TEST_F (Pkgutil, ForgettingTwiceFindsNoReceipt)
{
    // An assertion, because the second call proves nothing unless the first one removed the
    // receipt.
    ASSERT_EQ (pkgutil ({ "--forget", "com.marlbeck.lumeno.au" }).exitCode, 0);

    const auto again = pkgutil ({ "--forget", "com.marlbeck.lumeno.au" });

    EXPECT_EQ (again.exitCode, 1);
    EXPECT_EQ (again.out, "");
    EXPECT_EQ (again.err, "No receipt for 'com.marlbeck.lumeno.au' found at '/'.\n");
}

TEST_F (Pkgutil, ForgetFindsNothingOutsideTheReceiptsFolder)
{
    // With .plist added, ../elsewhere would lead from var/db/receipts to exactly this file, so a
    // program that joined the path blindly would delete it.
    const auto outside = folder / "var/db/elsewhere.plist";
    writeFile (outside, "");

    // Besides the climbing paths: a bare prefix, the empty identifier, for which a .plist file
    // does exist, and a pattern, which --forget must take literally.
    for (const auto* identifier : { "com.marlbeck", "../elsewhere", "sub/../../elsewhere", "", "lumeno.*" })
    {
        const auto outcome = pkgutil ({ "--forget", identifier });

        EXPECT_EQ (outcome.exitCode, 1) << identifier;
        EXPECT_EQ (outcome.out, "") << identifier;
        EXPECT_EQ (outcome.err, "No receipt for '" + std::string (identifier) + "' found at '/'.\n");
    }

    EXPECT_TRUE (exists (outside));
    EXPECT_EQ (pkgutil ({ "--pkgs=.*" }).out, everyIdentifier);
}

TEST_F (Pkgutil, OtherUsageFails)
{
    // The pattern has to be joined to --pkgs by an equals sign, and --forget takes exactly one
    // identifier.
    const std::vector<std::vector<std::string>> usages = {
        {},
        { "--pkgs" },
        { "--pkgs", "com.marlbeck.lumeno" },
        { "--pkgs=.*", "extra" },
        { "--forget" },
        { "--forget", "com.marlbeck.lumeno", "extra" },
        { "--pkg-info", "com.marlbeck.lumeno" },
        { "-pkgs=.*" },
    };

    for (const auto& usage : usages)
    {
        const auto outcome = pkgutil (usage);

        EXPECT_EQ (outcome.exitCode, 1) << testing::PrintToString (usage);
        EXPECT_EQ (outcome.out, "") << testing::PrintToString (usage);
        EXPECT_NE (outcome.err, "") << testing::PrintToString (usage);
    }

    // Some of the wrong calls name this receipt, so it must still be there after all of them.
    EXPECT_TRUE (exists (receipts + "/com.marlbeck.lumeno.plist"));
}

TEST (PkgutilInSandbox, ForgetInAReadOnlyFolderFailsAndKeepsTheReceipt)
{
    TemporaryFolder folder;
    // The local variable folder hides the function of that name, hence the leading ::. The
    // read-only line comes last because it needs a folder that is already laid out.
    writeFile (folder / "state",
               toStateFileText ({
                   ::folder ("/Library/Receipts"),
                   file ("/Library/Receipts/com.marlbeck.lumeno.plist", "<plist/>"),
                   readOnly ("/Library/Receipts"),
               }));

    Launch launch;
    // The sandbox does not pass PKGUTIL_RECEIPTS_DIR in from outside, so env sets it within. env
    // also finds pkgutil through the sandbox's own PATH.
    launch.arguments = { SANDBOX_LAUNCHER, "--root", folder / "root", "--state", folder / "state", "--", "/usr/bin/env", "PKGUTIL_RECEIPTS_DIR=/Library/Receipts", "pkgutil", "--forget", "com.marlbeck.lumeno" };
    const auto outcome = run (launch);

    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_EQ (outcome.out, "");
    EXPECT_NE (outcome.err.find ("Read-only file system"), std::string::npos) << outcome.err;
    EXPECT_TRUE (exists (folder / "root/Library/Receipts/com.marlbeck.lumeno.plist"));
}
} // namespace
