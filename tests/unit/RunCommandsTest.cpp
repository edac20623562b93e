#include "TestSupport.h"

#include "dialog/run/RunCommands.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace
{
using namespace TestSupport;

/** The root list of unpinned removals: all removal lines in order, then all forget lines in order. */
juce::String commandList (const juce::StringArray& paths, const juce::StringArray& identifiers)
{
    juce::Array<RunCommands::Removal> removals;

    for (const auto& path : paths)
        removals.add ({ path, false });

    return RunCommands::commandListOf (removals, identifiers);
}

struct TextCase
{
    juce::String input;
    juce::String expected;
};

TEST (RunCommands, QuoteForShellEscapesBackslashQuoteDollarAndBackquote)
{
    const TextCase cases[] = {
        { "/Library/Audio/Plug-Ins/VST3/lumeno.vst3", "\"/Library/Audio/Plug-Ins/VST3/lumeno.vst3\"" },
        { "/Users/o\"q/x", "\"/Users/o\\\"q/x\"" },
        { "/Users/$HOME/x", "\"/Users/\\$HOME/x\"" },
        { "/Users/`id`/x", "\"/Users/\\`id\\`/x\"" },
        { "/Users/a\\b", "\"/Users/a\\\\b\"" },
        { "/Users/it's", "\"/Users/it's\"" },
        { "/Users/a b/c", "\"/Users/a b/c\"" },
        { juce::CharPointer_UTF8 ("/Users/zo\xc3\xab/\xe2\x80\x93"), juce::CharPointer_UTF8 ("\"/Users/zo\xc3\xab/\xe2\x80\x93\"") },
        { "", "\"\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        EXPECT_EQ (RunCommands::quoteForShell (c.input), c.expected);
    }
}

TEST (RunCommands, RemovalAndForgetLinesEndInSemicolonAndBlank)
{
    EXPECT_EQ (RunCommands::removalLine ("/Library/Audio/Plug-Ins/VST/lumeno.vst"),
               "sudo rm -rf \"/Library/Audio/Plug-Ins/VST/lumeno.vst\"; ");
    EXPECT_EQ (RunCommands::removalLine ("/Users/a\"$`\\'b"),
               "sudo rm -rf \"/Users/a\\\"\\$\\`\\\\'b\"; ");
    EXPECT_EQ (RunCommands::forgetLine ("com.marl-beck.lumeno.aax"),
               "sudo pkgutil --forget com.marl-beck.lumeno.aax; ");
}

#if JUCE_MAC // written for a Mac's stat, chmod and ls, not run here
TEST (RunCommands, APinnedLineOnAMacClearsTheFoldersAccessListAndAsksStatInItsOwnWords)
{
    EXPECT_EQ (RunCommands::pinnedRemovalLine ("/Users/t/Documents/m/lumeno", 7, 42),
               "cd -P -- \"/Users/t/Documents/m\" && [ \"$(pwd -P)\" = \"/Users/t/Documents/m\" ] && q=$(mktemp -d ./.lumeno-uninstall.XXXXXX) && { (cd -P -- \"$q\" && "
               "[ \"$(stat -f '%u' .)\" = \"$(id -u)\" ] && { chmod -N . 2>/dev/null; [ -z \"$(ls -lde . | sed 1d)\" ]; } && [ \"$(stat -f '%u %Lp' .)\" = \"$(id -u) 700\" ] && "
               "mv -n -- \"../lumeno\" . && if [ \"$(stat -f '%d %i' -- \"lumeno\")\" = \"7 42\" ]; then rm -rf -- \"lumeno\" || mv -n -- \"lumeno\" ..; "
               "else mv -n -- \"lumeno\" ..; fi); rmdir -- \"$q\"; }; cd /; ");
}
#else // GNU's stat; a Mac's line differs in its stat words and its access-list check
/** The pinned line as GNU's tools take it, for a parent P, a name N, device 7 and inode 42. */
juce::String gnuPinnedLine (const juce::String& p, const juce::String& n, const juce::String& up)
{
    return "cd -P -- " + p + " && [ \"$(pwd -P)\" = " + p + " ] && q=$(mktemp -d ./.lumeno-uninstall.XXXXXX) && { (cd -P -- \"$q\" && "
                                                            "[ \"$(stat -c '%u %a' .)\" = \"$(id -u) 700\" ] && mv -n -- "
           + up + " . && if [ \"$(stat -c '%d %i' -- " + n + ")\" = \"7 42\" ]; "
                                                             "then rm -rf -- "
           + n + " || mv -n -- " + n + " ..; else mv -n -- " + n + " ..; fi); rmdir -- \"$q\"; }; cd /; ";
}

TEST (RunCommands, APinnedLineHoldsTheRealParentAndRemovesOnlyTheExaminedEntryThenGoesBackToRoot)
{
    EXPECT_EQ (RunCommands::pinnedRemovalLine ("/Users/tester/Documents/marlbeck/lumeno", 7, 42),
               gnuPinnedLine ("\"/Users/tester/Documents/marlbeck\"", "\"lumeno\"", "\"../lumeno\""));
    EXPECT_EQ (RunCommands::pinnedRemovalLine ("/Users/a\"$`\\'b/-lu meno", 7, 42),
               gnuPinnedLine ("\"/Users/a\\\"\\$\\`\\\\'b\"", "\"-lu meno\"", "\"../-lu meno\""));
}

TEST (RunCommands, CommandListOfGivesEachRemovalItsLineInOrderThenTheForgets)
{
    EXPECT_EQ (RunCommands::commandListOf (juce::Array<RunCommands::Removal> { RunCommands::Removal { "/Library/x", false }, RunCommands::Removal { "/Users/t/Documents/m/lumeno", true, 7, 42 } }, { "com.marlbeck.lumeno.vst3" }),
               "sudo rm -rf \"/Library/x\"; " + gnuPinnedLine ("\"/Users/t/Documents/m\"", "\"lumeno\"", "\"../lumeno\"")
                   + "sudo pkgutil --forget com.marlbeck.lumeno.vst3; ");
}
#endif

TEST (RunCommands, CommandListPutsAllRemovalsBeforeAllForgets)
{
    const auto bundle = "/Library/Application Support/Avid/Audio/Plug-Ins/lumeno.aaxplugin";

    EXPECT_EQ (commandList ({ bundle, bundle, "/opt/x" }, { "com.marlbeck.lumeno.aax", "com.marlbeck.lumeno.common" }),
               juce::String ("sudo rm -rf \"") + bundle + "\"; "
                   + "sudo rm -rf \"" + bundle + "\"; "
                   + "sudo rm -rf \"/opt/x\"; "
                   + "sudo pkgutil --forget com.marlbeck.lumeno.aax; "
                   + "sudo pkgutil --forget com.marlbeck.lumeno.common; ");

    EXPECT_EQ (commandList ({}, { "com.marlbeck.lumeno.vst3" }), "sudo pkgutil --forget com.marlbeck.lumeno.vst3; ");
    EXPECT_EQ (commandList ({ "/a" }, {}), "sudo rm -rf \"/a\"; ");
    EXPECT_TRUE (commandList ({}, {}).isEmpty());
}

TEST (RunCommands, EscapeForAppleScriptEscapesOnlyBackslashAndQuote)
{
    const TextCase cases[] = {
        { "sudo rm -rf \"/a\"; ", "sudo rm -rf \\\"/a\\\"; " },
        { "sudo rm -rf \"/a\\\"b\\\\c\"; ", "sudo rm -rf \\\"/a\\\\\\\"b\\\\\\\\c\\\"; " },
        { "$`'\n\t", "$`'\n\t" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        EXPECT_EQ (RunCommands::escapeForAppleScript (c.input), c.expected);
    }
}

TEST (RunCommands, AdministratorCommandWrapsTheListForOsascript)
{
    EXPECT_EQ (RunCommands::administratorCommand ("sudo rm -rf \"/a\"; sudo pkgutil --forget com.marlbeck.lumeno.au; "),
               "osascript -e 'do shell script \"sudo rm -rf \\\"/a\\\"; sudo pkgutil --forget com.marlbeck.lumeno.au; \" with administrator privileges'");

    // A single quote closes the shell word, is written escaped, and opens it again.
    EXPECT_EQ (RunCommands::administratorCommand (RunCommands::removalLine ("/Users/it's")),
               "osascript -e 'do shell script \"sudo rm -rf \\\"/Users/it'\\''s\\\"; \" with administrator privileges'");

    EXPECT_EQ (RunCommands::administratorCommand (RunCommands::removalLine ("/x\\$`")),
               "osascript -e 'do shell script \"sudo rm -rf \\\"/x\\\\\\\\\\\\$\\\\`\\\"; \" with administrator privileges'");
}

#if JUCE_LINUX // the osascript stand-in is built on Linux only
//==============================================================================
/** The whole text goes through the real /bin/sh and the project's osascript
    stand-in; a sudo of this test's own writes down what would reach rm. */
class AdministratorCommandThroughTheShell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (tools.createDirectory());
        const juce::File osascript (juce::String (SANDBOX_TOOLS_DIR) + "/osascript");
        ASSERT_TRUE (osascript.existsAsFile()) << "build the sandbox_tools target first";
        ASSERT_TRUE (osascript.createSymbolicLink (tools.getChildFile ("osascript"), true));
        ASSERT_TRUE (writeExecutable (tools.getChildFile ("sudo"),
                                      "#!/bin/sh\nprintf '%s\\0' \"$@\" >> '" + arguments.getFullPathName() + "'\n"));
    }

    /** What each sudo call was given, in order, split at the NUL bytes. */
    std::vector<std::string> recordedArguments() const
    {
        juce::MemoryBlock bytes;
        arguments.loadFileAsData (bytes);
        std::vector<std::string> result;
        std::string current;

        for (size_t i = 0; i < bytes.getSize(); ++i)
        {
            const auto c = static_cast<char> (bytes[i]);

            if (c == '\0')
            {
                result.push_back (current);
                current.clear();
            }
            else
            {
                current += c;
            }
        }

        EXPECT_TRUE (current.empty()) << "an argument was not ended";
        return result;
    }

    int runThroughShell (const juce::String& commandText)
    {
        const ScopedEnvironment path ("PATH", (tools.getFullPathName() + ":/usr/bin:/bin").toStdString());
        const ScopedEnvironment prompt ("OSASCRIPT_PROMPT", std::string ("allow"));
        return std::system (commandText.toRawUTF8());
    }

    TemporaryJuceFolder folder;
    juce::File tools = folder / "tools";
    juce::File arguments = folder / "sudo-arguments";
};

TEST_F (AdministratorCommandThroughTheShell, EveryPathReachesRmAsOneUnchangedArgument)
{
    const auto marker = (folder / "ran").getFullPathName();

    const juce::StringArray paths {
        "/Library/Audio/Plug-Ins/VST3/lumeno.vst3",
        "/Users/o\"q/Documents/marlbeck/lumeno",
        "/Users/$HOME/${PATH}/$1/$",
        "/Users/`touch " + marker + "`/x",
        "/Users/$(touch " + marker + ")/x",
        "/Users/a\\b\\\\c\\",
        "/Users/it's/'quoted'/'\\''",
        "/Users/\\\"\\$\\`/\\n\\t",
        "/Users/all \" $ ` \\ ' together/\"'\"'",
        "/Users/new\nline\tand tab/*?[a]!#;&|<>",
        juce::CharPointer_UTF8 ("/Users/zo\xc3\xab/\xe2\x80\x93 presets"),
    };
    const juce::StringArray identifiers { "com.marlbeck.lumeno.vst3", "com.marl-beck.lumeno.common" };

    const auto status = runThroughShell (RunCommands::administratorCommand (commandList (paths, identifiers)));
    EXPECT_EQ (status, 0);

    std::vector<std::string> expected;

    for (const auto& path : paths)
        expected.insert (expected.end(), { "rm", "-rf", path.toStdString() });

    for (const auto& identifier : identifiers)
        expected.insert (expected.end(), { "pkgutil", "--forget", identifier.toStdString() });

    const auto recorded = recordedArguments();
    ASSERT_EQ (recorded.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (recorded[i], expected[i]) << "argument " << i;

    EXPECT_FALSE (juce::File (marker).exists()) << "a command inside a path was run";
}

TEST_F (AdministratorCommandThroughTheShell, APinnedLineRemovesWhatTheScanSawAndNothingOnceTheWayWasRenamedOrSwapped)
{
    // An awkward folder name on the way, and another maker's lumeno that a swap
    // could lead to; the line is given real paths, as the guard gives it, and
    // the entry's device and inode as the scan found them.
    char real[PATH_MAX];
    ASSERT_NE (realpath (folder.get().getFullPathName().toRawUTF8(), real), nullptr);
    const auto way = juce::File (real).getChildFile ("o\"d$d`b\\a'l");
    const auto theirs = juce::File (real).getChildFile ("theirs");
    const auto location = way.getChildFile ("maker").getChildFile ("lumeno");
    const auto asScanned = [&]
    {
        struct stat info;
        EXPECT_EQ (lstat (location.getFullPathName().toRawUTF8(), &info), 0);
        return RunCommands::pinnedRemovalLine (location.getFullPathName(), static_cast<juce::uint64> (info.st_dev), static_cast<juce::uint64> (info.st_ino));
    };
    const auto run = [&] (const juce::String& line)
    { return runThroughShell (RunCommands::administratorCommand (line + "pwd > '" + (folder / "after").getFullPathName() + "'; ")); };
    const auto leftNothingOfItsOwn = [&]
    { return way.getChildFile ("maker").findChildFiles (juce::File::findFilesAndDirectories, false, ".lumeno-uninstall.*").isEmpty(); };

    ASSERT_TRUE (location.getChildFile ("Presets").createDirectory());
    ASSERT_TRUE (theirs.getChildFile ("lumeno").createDirectory());
    ASSERT_TRUE (theirs.getChildFile ("lumeno").getChildFile ("keep.txt").replaceWithText ("theirs"));

    EXPECT_EQ (run (asScanned()), 0);
    EXPECT_FALSE (location.exists()) << "the location the scan saw is removed";
    EXPECT_TRUE ((way.getChildFile ("maker")).isDirectory());
    EXPECT_TRUE (leftNothingOfItsOwn());
    EXPECT_EQ ((folder / "after").loadFileAsString().trim(), "/") << "the list goes on from /";

    // The maker folder swapped for a link after the scan: nothing is removed.
    ASSERT_TRUE (location.createDirectory());
    auto line = asScanned();
    ASSERT_TRUE ((way.getChildFile ("maker")).moveFileTo (way.getChildFile ("aside")));
    ASSERT_TRUE (theirs.createSymbolicLink (way.getChildFile ("maker"), true));
    run (line);
    EXPECT_TRUE ((theirs.getChildFile ("lumeno").getChildFile ("keep.txt")).existsAsFile()) << "root followed the swapped link";
    EXPECT_TRUE ((way.getChildFile ("aside").getChildFile ("lumeno")).isDirectory());
    EXPECT_TRUE (theirs.findChildFiles (juce::File::findFilesAndDirectories, false, ".lumeno-uninstall.*").isEmpty());

    // A sibling folder renamed onto the way, no link anywhere: its own lumeno stays
    // under its name, and so does the one the scan saw.
    ASSERT_TRUE ((way.getChildFile ("maker")).deleteFile());
    ASSERT_TRUE ((way.getChildFile ("aside")).moveFileTo (way.getChildFile ("maker")));
    ASSERT_TRUE (way.getChildFile ("sibling").getChildFile ("lumeno").getChildFile ("Contents").createDirectory());
    line = asScanned();
    ASSERT_TRUE ((way.getChildFile ("maker")).moveFileTo (way.getChildFile ("maker.away")));
    ASSERT_TRUE ((way.getChildFile ("sibling")).moveFileTo (way.getChildFile ("maker")));
    EXPECT_EQ (run (line), 0);
    EXPECT_TRUE (location.getChildFile ("Contents").isDirectory()) << "root removed a folder the scan never examined";
    EXPECT_TRUE (way.getChildFile ("maker.away").getChildFile ("lumeno").isDirectory());
    EXPECT_TRUE (leftNothingOfItsOwn());

    // Another entry put under the examined one's name in the same folder stays too.
    ASSERT_TRUE (location.moveFileTo (way.getChildFile ("maker").getChildFile ("lumeno.theirs")));
    ASSERT_TRUE (way.getChildFile ("maker.away").getChildFile ("lumeno").moveFileTo (location));
    line = asScanned();
    ASSERT_TRUE (location.moveFileTo (way.getChildFile ("maker").getChildFile ("lumeno.mine")));
    ASSERT_TRUE (way.getChildFile ("maker").getChildFile ("lumeno.theirs").moveFileTo (location));
    run (line);
    EXPECT_TRUE (location.getChildFile ("Contents").isDirectory());
    EXPECT_TRUE (way.getChildFile ("maker").getChildFile ("lumeno.mine").isDirectory());
    EXPECT_TRUE (leftNothingOfItsOwn());

    // A link standing at the name itself goes as a link.
    ASSERT_TRUE (location.deleteRecursively());
    ASSERT_TRUE ((theirs.getChildFile ("lumeno")).createSymbolicLink (location, true));
    EXPECT_EQ (run (asScanned()), 0);
    EXPECT_FALSE (location.isSymbolicLink());
    EXPECT_TRUE ((theirs.getChildFile ("lumeno").getChildFile ("keep.txt")).existsAsFile());
    EXPECT_TRUE (leftNothingOfItsOwn());
}

TEST_F (AdministratorCommandThroughTheShell, APinnedLineTakesAwkwardNamesThroughTheRealToolsUnchanged)
{
    char real[PATH_MAX];
    ASSERT_NE (realpath (folder.get().getFullPathName().toRawUTF8(), real), nullptr);
    const auto maker = juce::File (real).getChildFile ("maker");
    ASSERT_TRUE (maker.createDirectory());

    for (const juce::String name : { "-rf", "-- lu meno", "a\"b$c`d\\e'f", "new\nline", "trailing\n", "$(touch x)", "*", ".lumeno-uninstall.XXXXXX" })
    {
        SCOPED_TRACE (name.replace ("\n", "\\n").toStdString());
        const auto location = maker.getChildFile (name);
        const auto asScanned = [&]
        {
            struct stat info;
            EXPECT_EQ (lstat (location.getFullPathName().toRawUTF8(), &info), 0);
            return RunCommands::administratorCommand (RunCommands::pinnedRemovalLine (location.getFullPathName(), static_cast<juce::uint64> (info.st_dev), static_cast<juce::uint64> (info.st_ino)));
        };

        // The examined entry goes, and nothing of the line's own stays behind.
        ASSERT_TRUE (location.getChildFile ("Contents").createDirectory());
        EXPECT_EQ (runThroughShell (asScanned()), 0);
        EXPECT_FALSE (location.exists());
        EXPECT_EQ (maker.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

        // Another entry under its name stays, and so does the examined one, moved aside.
        ASSERT_TRUE (location.createDirectory());
        const auto line = asScanned();
        ASSERT_TRUE (location.moveFileTo (maker.getChildFile ("examined")));
        ASSERT_TRUE (location.getChildFile ("theirs").createDirectory());
        runThroughShell (line);
        EXPECT_TRUE (location.getChildFile ("theirs").isDirectory());
        EXPECT_TRUE (maker.getChildFile ("examined").isDirectory());
        EXPECT_EQ (maker.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
        ASSERT_TRUE (maker.deleteRecursively() && maker.createDirectory());
    }

    EXPECT_FALSE (juce::File (real).getChildFile ("x").exists()) << "a command inside a name was run";
}
#endif
} // namespace
