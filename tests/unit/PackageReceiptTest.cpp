#include "TestSupport.h"

#include "catalogue/PackageReceipt.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{
using namespace TestSupport;

/** A pkgutil of the test's own, first on PATH, that prints chosen bytes,
    exits with a chosen status and notes the arguments it was given. */
class ReceiptQuery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (tools.createDirectory());
        ASSERT_TRUE (writeExecutable (tools.getChildFile ("pkgutil"),
                                      "#!/bin/sh\n"
                                      "printf '%s\\n' \"$*\" >> '"
                                          + calls.getFullPathName() + "'\n"
                                                                      "/bin/cat '"
                                          + output.getFullPathName() + "'\n"
                                                                       "ending=\"$(/bin/cat '"
                                          + status.getFullPathName() + "')\"\n"
                                                                       "case $ending in kill*) kill -s \"${ending#kill }\" $$ ;; esac\n"
                                                                       "exit \"$ending\"\n"));
        toolOutput ("", 0);
    }

    void toolOutput (const juce::String& bytes, int exitStatus) const { toolOutput (bytes, juce::String (exitStatus)); }

    /** ending: an exit status, or "kill SIGNAL" for a tool that a signal ends. */
    void toolOutput (const juce::String& bytes, const juce::String& ending) const { toolPrints (bytes.toStdString(), ending); }

    /** Any bytes, a NUL among them. */
    void toolPrints (const std::string& bytes, const juce::String& ending) const
    {
        output.replaceWithData (bytes.data(), bytes.size());
        status.replaceWithText (ending, false, false, nullptr);
    }

    juce::StringArray toolCalls() const
    {
        juce::StringArray lines;
        calls.readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    TemporaryJuceFolder folder;
    juce::File tools = folder / "bin";
    juce::File output = folder / "output";
    juce::File status = folder / "status";
    juce::File calls = folder / "calls";
    ScopedEnvironment path { "PATH", (tools.getFullPathName() + ":/usr/bin:/bin").toStdString() };
};

TEST_F (ReceiptQuery, AnswersFromWhatTheToolPrints)
{
    const juce::String id ("com.marlbeck.lumeno.vst");
    const juce::String longId = "com.marlbeck.lumeno." + juce::String::repeatedString ("x", 1500);

    const struct
    {
        const char* description;
        juce::String asked;
        juce::String printed;
        int exitStatus;
        bool expected;
    } cases[] = {
        { "identifier and one line feed", id, id + "\n", 0, true },
        { "identifier without a line feed", id, id, 0, true },
        { "identifier and several line feeds", id, id + "\n\n\n", 0, true },
        { "nothing", id, "", 1, false },
        { "identifier and CR LF", id, id + "\r\n", 0, false },
        { "leading space", id, " " + id + "\n", 0, false },
        { "other letter case", id, id.toUpperCase() + "\n", 0, false },
        { "identifier then a longer one that begins with it", id, id + "\n" + id + "3\n", 0, true },
        { "a longer identifier alone", id, id + "3\n", 0, false },
        { "a shorter identifier alone", id + "3", id + "\n", 0, false },
        { "the identifier as the second of two lines", id, "com.marlbeck.lumeno.au\n" + id + "\n", 0, true },
        { "a line over 1023 bytes", longId, longId + "\n", 0, true },
        { "a line over 1023 bytes, cut short by one", longId, longId.dropLastCharacters (1) + "\n", 0, false },
        { "identifier then an error status", id, id + "\n", 3, true },
        { "a trailing blank", id, id + " \n", 0, false },
    };

    int expectedCalls = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        toolOutput (c.printed, c.exitStatus);
        EXPECT_EQ (isPackageInstalled (c.asked), c.expected);

        ++expectedCalls;
        const auto seen = toolCalls();
        ASSERT_EQ (seen.size(), expectedCalls) << "one run of the tool per question";
        EXPECT_EQ (seen[expectedCalls - 1], "--pkgs=" + c.asked);
    }
}

/** The error a question ends in, or "" when it is answered. */
std::string failureOf (const juce::String& identifier)
{
    try
    {
        isPackageInstalled (identifier);
        return {};
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
}

TEST_F (ReceiptQuery, NoToolOnThePathIsAQueryThatFailed)
{
    // Not "not registered": with no tool at all, nothing is known of any receipt.
    const ScopedEnvironment emptyPath ("PATH", (folder / "nothing here").getFullPathName().toStdString());
    EXPECT_EQ (failureOf ("com.marlbeck.lumeno.vst3"), "the receipt tool could not be run (exit status 127)");
    EXPECT_TRUE (toolCalls().isEmpty());
}

TEST_F (ReceiptQuery, AToolThatCouldNotRunOrWasKilledGivesNoAnswer)
{
    const juce::String id ("com.marlbeck.lumeno.aax");
    const auto line = id.toStdString() + "\n";

    const struct
    {
        const char* description;
        std::string printed;
        juce::String ending;
        std::string expectedFailure; ///< empty: answered
        bool expectedAnswer;
    } cases[] = {
        { "the shell cannot execute it", line, "126", "the receipt tool could not be run (exit status 126)", false },
        { "the shell finds no such command", line, "127", "the receipt tool could not be run (exit status 127)", false },
        { "killed after printing the identifier", line, "kill KILL", "the receipt tool was ended by signal 9", false },
        { "terminated with nothing printed", "", "kill TERM", "the receipt tool was ended by signal 15", false },
        { "none matched", "", "1", "", false },
        { "registered", line, "0", "", true },
        { "registered, then a status of its own", line, "2", "", true },
        // Read as C strings, "ID\0junk" would count as "ID".
        { "a NUL inside the identifier's line", id.toStdString() + std::string ("\0junk\n", 6), "0", "the receipt tool printed a NUL byte", false },
        { "a NUL on a line of its own", line + std::string ("\0\n", 2), "0", "the receipt tool printed a NUL byte", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        toolPrints (c.printed, c.ending);
        EXPECT_EQ (failureOf (id), c.expectedFailure);

        if (c.expectedFailure.empty())
        {
            EXPECT_EQ (isPackageInstalled (id), c.expectedAnswer);
        }
    }
}

TEST_F (ReceiptQuery, OutputPastOneMebibyteEndsTheQuery)
{
    const juce::String id ("com.marlbeck.lumeno.vst3");
    const auto filler = [] (int bytes)
    { return juce::String::repeatedString ("x", bytes - 1) + "\n"; };

    // At the limit the answer still counts; one byte over, nothing does.
    toolOutput (filler ((1 << 20) - id.length() - 1) + id + "\n", 0);
    EXPECT_EQ (failureOf (id), "");
    EXPECT_TRUE (isPackageInstalled (id));

    toolOutput (filler ((1 << 20) - id.length()) + id + "\n", 0);
    EXPECT_EQ (failureOf (id), "the receipt tool printed more than 1 MiB");
}

TEST_F (ReceiptQuery, EndlessOutputEndsTheQueryAndTheTool)
{
    ASSERT_TRUE (writeExecutable (tools.getChildFile ("pkgutil"), "#!/bin/sh\nexec /usr/bin/yes com.marlbeck.lumeno.vst3\n"));
    EXPECT_EQ (failureOf ("com.marlbeck.lumeno.vst3"), "the receipt tool printed more than 1 MiB");
}

TEST_F (ReceiptQuery, APipeThatCannotBeMadeThrows)
{
    toolOutput ("com.marlbeck.lumeno.au\n", 0);

    {
        ScopedNoNewFiles noFiles;
        ASSERT_TRUE (noFiles.isActive());

        try
        {
            isPackageInstalled ("com.marlbeck.lumeno.au");
            noFiles.restore();
            FAIL() << "no error was thrown";
        }
        catch (const std::runtime_error& error)
        {
            noFiles.restore();
            EXPECT_STREQ (error.what(), "popen() failed!");
        }
    }

    EXPECT_TRUE (toolCalls().isEmpty()) << "the tool never ran";

    // With the limit back, the same question is answered again.
    EXPECT_TRUE (isPackageInstalled ("com.marlbeck.lumeno.au"));
}

TEST (ReceiptOutputNames, SplitsAtLineFeedsOnly)
{
    const juce::String id ("com.marl-beck.lumeno.common");

    const struct
    {
        juce::String output;
        bool expected;
    } cases[] = {
        { id, true },
        { id + "\n", true },
        { "\n" + id, true },
        { "com.marl-beck.lumeno.au\n" + id + "\ncom.marl-beck.lumeno.vst\n", true },
        { id + "\r", false },
        { id + "\rother", false },
        { "", false },
        { "\n\n", false },
        { id + "x", false },
        { "x" + id, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output.replace ("\n", "\\n").replace ("\r", "\\r"));
        EXPECT_EQ (outputListsIdentifier (c.output.toStdString(), id), c.expected);
    }
}
} // namespace
