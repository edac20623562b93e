/*
 * Starts the program named by OSASCRIPT_PROGRAM as a child process and checks which scripts it
 * accepts, how it decodes them, and when it runs them. Tests build the script with
 * administratorScript, pass it to osascript or fill in a Launch themselves, and then compare the
 * exit code and both streams. Where running must be told apart from refusing, the script touches a
 * mark file in a temporary folder, and the test looks for it afterwards. OSASCRIPT_PROMPT and
 * DISPLAY are set or removed for the child, so the settings of the machine do not decide the
 * result.
 */
#include "CaseName.h"
#include "ChildProcess.h"
#include "DecodingCases.h"
#include "PlainFiles.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace PlatformTest;
using namespace TestSupport;

// Compared as the whole of standard error where nothing else may be printed, and as its ending
// where a reason may come first.
const std::string cancelled = "execution error: User canceled. (-128)\n";

// The body goes in as it stands, so quotes and backslashes in it must already be written as
// AppleScript escapes.
std::string administratorScript (const std::string& body)
{
    return "do shell script \"" + body + "\" with administrator privileges";
}

/** A display number no X server listens on, neither on a socket file nor on an abstract one. */
std::string unusedDisplay()
{
    // The kernel lists bound Unix sockets here, abstract ones included, which have no file to look
    // for. If the list cannot be read it counts as empty, and only the file check below is left.
    const auto sockets = readFile ("/proc/net/unix").value_or ("");

    for (int number = 4000;; ++number)
    {
        const auto name = "/tmp/.X11-unix/X" + std::to_string (number);

        // The line break ends the match: without it, display 4000 would seem taken when only
        // X40001 is listed.
        if (! exists (name) && sockets.find (name + "\n") == std::string::npos)
            return ":" + std::to_string (number);
    }
}

// An empty prompt removes OSASCRIPT_PROMPT from the child instead of setting it to an empty
// string; the tests treat these as two cases. Removing DISPLAY leaves only the terminal for a
// question.
Outcome osascript (const std::vector<std::string>& arguments, std::optional<std::string> prompt = std::string ("allow"))
{
    Launch launch;
    launch.arguments = { OSASCRIPT_PROGRAM };
    launch.arguments.insert (launch.arguments.end(), arguments.begin(), arguments.end());
    launch.environment = { { "OSASCRIPT_PROMPT", prompt }, { "DISPLAY", std::nullopt } };
    return run (launch);
}

class ScriptDecoding : public ::testing::TestWithParam<DecodingCase>
{
};

// The \n around the body are AppleScript escapes, so the program itself must turn them into line
// breaks before the shell can see where the here-document starts and ends. A body of a\tb
// therefore comes back from cat as a, a tab and b.
TEST_P (ScriptDecoding, ReachesTheShellExactly)
{
    // A quoted here-document hands the decoded bytes back untouched.
    const auto body = "cat <<'EOF'\\n" + GetParam().body + "\\nEOF";
    const auto outcome = osascript ({ "-e", administratorScript (body) });

    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    // The line break before EOF belongs to the here-document, so even the empty body prints one.
    EXPECT_EQ (outcome.out, GetParam().text + "\n");
    EXPECT_EQ (outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P (Bodies, ScriptDecoding, ::testing::ValuesIn (decodingCases), CaseName());

struct RefusedForm
{
    const char* name;
    std::vector<std::string> arguments; ///< MARK stands for a file the script would create
};

std::ostream& operator<< (std::ostream& stream, const RefusedForm& c) { return stream << c.name; }

// Near misses of the one accepted form, -e followed by a single script with exactly this head and
// tail. In QuoteSharedByHeadAndTail one quote would have to open and close the literal at once, so
// matching head and tail separately is not enough.
const RefusedForm refusedForms[] = {
    { "NoArguments", {} },
    { "NoDashE", { "do shell script \"touch MARK\" with administrator privileges" } },
    { "OtherOption", { "-s", "do shell script \"touch MARK\" with administrator privileges" } },
    { "ExtraArgument", { "-e", "do shell script \"touch MARK\" with administrator privileges", "extra" } },
    { "TwoScripts", { "-e", "do shell script \"touch MARK\" with administrator privileges", "-e", "beep" } },
    { "WithoutPrivileges", { "-e", "do shell script \"touch MARK\"" } },
    { "TrailingBlank", { "-e", "do shell script \"touch MARK\" with administrator privileges " } },
    { "TrailingLineBreak", { "-e", "do shell script \"touch MARK\" with administrator privileges\n" } },
    { "DoubleBlank", { "-e", "do shell script \"touch MARK\"  with administrator privileges" } },
    { "DoubleBlankInHead", { "-e", "do  shell script \"touch MARK\" with administrator privileges" } },
    { "Capitalised", { "-e", "Do shell script \"touch MARK\" with administrator privileges" } },
    { "TailTwice", { "-e", "do shell script \"touch MARK\" with administrator privileges with administrator privileges" } },
    { "RawQuoteEndsLiteralEarly", { "-e", "do shell script \"touch MARK\"; \"x\" with administrator privileges" } },
    { "UnknownEscape", { "-e", "do shell script \"touch MARK\\q\" with administrator privileges" } },
    { "EscapedClosingQuote", { "-e", "do shell script \"touch MARK\\\" with administrator privileges" } },
    { "QuoteSharedByHeadAndTail", { "-e", "do shell script \" with administrator privileges" } },
    { "OtherCommand", { "-e", "display dialog \"touch MARK\"" } },
};

class ScriptForm : public ::testing::TestWithParam<RefusedForm>
{
};

// The prompt is left at allow, so a script that was accepted by mistake would run and leave the
// mark.
TEST_P (ScriptForm, IsRefusedWithoutRunningAnything)
{
    TemporaryFolder folder;
    const auto mark = folder / "mark";
    auto arguments = GetParam().arguments;

    // The search starts again from the front after each replacement, so it ends only because the
    // folder's path does not itself contain MARK.
    for (auto& argument : arguments)
        for (auto at = argument.find ("MARK"); at != std::string::npos; at = argument.find ("MARK"))
            argument.replace (at, 4, mark);

    const auto outcome = osascript (arguments);

    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_EQ (outcome.out, "");
    EXPECT_NE (outcome.err, "");
    EXPECT_EQ (outcome.err.find ("User canceled"), std::string::npos) << "refused before asking";
    EXPECT_FALSE (exists (mark));
}

INSTANTIATE_TEST_SUITE_P (Forms, ScriptForm, ::testing::ValuesIn (refusedForms), CaseName());

struct PromptSetting
{
    const char* name;
    std::optional<std::string> value;
    bool runs;
};

std::ostream& operator<< (std::ostream& stream, const PromptSetting& c) { return stream << c.name; }

// Only the exact text allow lets the script run. A missing or empty value, another case or a
// trailing blank counts as a refusal.
const PromptSetting promptSettings[] = {
    { "Allow", "allow", true },
    { "Cancel", "cancel", false },
    { "Unset", std::nullopt, false },
    { "Empty", "", false },
    { "Capitalised", "Allow", false },
    { "Yes", "yes", false },
    { "AllowWithBlank", "allow ", false },
};

class Authorisation : public ::testing::TestWithParam<PromptSetting>
{
};

TEST_P (Authorisation, RunsOnlyWhenAllowed)
{
    TemporaryFolder folder;
    const auto mark = folder / "mark";
    const auto outcome = osascript ({ "-e", administratorScript ("touch " + mark) }, GetParam().value);

    EXPECT_EQ (exists (mark), GetParam().runs);
    EXPECT_EQ (outcome.exitCode, GetParam().runs ? 0 : 1);
    EXPECT_EQ (outcome.err, GetParam().runs ? "" : cancelled);
    EXPECT_EQ (outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P (Settings, Authorisation, ::testing::ValuesIn (promptSettings), CaseName());

class ExitStatus : public ::testing::TestWithParam<int>
{
};

TEST_P (ExitStatus, IsTheScriptsOwn)
{
    TemporaryFolder folder;
    const auto mark = folder / "mark";
    // The touch comes before the exit, so the mark proves that the script ran even for status 1,
    // which a refused script gives too.
    const auto outcome = osascript ({ "-e", administratorScript ("touch " + mark + "; exit " + std::to_string (GetParam())) });

    EXPECT_EQ (outcome.exitCode, GetParam());
    EXPECT_TRUE (exists (mark));
}

// 255 is the largest status a process can hand to its parent.
INSTANTIATE_TEST_SUITE_P (Statuses, ExitStatus, ::testing::Values (0, 1, 3, 255));

TEST (Osascript, PassesTheScriptsOutputThrough)
{
    // The doubled backslash leaves \n as two characters in the script. AppleScript decodes them to
    // a real line break, and printf then prints that.
    const auto outcome = osascript ({ "-e", administratorScript ("printf 'to out\\n'; printf 'to err' >&2") });

    EXPECT_EQ (outcome.exitCode, 0);
    EXPECT_EQ (outcome.out, "to out\n");
    EXPECT_EQ (outcome.err, "to err");
}

// The child is started in a session of its own and without DISPLAY, so there is neither a terminal
// nor a window to ask in.
TEST (Osascript, AskingWithNoTerminalAndNoDisplayCancels)
{
    TemporaryFolder folder;
    const auto mark = folder / "mark";
    const auto outcome = osascript ({ "-e", administratorScript ("touch " + mark) }, std::string ("ask"));

    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_FALSE (exists (mark));
    // Checked first because the subtraction below would wrap around for a shorter text and make
    // substr throw.
    ASSERT_GE (outcome.err.size(), cancelled.size());
    EXPECT_EQ (outcome.err.substr (outcome.err.size() - cancelled.size()), cancelled);
}

// Fills in the Launch by hand, since osascript always removes DISPLAY and this case needs one that
// is set but leads nowhere.
TEST (Osascript, AskingOnADisplayThatCannotBeReachedCancels)
{
    TemporaryFolder folder;
    const auto mark = folder / "mark";

    Launch launch;
    launch.arguments = { OSASCRIPT_PROGRAM, "-e", administratorScript ("touch " + mark) };
    launch.environment = { { "OSASCRIPT_PROMPT", std::string ("ask") }, { "DISPLAY", unusedDisplay() } };
    const auto outcome = run (launch);

    EXPECT_EQ (outcome.exitCode, 1);
    EXPECT_FALSE (exists (mark));
    ASSERT_GE (outcome.err.size(), cancelled.size());
    EXPECT_EQ (outcome.err.substr (outcome.err.size() - cancelled.size()), cancelled);
}

struct TypedAnswer
{
    const char* name;
    std::string typed;
    bool runs;
};

std::ostream& operator<< (std::ostream& stream, const TypedAnswer& c) { return stream << c.name; }

// The byte \x04 is Ctrl+D, which a terminal in its usual line mode turns into end of input. Only a
// yes counts: an empty line means no, as the capital N in the prompt says.
const TypedAnswer typedAnswers[] = {
    { "Y", "y\n", true },
    { "Yes", "yes\n", true },
    { "CapitalY", "Y\n", true },
    { "N", "n\n", false },
    { "JustReturn", "\n", false },
    { "SomethingElse", "sure\n", false },
    { "EndOfInput", "\x04", false },
};

class TerminalPrompt : public ::testing::TestWithParam<TypedAnswer>
{
};

TEST_P (TerminalPrompt, RunsOnlyOnYes)
{
    TemporaryFolder folder;
    const auto mark = folder / "mark";

    Launch launch;
    launch.arguments = { OSASCRIPT_PROGRAM, "-e", administratorScript ("touch " + mark) };
    launch.environment = { { "OSASCRIPT_PROMPT", std::string ("ask") }, { "DISPLAY", std::nullopt } };
    // The answer is typed only once [y/N] has appeared. Standard error goes to a file and not to
    // the terminal, so it can still be compared exactly below.
    const auto outcome = runOnTerminal (launch, "[y/N]", GetParam().typed);

    EXPECT_NE (outcome.terminal.find ("osascript wants to make changes. Allow?"), std::string::npos) << outcome.terminal;
    EXPECT_NE (outcome.terminal.find ("touch " + mark), std::string::npos) << "shows what it would run";
    EXPECT_EQ (exists (mark), GetParam().runs);
    EXPECT_EQ (outcome.exitCode, GetParam().runs ? 0 : 1);
    EXPECT_EQ (outcome.err, GetParam().runs ? "" : cancelled);
}

INSTANTIATE_TEST_SUITE_P (Answers, TerminalPrompt, ::testing::ValuesIn (typedAnswers), CaseName());
} // namespace
