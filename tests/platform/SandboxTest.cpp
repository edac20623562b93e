/*
 * Runs the launcher named by SANDBOX_LAUNCHER on a throw-away root and checks what a command sees
 * inside, what lands on the host, and who may change it. The Sandbox fixture owns the temporary
 * folder, writes the state file and starts the launcher; the parameterised groups derive from it
 * and add a table of cases. A test usually lays out a state, runs a shell script inside, and then
 * looks at the root from outside. Some expectations hang on twoUids, fixed once from the effective
 * uid, and tests that need real ownership are skipped without it. asAdministrator wraps a script
 * for osascript, which is how the tests get work done as root inside.
 */
#include "CaseName.h"
#include "ChildProcess.h"
#include "InstalledState.h"
#include "PlainFiles.h"
#include "TemporaryFolder.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace PlatformTest;
using namespace TestSupport;

/** Started by root, the launcher runs the command as the Mac's first user
    beside a root helper; started by anyone else, with one uid only. */
const bool twoUids = geteuid() == 0;
// Compared byte for byte, and stripped from the front of standard error by the fixture, so it must
// match the launcher's wording exactly, line break included.
const std::string oneUidNote = "uninstaller-sandbox: not started by root, so the command runs as uid 0 in a user namespace: one uid for the user and root\n";
const char* const needsTwoUids = "needs the two-uid sandbox, which only a launcher started by root makes";
// With two uids these are also the numeric owners seen on the host, so tests can compare them with
// what lstat reports there.
constexpr uid_t macUser = 501;
constexpr gid_t macGroup = 20;

/** The uid the command itself runs as. */
const std::string commandUid = twoUids ? "501" : "0";

/** SCRIPT as the uninstaller hands it to osascript, to run as root. */
std::string asAdministrator (const std::string& script)
{
    std::string escaped;

    // The inner layer, for AppleScript, has to come first: the literal's own quotes are added
    // afterwards and must stay unescaped.
    for (const auto c : script)
    {
        if (c == '"' || c == '\\')
            escaped += '\\';

        escaped += c;
    }

    std::string quoted;

    // The outer layer, for the calling shell. A single quote cannot stand inside single quotes, so
    // each one closes the string, adds an escaped quote and opens it again. The script echo "it's"
    // ends up as echo \"it'\''s\" between the literal's quotes. A $HOME in the script is left for
    // the administrator's shell to expand.
    for (const auto c : "do shell script \"" + escaped + "\" with administrator privileges")
        quoted += c == '\'' ? std::string ("'\\''") : std::string (1, c);

    return "osascript -e '" + quoted + "'";
}

struct Ownership
{
    uid_t uid = 0;
    gid_t gid = 0;
    // Includes the set-id and sticky bits, since the mask is 07777; the file type is left out.
    mode_t mode = 0; ///< permission bits only

    bool operator== (const Ownership& other) const { return uid == other.uid && gid == other.gid && mode == other.mode; }
};

std::ostream& operator<< (std::ostream& stream, const Ownership& o)
{
    // Prints 501:20 644 for a user's plain file. The stream remembers its number base, so it is
    // put back to decimal for whatever is printed next.
    return stream << o.uid << ":" << o.gid << " " << std::oct << o.mode << std::dec;
}

/** Owner and mode of PATH itself, a link not followed. */
std::optional<Ownership> ownershipOf (const std::string& path)
{
    struct stat info
    {
    };

    // An empty result means that the path is not there or cannot be looked at, and it compares
    // unequal to any expected ownership.
    if (lstat (path.c_str(), &info) != 0)
        return std::nullopt;

    return Ownership { info.st_uid, info.st_gid, info.st_mode & 07777 };
}

/** One throw-away root per test, and the launcher run on it. */
class Sandbox : public ::testing::Test
{
protected:
    // Puts the options before -- and the command after it, so nothing in the command can be taken
    // for an option of the launcher. The root is always the fixture's; tests that need another
    // one, or the raw standard error, start the launcher themselves.
    Outcome sandbox (const std::vector<std::string>& options,
                     const std::vector<std::string>& command,
                     const std::vector<std::pair<std::string, std::optional<std::string>>>& environment = {}) const
    {
        Launch launch;
        launch.arguments = { SANDBOX_LAUNCHER, "--root", root };
        launch.arguments.insert (launch.arguments.end(), options.begin(), options.end());
        launch.arguments.push_back ("--");
        launch.arguments.insert (launch.arguments.end(), command.begin(), command.end());
        // A tools folder set for the developer's own use must not change what is tested.
        launch.environment = { { "UNINSTALLER_SANDBOX_TOOLS", std::nullopt } };
        // Added after the entry above, so a test that wants a tools folder of its own can still
        // set the variable.
        launch.environment.insert (launch.environment.end(), environment.begin(), environment.end());
        auto outcome = run (launch);

        // What the tests compare is the command's own; the one-uid note has a test of its own.
        if (! twoUids && outcome.err.rfind (oneUidNote, 0) == 0)
            outcome.err.erase (0, oneUidNote.size());

        return outcome;
    }

    Outcome shell (const std::string& script, const std::vector<std::string>& options = {}) const
    {
        // The script reaches sh as one argument, so no shell outside the sandbox ever reads it.
        return sandbox (options, { "/bin/sh", "-c", script });
    }

    // Writes the file straight away and returns the options that name it. There is one state file
    // per test, so a second call replaces the state of the first.
    std::vector<std::string> withState (const std::string& state, std::vector<std::string> options = {}) const
    {
        writeFile (stateFile, state);
        options.insert (options.begin(), { "--state", stateFile });
        return options;
    }

    /** A name nothing on this machine has, for probing where a file lands. */
    static std::string uniqueName()
    {
        static int counter = 0;
        // The process id keeps parallel test runs apart, the counter the calls within one run.
        return "uninstaller-sandbox-probe-" + std::to_string (getpid()) + "-" + std::to_string (++counter);
    }

    // Must stay above the two paths, which are built from it. The root itself is only a name here;
    // the launcher creates it.
    TemporaryFolder folder;
    const std::string root = folder / "root";
    const std::string stateFile = folder / "state";
};

//==============================================================================
const std::string installedState =
    "# a product as the installer leaves it\n"
    "folder\t/Library/Audio/Plug-Ins/VST3/Lumeno.vst3/Contents\n"
    "\n"
    "   \n"
    "file\t/Library/Application Support/marlbeck/lumeno/settings.xml\t<settings a=\"1\" b='$HOME'/>\n"
    "file\t~/Documents/marlbeck/Lumeno/Presets/Empty.preset\n"
    "file\t/opt/Application Support/marlbeck/lumeno/tabbed.txt\tone\ttwo\n"
    "symlink\t/Library/Audio/Plug-Ins/Components/Lumeno.component\t/Library/Audio/Plug-Ins/VST3/Lumeno.vst3\n"
    "symlink\t~/Documents/Lumeno Presets\tmarlbeck/Lumeno/Presets\n"
    "fifo\t~/Documents/marl-beck/lumeno/Presets/pipe.preset\n"
    "receipt\tcom.marlbeck.lumeno.vst3\n"
    "receipt\tcom.marl-beck.lumeno\n";

// Shows how inside paths map to the host: ~ becomes home below the root, and a receipt becomes a
// .plist file in receipts. Comment lines and blank lines are passed over, a file without content
// is left empty, and tabs after the second belong to the content.
TEST_F (Sandbox, LaysOutEachKindOfStateLineOnTheHost)
{
    // The command does nothing, so all that is found below was put there by the launcher.
    ASSERT_EQ (sandbox (withState (installedState), { "/bin/true" }).exitCode, 0);

    EXPECT_TRUE (isFolder (root + "/Library/Audio/Plug-Ins/VST3/Lumeno.vst3/Contents"));
    EXPECT_EQ (readFile (root + "/Library/Application Support/marlbeck/lumeno/settings.xml"), "<settings a=\"1\" b='$HOME'/>");
    EXPECT_EQ (readFile (root + "/home/Documents/marlbeck/Lumeno/Presets/Empty.preset"), "");
    EXPECT_EQ (readFile (root + "/opt/Application Support/marlbeck/lumeno/tabbed.txt"), "one\ttwo");
    EXPECT_EQ (linkTarget (root + "/Library/Audio/Plug-Ins/Components/Lumeno.component"), "/Library/Audio/Plug-Ins/VST3/Lumeno.vst3");
    EXPECT_EQ (linkTarget (root + "/home/Documents/Lumeno Presets"), "marlbeck/Lumeno/Presets");
    struct stat pipe;
    // Looks at the type only: opening a pipe that has no writer would block the test.
    EXPECT_TRUE (lstat ((root + "/home/Documents/marl-beck/lumeno/Presets/pipe.preset").c_str(), &pipe) == 0 && S_ISFIFO (pipe.st_mode));
    EXPECT_TRUE (exists (root + "/receipts/com.marlbeck.lumeno.vst3.plist"));
    EXPECT_TRUE (exists (root + "/receipts/com.marl-beck.lumeno.plist"));
}

// A script run inside the sandbox and the exact output that proves the state is seen at its Mac
// path.
struct InsideView
{
    const char* name;
    std::string script;
    std::string out;
};

std::ostream& operator<< (std::ostream& stream, const InsideView& c) { return stream << c.name; }

// The same state as above, seen from within. An absolute link such as Lumeno.component stores
// /Library/..., which on the host would name the machine's own folder; inside it has to lead to
// the root's.
const InsideView insideViews[] = {
    { "FileUnderLibrary", "cat '/Library/Application Support/marlbeck/lumeno/settings.xml'", "<settings a=\"1\" b='$HOME'/>" },
    { "FileUnderOpt", "cat '/opt/Application Support/marlbeck/lumeno/tabbed.txt'", "one\ttwo" },
    { "FileUnderHome", "test -f \"$HOME/Documents/marlbeck/Lumeno/Presets/Empty.preset\" && echo there", "there\n" },
    { "AbsoluteLinkResolvesInside", "cd /Library/Audio/Plug-Ins/Components/Lumeno.component/Contents && pwd -P", "/Library/Audio/Plug-Ins/VST3/Lumeno.vst3/Contents\n" },
    { "RelativeLinkResolvesInside", "cd \"$HOME/Documents/Lumeno Presets\" && ls", "Empty.preset\n" },
    { "ReceiptsWherePkgutilLooks", "ls /var/db/receipts", "com.marl-beck.lumeno.plist\ncom.marlbeck.lumeno.vst3.plist\n" },
    { "PkgutilFindsTheReceipts", "pkgutil --pkgs='com\\.marl-?beck\\.lumeno.*'", "com.marl-beck.lumeno\ncom.marlbeck.lumeno.vst3\n" },
    { "DocumentsAlwaysThere", "ls -d \"$HOME\"/Documents", "/Users/tester/Documents\n" },
};

class SandboxView : public Sandbox
    , public ::testing::WithParamInterface<InsideView>
{
};

// Lays the state out anew for each row, so a script may change what it likes without touching
// another case.
TEST_P (SandboxView, ShowsTheStateAtItsMacPaths)
{
    const auto outcome = shell (GetParam().script, withState (installedState));

    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ (outcome.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P (Paths, SandboxView, ::testing::ValuesIn (insideViews), CaseName());

//==============================================================================
struct BadState
{
    const char* name;
    std::string state; ///< OUTSIDE stands for a host folder beside the root
    int line;
};

std::ostream& operator<< (std::ostream& stream, const BadState& c) { return stream << c.name; }

// Covers lines that do not parse, paths outside the allowed folders or climbing out of them,
// arguments that are missing or too many, and links used as a way out. Where the faulty line is
// not the first, the lines before it are valid, so the number shows which line was blamed.
const BadState badStates[] = {
    { "UnknownKind", "folder\t/Library/a\nfolders\t/Library/b\n", 2 },
    { "NoTab", "folder /Library/a\n", 1 },
    { "OutsideTheSandboxFolders", "file\t/etc/lumeno\tx\n", 1 },
    { "LibraryItself", "folder\t/Library/\n", 1 },
    { "OtherUsersHome", "file\t~root/x\tx\n", 1 },
    { "RelativePath", "file\tLibrary/x\tx\n", 1 },
    { "ClimbingOut", "file\t/Library/../../escaped\tx\n", 1 },
    { "DotName", "folder\t/opt/./a\n", 1 },
    { "EmptyName", "folder\t/opt/a//b\n", 1 },
    { "SymlinkWithoutTarget", "symlink\t/Library/link\n", 1 },
    { "SymlinkWithEmptyTarget", "symlink\t/Library/link\t\n", 1 },
    { "FolderWithArgument", "folder\t/Library/a\textra\n", 1 },
    { "FifoWithArgument", "fifo\t~/pipe\textra\n", 1 },
    { "ReceiptWithSlash", "receipt\tcom/marlbeck\n", 1 },
    { "ReceiptClimbingOut", "receipt\t..\n", 1 },
    { "ReadonlyOfMissingFolder", "readonly\t/Library/missing\n", 1 },
    { "ReadonlyOfAFile", "file\t/Library/f\n# then\nreadonly\t/Library/f\n", 3 },
    { "FileThroughALinkOutOfTheRoot", "symlink\t/Library/out\tOUTSIDE\nfile\t/Library/out/escaped\tx\n", 2 },
    { "FolderThroughALinkOutOfTheRoot", "symlink\t~/out\tOUTSIDE\nfolder\t~/out/escaped\n", 2 },
    { "ReadonlyThroughALink", "folder\t/opt/real\nsymlink\t/opt/link\t/opt/real\nreadonly\t/opt/link\n", 3 },
};

class SandboxState : public Sandbox
    , public ::testing::WithParamInterface<BadState>
{
};

TEST_P (SandboxState, IsRefusedBeforeAnythingRuns)
{
    const auto outside = folder / "outside";
    // The folder has to exist, so that a link to it really leads somewhere and a launcher that
    // followed it would leave a file behind.
    makeFolders (outside);

    auto state = GetParam().state;

    // Each search starts at the front again, so the folder's path must not contain OUTSIDE itself.
    // It ends in outside, in small letters, which does not match.
    for (auto at = state.find ("OUTSIDE"); at != std::string::npos; at = state.find ("OUTSIDE"))
        state.replace (at, 7, outside);

    const auto outcome = shell ("touch /Library/started", withState (state));

    // A command may end with 2 as well, so the status alone does not prove a refusal. The file and
    // line in the message and the missing /Library/started do.
    EXPECT_EQ (outcome.exitCode, 2);
    EXPECT_NE (outcome.err.find (stateFile + ":" + std::to_string (GetParam().line) + ":"), std::string::npos) << outcome.err;
    EXPECT_FALSE (exists (root + "/Library/started"));
    EXPECT_FALSE (exists (outside + "/escaped"));
    // This is where ClimbingOut would land: from root/Library, two steps up lead to the folder
    // that holds the root.
    EXPECT_FALSE (exists (folder / "escaped"));
}

INSTANTIATE_TEST_SUITE_P (Lines, SandboxState, ::testing::ValuesIn (badStates), CaseName());

//==============================================================================
TEST_F (Sandbox, ReadonlyFolderResistsRemovalByRootWhileItsSiblingGoes)
{
    // The read-only line follows the files because it needs an existing folder and nothing can be
    // laid out in it afterwards.
    const auto state =
        toStateFileText ({
            file ("/Library/Audio/Plug-Ins/VST3/Kept.vst3/Contents/x", "kept"),
            file ("/Library/Audio/Plug-Ins/VST3/Gone.vst3/Contents/y", "gone"),
            readOnly ("/Library/Audio/Plug-Ins/VST3/Kept.vst3"),
        });

    // The commands are joined by semicolons, so the second removal runs although the first fails,
    // and each echo reports the status of the rm before it.
    const auto outcome = shell (asAdministrator ("id -u; rm -rf /Library/Audio/Plug-Ins/VST3/Kept.vst3; echo \"kept $?\"; "
                                                 "rm -rf /Library/Audio/Plug-Ins/VST3/Gone.vst3; echo \"gone $?\""),
                                withState (state));

    EXPECT_EQ (outcome.exitCode, 0);
    // The 0 comes from id and shows that even root was turned down. The last echo succeeds, so the
    // whole script ends with 0.
    EXPECT_EQ (outcome.out, "0\nkept 1\ngone 0\n");
    EXPECT_NE (outcome.err.find ("Read-only file system"), std::string::npos) << outcome.err;
    EXPECT_EQ (readFile (root + "/Library/Audio/Plug-Ins/VST3/Kept.vst3/Contents/x"), "kept");
    EXPECT_FALSE (exists (root + "/Library/Audio/Plug-Ins/VST3/Gone.vst3"));
}

TEST_F (Sandbox, RootInsideBypassesPermissionsOutsideReadonlyFolders)
{
    // None of these modes lets an ordinary user delete what is inside. Root ignores mode bits,
    // whereas a read-only folder stops root too, which is the difference between the access and
    // readonly lines.
    const auto state =
        toStateFileText ({
            file ("/Library/Locked/Inner/f"),
            file ("~/Documents/Locked/Inner/f"),
            access ("/Library/Locked/Inner", "root", "0555"),
            access ("/Library/Locked", "root", "0555"),
            access ("~/Documents/Locked/Inner", "user", "000"),
            access ("~/Documents/Locked", "user", "0500"),
        });

    // The single quotes added by asAdministrator keep the calling shell from expanding $HOME, so
    // this also checks that the root side has the right home.
    const auto outcome = shell (asAdministrator ("rm -rf /Library/Locked \"$HOME/Documents/Locked\" && echo removed"), withState (state));

    EXPECT_EQ (outcome.out, "removed\n") << outcome.err;
    EXPECT_FALSE (exists (root + "/Library/Locked"));
    EXPECT_FALSE (exists (root + "/home/Documents/Locked"));
}

//==============================================================================
class SandboxHome : public Sandbox
    , public ::testing::WithParamInterface<std::string>
{
};

// Each row uses the parameter both as a launcher option and as the value the command must read
// back, so quotes, line breaks or a leading dash have to survive every step between.
TEST_P (SandboxHome, HoldsAnyBytes)
{
    const auto& home = GetParam();
    // The working folder is the home folder too; the x keeps trailing line breaks.
    const auto outcome = shell ("printf '%s' \"$HOME\"; cat ~/Documents/p.preset >&2; "
                                "[ \"$(pwd -P; printf x)\" = \"$(printf '%s\\nx' \"$HOME\")\" ] && touch \"$HOME/made\"",
                                withState (toStateFileText ({ file ("~/Documents/p.preset", "preset") }), { "--home", home }));

    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    // Compared with the parameter itself, which printf '%s' prints without adding a line break;
    // that way a home ending in a line break can be told from one without.
    EXPECT_EQ (outcome.out, home);
    EXPECT_EQ (outcome.err, "preset");
    // Made only if the working folder matched $HOME, since && joins the two. On the host it
    // appears under home, whatever the path is called inside.
    EXPECT_TRUE (exists (root + "/home/made"));
    // The home named /Users/$(touch /Library/injected) would create this file if any shell
    // evaluated the path as text of its own.
    EXPECT_FALSE (exists (root + "/Library/injected"));
}

INSTANTIATE_TEST_SUITE_P (Paths,
                          SandboxHome,
                          ::testing::Values ("/Users/tester",
                                             "/Users/te ster",
                                             "/Users/q\"$`\\'x",
                                             "/Users/$(touch /Library/injected)",
                                             "/Users/line\nbreak",
                                             "/Users/trailing\n",
                                             "/Users/-dash",
                                             "/Users/Utilisat\xc3\xa9ur \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac",
                                             "/home/x/deeper/still"));

TEST_F (Sandbox, HomeDefaultsToUsersTester)
{
    // No --home here: both the variable and the starting folder must come from the launcher.
    const auto outcome = shell ("printf '%s' \"$HOME\"; pwd >&2");

    EXPECT_EQ (outcome.out, "/Users/tester");
    EXPECT_EQ (outcome.err, "/Users/tester\n");
}

TEST_F (Sandbox, BadHomePathsAreRefused)
{
    // Relative paths, names made of dots or nothing, and places that belong to the system or to
    // the sandbox itself, such as /usr, /var and /sandbox. A home laid over one of these would
    // hide it.
    for (const auto* home : { "relative/home", "/", "/Users/../etc", "/Users/./x", "/Users//x", "/Library/Users/x", "/opt", "/usr/home", "/etc/x", "/var", "/var/db/receipts/x", "/tmp/x", "/sandbox/bin", "/proc/x", "/dev" })
    {
        const auto outcome = shell ("touch \"$HOME/started\"", { "--home", home });

        EXPECT_EQ (outcome.exitCode, 2) << home;
        EXPECT_NE (outcome.err, "") << home;
        // Inside, the home would map to this folder whatever name was asked for, so one check fits
        // all the paths.
        EXPECT_FALSE (exists (root + "/home/started")) << home;
    }
}

//==============================================================================
TEST_F (Sandbox, StandInsComeFirstOnPath)
{
    // command -v prints the first hit on PATH, so the lines after the first show that the
    // sandbox's tools win over any of the same name on the machine.
    const auto outcome = shell ("printf '%s\\n' \"$PATH\"; for tool in pkgutil osascript sudo; do command -v $tool; done");

    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ (outcome.out, "/sandbox/bin:/usr/local/bin:/usr/bin:/bin\n/sandbox/bin/pkgutil\n/sandbox/bin/osascript\n/sandbox/bin/sudo\n");
}

struct Variable
{
    const char* name;
    std::vector<std::string> options;
    std::string variable;
    // An empty optional means that the variable must not exist, which differs from being set to
    // nothing.
    std::optional<std::string> value; ///< none: unset inside
};

std::ostream& operator<< (std::ostream& stream, const Variable& c) { return stream << c.name; }

// The test sets four variables outside. Only DISPLAY may come through; the other three have to be
// missing inside, and the prompt, language and home are the launcher's doing.
const Variable variables[] = {
    { "PromptDefaultsToAllow", {}, "OSASCRIPT_PROMPT", "allow" },
    { "PromptCancel", { "--prompt", "cancel" }, "OSASCRIPT_PROMPT", "cancel" },
    { "PromptAsk", { "--prompt", "ask" }, "OSASCRIPT_PROMPT", "ask" },
    { "Language", {}, "LANG", "C.UTF-8" },
    { "HomeFollowsOption", { "--home", "/Users/other" }, "HOME", "/Users/other" },
    { "DisplayPassedThrough", {}, "DISPLAY", ":73" },
    { "HostLanguageSettingsStayOutside", {}, "LC_ALL", std::nullopt },
    { "ReceiptsFolderOverrideStaysOutside", {}, "PKGUTIL_RECEIPTS_DIR", std::nullopt },
    { "ToolsSettingStaysOutside", {}, "UNINSTALLER_SANDBOX_TOOLS", std::nullopt },
};

class SandboxEnvironment : public Sandbox
    , public ::testing::WithParamInterface<Variable>
{
};

TEST_P (SandboxEnvironment, IsSetForTheMacTools)
{
    // UNINSTALLER_SANDBOX_TOOLS names the real tools folder, because the launcher itself reads
    // this variable and would otherwise have no usable tools.
    const auto outcome = sandbox (GetParam().options,
                                  { "/usr/bin/printenv", GetParam().variable },
                                  { { "DISPLAY", std::string (":73") },
                                    { "LC_ALL", std::string ("C") },
                                    { "PKGUTIL_RECEIPTS_DIR", folder / "elsewhere" },
                                    { "UNINSTALLER_SANDBOX_TOOLS", std::string (SANDBOX_TOOLS_DIR) } });

    // printenv prints nothing and returns 1 for a variable that is not set. One set to nothing
    // would print an empty line and return 0.
    EXPECT_EQ (outcome.exitCode, GetParam().value.has_value() ? 0 : 1);
    EXPECT_EQ (outcome.out, GetParam().value.has_value() ? *GetParam().value + "\n" : "");
}

INSTANTIATE_TEST_SUITE_P (Variables, SandboxEnvironment, ::testing::ValuesIn (variables), CaseName());

//==============================================================================
TEST_F (Sandbox, WritesLandInTheRootNeverOnTheMachine)
{
    const auto name = uniqueName();
    const auto* hostHome = std::getenv ("HOME");
    // Noted before the run, because the machine may or may not have a /Library. The last check
    // compares with this instead of demanding that there is none.
    const auto libraryExisted = exists ("/Library");

    // Written with root's rights, so that a folder of the machine left within reach would not be
    // saved by its permissions. The loop stops at the first failure, and only a full round prints
    // written.
    const auto outcome = shell (asAdministrator ("for d in /Library /opt \"$HOME\" \"$HOME/Documents\" /tmp /var/tmp '/opt/Application Support/marlbeck'; do "
                                                 "mkdir -p \"$d\" && touch \"$d/"
                                                 + name + "\" || exit 1; done; echo written"));

    // An assertion, because a missing file on the host means nothing unless the files were really
    // written.
    ASSERT_EQ (outcome.out, "written\n") << outcome.err;

    for (const auto* inside : { "/Library/", "/opt/", "/home/", "/home/Documents/", "/opt/Application Support/marlbeck/" })
        EXPECT_TRUE (exists (root + inside + name)) << inside;

    // These are the inside paths taken literally on the host. The name is unique, so no file from
    // elsewhere can be mistaken for one that leaked.
    for (const std::string host : { "/Library", "/opt", "/Users/tester", "/tmp", "/var/tmp", "/opt/Application Support/marlbeck", "/var/db/receipts" })
        EXPECT_FALSE (exists (host + "/" + name)) << host;

    // HOME may be unset where the tests run, and a std::string must not be built from a null
    // pointer.
    if (hostHome != nullptr)
    {
        EXPECT_FALSE (exists (std::string (hostHome) + "/" + name));
        EXPECT_FALSE (exists (std::string (hostHome) + "/Documents/" + name));
    }

    EXPECT_EQ (exists ("/Library"), libraryExisted);
}

TEST_F (Sandbox, SystemFoldersAreReadOnly)
{
    const auto name = uniqueName();

    // One launch per folder. The name is new each time the test runs, so touch has to create a
    // file and cannot merely update an existing one.
    for (const std::string host : { "/usr", "/etc", "/usr/bin", "/usr/local" })
    {
        const auto outcome = shell ("touch '" + host + "/" + name + "'");

        EXPECT_NE (outcome.exitCode, 0) << host;
        // The message tells a read-only mount from a lack of rights, which would also make touch
        // fail for an ordinary user.
        EXPECT_NE (outcome.err.find ("Read-only file system"), std::string::npos) << outcome.err;
        EXPECT_FALSE (exists (host + "/" + name)) << host;
    }
}

TEST_F (Sandbox, RootOverTheMachinesFoldersIsRefused)
{
    // Probes that could not create anything even if the check were missing:
    // folders that exist, and dangling links into the machine's folders.
    std::vector<std::string> roots = { "/", folder / "to-library", folder / "to-library/Sandbox" };
    // The root is refused by where it leads and not by how it is spelled: the link sits in the
    // temporary folder, yet it and a path below it both end up in /Library.
    ASSERT_EQ (symlink ("/Library", (folder / "to-library").c_str()), 0);

    if (const auto* hostHome = std::getenv ("HOME"))
        roots.push_back (hostHome);

    if (isFolder ("/opt"))
    {
        ASSERT_EQ (symlink ("/opt", (folder / "to-opt").c_str()), 0);
        roots.insert (roots.end(), { "/opt", folder / "to-opt" });

        // Takes the real folders in /opt, whatever is installed there. Links are left out because
        // they may lead to places the rule does not cover.
        for (const auto& entry : std::filesystem::directory_iterator ("/opt"))
            if (entry.is_directory() && ! entry.is_symlink())
                roots.push_back (entry.path());
    }

    const auto libraryExisted = exists ("/Library");

    for (const auto& bad : roots)
    {
        Launch launch;
        // Passes its own --root, which the fixture's sandbox does not allow.
        launch.arguments = { SANDBOX_LAUNCHER, "--root", bad, "--", "/bin/true" };
        const auto outcome = run (launch);

        EXPECT_EQ (outcome.exitCode, 2) << bad;
        // Looks for a word of the reason, so that a launch failing with 2 for some other cause
        // does not pass.
        EXPECT_NE (outcome.err.find ("machine's"), std::string::npos) << bad << ": " << outcome.err;
    }

    EXPECT_EQ (exists ("/Library"), libraryExisted);
}

//==============================================================================
class SandboxExit : public Sandbox
    , public ::testing::WithParamInterface<int>
{
};

// The values include 2, the launcher's own status for errors, to show that a command's status is
// handed on unchanged even then.
TEST_P (SandboxExit, IsTheCommandsStatus)
{
    EXPECT_EQ (shell ("exit " + std::to_string (GetParam())).exitCode, GetParam());
}

INSTANTIATE_TEST_SUITE_P (Statuses, SandboxExit, ::testing::Values (0, 1, 2, 42, 255));

TEST_F (Sandbox, BoundHostPathIsVisibleButReadOnly)
{
    // The blank in the name shows that the path is handled as a single argument all the way.
    const auto build = folder / "build dir";
    makeFolders (build);
    writeFile (build + "/program", "#!/bin/sh\necho \"ran as $(id -u) in $PWD\"\n");
    chmod ((build + "/program").c_str(), 0755);

    // With sh -c, the first argument after the script becomes $0. The path thus reaches the script
    // as data and needs no quoting of its own.
    const auto outcome = sandbox ({ "--bind-ro", build }, { "/bin/sh", "-c", "\"$0/program\"; touch \"$0/new\"", build });

    // The status is that of the touch, the last command, so it must fail although the program
    // before it ran.
    EXPECT_NE (outcome.exitCode, 0);
    // The bound program runs with the command's uid and starts in the home folder, not in the
    // folder it was bound from.
    EXPECT_EQ (outcome.out, "ran as " + commandUid + " in /Users/tester\n");
    EXPECT_NE (outcome.err.find ("Read-only file system"), std::string::npos) << outcome.err;
    EXPECT_FALSE (exists (build + "/new"));
}

TEST_F (Sandbox, BindingOverTheSandboxsOwnFoldersIsRefused)
{
    // Folders the sandbox lays out itself, and as the last one a path that does not exist on the
    // host.
    for (const auto* path : { "/", "/var", "/tmp", "/opt", "/usr", "/nonexistent/build" })
    {
        const auto outcome = sandbox ({ "--bind-ro", path }, { "/bin/true" });

        EXPECT_EQ (outcome.exitCode, 2) << path;
        EXPECT_NE (outcome.err, "") << path;
    }
}

TEST_F (Sandbox, XSocketsAreReachableOnlyWithADisplay)
{
    // X servers of other tests come and go meanwhile, so what the folder holds
    // says nothing; which folder it is does: the machine's own, device and inode.
    // The first X server of a fresh machine makes the folder, perhaps while the
    // sandbox starts, so the folder may be seen before or after it appeared.
    const auto machines = []
    {
        struct stat folderInfo
        {
        };

        // Gives the same word as the script inside prints, so both sides compare equal when the
        // folder is missing.
        if (stat ("/tmp/.X11-unix", &folderInfo) != 0)
            return std::string ("absent\n");

        return std::to_string (folderInfo.st_dev) + ":" + std::to_string (folderInfo.st_ino) + "\n";
    };

    const auto script = "stat -c '%d:%i' /tmp/.X11-unix 2>/dev/null || echo absent; echo \"display=$DISPLAY\"";

    // Taken on both sides of the launch, so the result may match either. Nothing listens on :4242,
    // and nothing has to: only the folder is compared, no connection is made.
    const auto before = machines();
    const auto withDisplay = sandbox ({}, { "/bin/sh", "-c", script }, { { "DISPLAY", std::string (":4242") } });
    const auto after = machines();
    EXPECT_TRUE (withDisplay.out == before + "display=:4242\n" || withDisplay.out == after + "display=:4242\n")
        << withDisplay.out << "is neither " << before << "nor " << after;
    EXPECT_EQ (withDisplay.exitCode, 0);

    // Without one, a program must not find whatever server happens to run on :0.
    const auto withoutDisplay = sandbox ({}, { "/bin/sh", "-c", script }, { { "DISPLAY", std::nullopt } });
    // With DISPLAY unset the folder must be missing even if the machine has one, and the variable
    // prints as empty.
    EXPECT_EQ (withoutDisplay.out, "absent\ndisplay=\n");
}

TEST_F (Sandbox, SharedMemoryIsTheMachinesOnlyWithADisplay)
{
    // The X server attaches images in the machine's System V shared memory.
    std::array<char, 64> own {};
    // The link's text names the IPC namespace, so equal text means shared memory is common to
    // both. readlink writes no closing zero, hence the explicit length below.
    const auto length = readlink ("/proc/self/ns/ipc", own.data(), own.size() - 1);
    ASSERT_GT (length, 0);
    const auto machineIpc = std::string (own.data(), static_cast<size_t> (length)) + "\n";

    const auto withDisplay = sandbox ({}, { "readlink", "/proc/self/ns/ipc" }, { { "DISPLAY", std::string (":4242") } });
    const auto withoutDisplay = sandbox ({}, { "readlink", "/proc/self/ns/ipc" }, { { "DISPLAY", std::nullopt } });

    EXPECT_EQ (withDisplay.out, machineIpc);
    EXPECT_NE (withoutDisplay.out, machineIpc);
    // Without this, a readlink that failed inside and printed nothing would pass the check above.
    EXPECT_NE (withoutDisplay.out, "");
}

//==============================================================================
struct ToolsChoice
{
    const char* name;
    bool option;
    bool variable;
    // The made-up tools print the name of their own folder. The build's pkgutil prints build,
    // because that is the one receipt laid out.
    std::string expected; ///< which folder's tool answers
};

std::ostream& operator<< (std::ostream& stream, const ToolsChoice& c) { return stream << c.name; }

// The option wins over the variable, and the variable over the build's own folder.
const ToolsChoice toolsChoices[] = {
    { "BuildsOwnByDefault", false, false, "build" },
    { "Variable", false, true, "variable" },
    { "Option", true, false, "option" },
    { "OptionBeforeVariable", true, true, "option" },
};

class SandboxTools : public Sandbox
    , public ::testing::WithParamInterface<ToolsChoice>
{
};

TEST_P (SandboxTools, ComeFromTheChosenFolder)
{
    // Both folders exist in every case, so a wrong choice gives a wrong word and not just a
    // missing tool.
    for (const auto* which : { "option", "variable" })
    {
        makeFolders (folder / which);
        writeFile (folder / which + "/pkgutil", std::string ("#!/bin/sh\necho ") + which + "\n");
        // writeFile does not make a file executable, and the shell would not start it from PATH
        // without this.
        chmod ((folder / which + "/pkgutil").c_str(), 0755);
    }

    std::vector<std::string> options;

    if (GetParam().option)
        options = { "--tools", folder / "option" };

    // One call serves all three sources: --pkgs=build lists the receipt with the real tool, while
    // the made-up ones ignore their arguments.
    const auto outcome = sandbox (withState (toStateFileText ({ receipt ("build") }), options),
                                  { "pkgutil", "--pkgs=build" },
                                  { { "UNINSTALLER_SANDBOX_TOOLS", GetParam().variable ? std::optional<std::string> (folder / "variable") : std::nullopt } });

    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ (outcome.out, GetParam().expected + "\n");
}

INSTANTIATE_TEST_SUITE_P (Choices, SandboxTools, ::testing::ValuesIn (toolsChoices), CaseName());

TEST_F (Sandbox, UsageErrorsRunNothing)
{
    // Missing root, missing command, a command without --, an unknown option or prompt, files that
    // are not there, and an option without its value.
    const std::vector<std::vector<std::string>> usages = {
        {},
        { "--root", root },
        { "--root", root, "--" },
        { "--", "/bin/true" },
        { "--root", root, "/bin/true" },
        { "--root", root, "--prompt", "maybe", "--", "/bin/true" },
        { "--root", root, "--frobnicate", "--", "/bin/true" },
        { "--root", root, "--state", folder / "no-such-state", "--", "/bin/true" },
        { "--root", root, "--tools", folder / "no-such-tools", "--", "/bin/true" },
        { "--root", root, "--home" },
    };

    for (const auto& usage : usages)
    {
        Launch launch;
        launch.arguments = { SANDBOX_LAUNCHER };
        // Built without the fixture's sandbox, which would add the --root and -- that some of
        // these cases leave out.
        launch.arguments.insert (launch.arguments.end(), usage.begin(), usage.end());
        const auto outcome = run (launch);

        EXPECT_EQ (outcome.exitCode, 2) << testing::PrintToString (usage);
        EXPECT_NE (outcome.err, "") << testing::PrintToString (usage);
        EXPECT_EQ (outcome.out, "") << testing::PrintToString (usage);
    }
}

//==============================================================================
struct Removal
{
    // The two rows run the same command and differ only in the prompt, so any difference in the
    // result comes from the answer.
    const char* name;
    std::string prompt;
    bool removes;
};

std::ostream& operator<< (std::ostream& stream, const Removal& c) { return stream << c.name; }

const Removal removals[] = {
    { "Allowed", "allow", true },
    { "Cancelled", "cancel", false },
};

class SandboxRemoval : public Sandbox
    , public ::testing::WithParamInterface<Removal>
{
};

// Follows a path with every awkward character through three layers. The shell's single quotes turn
// '\'' into a quote, AppleScript turns \\$a into \$a and \\\" into \", and the administrator's
// shell then reads these as a plain $a and a plain quote. Dropping any one layer would make rm
// miss the file.
TEST_P (SandboxRemoval, RunsTheUninstallersCommandShape)
{
    const auto state =
        toStateFileText ({
            ::folder ("/Library/Audio/Plug-Ins/VST3/Lumeno.vst3/Contents"),
            file ("~/Documents/marlbeck/Lumeno/it's $a \"preset\"", "p"),
            receipt ("com.marlbeck.lumeno.vst3"),
        });

    // What the uninstaller hands to system(): quoted for the shell, escaped for AppleScript, single-quoted.
    const auto command = "osascript -e 'do shell script \""
                         "sudo rm -rf \\\"/Library/Audio/Plug-Ins/VST3/Lumeno.vst3\\\"; "
                         "sudo rm -rf \\\"/Users/tester/Documents/marlbeck/Lumeno/it'\\''s \\\\$a \\\\\\\"preset\\\\\\\"\\\"; "
                         "sudo pkgutil --forget com.marlbeck.lumeno.vst3; "
                         "\" with administrator privileges'";

    const auto outcome = shell (command, withState (state, { "--prompt", GetParam().prompt }));
    const auto removes = GetParam().removes;

    EXPECT_EQ (outcome.exitCode, removes ? 0 : 1);
    // Only pkgutil prints anything, since rm is silent. The line therefore shows that the list ran
    // to its last command.
    EXPECT_EQ (outcome.out, removes ? "Forgot package 'com.marlbeck.lumeno.vst3' on '/'.\n" : "");
    EXPECT_EQ (outcome.err, removes ? "" : "execution error: User canceled. (-128)\n");
    EXPECT_EQ (exists (root + "/Library/Audio/Plug-Ins/VST3/Lumeno.vst3"), ! removes);
    EXPECT_EQ (exists (root + "/home/Documents/marlbeck/Lumeno/it's $a \"preset\""), ! removes);
    EXPECT_EQ (exists (root + "/receipts/com.marlbeck.lumeno.vst3.plist"), ! removes);
    // The command names the preset alone, so the folder around it has to stay in both cases.
    EXPECT_TRUE (isFolder (root + "/home/Documents/marlbeck/Lumeno"));
}

INSTANTIATE_TEST_SUITE_P (Prompts, SandboxRemoval, ::testing::ValuesIn (removals), CaseName());

//==============================================================================
TEST_F (Sandbox, WorksForAPlainUserWhoIsRootInside)
{
    // A test that starts as a plain user cannot change to another one, and needs no change to see
    // the one-uid sandbox.
    if (geteuid() != 0)
        GTEST_SKIP() << "the whole suite runs as a plain user already";

    // Everything the plain user needs, in a folder it owns: the build may sit
    // where it cannot look.
    constexpr uid_t nobody = 65534;
    const auto own = folder / "plain";
    const auto tools = own + "/tools";
    const auto launcher = own + "/uninstaller-sandbox";
    makeFolders (tools);
    // The launcher and tools are copied because the plain user may not be able to reach the build
    // folder; --tools below then names the copies.
    std::filesystem::copy (SANDBOX_LAUNCHER, launcher);
    std::filesystem::copy (SANDBOX_TOOLS_DIR, tools, std::filesystem::copy_options::recursive);
    writeFile (own + "/state",
               toStateFileText ({
                   file ("/Library/Kept/x", "kept"),
                   readOnly ("/Library/Kept"),
                   receipt ("com.marlbeck.lumeno"),
               }));

    // The temporary folder is open to its owner only. 0711 lets the other user pass through to
    // plain without being able to list what lies beside it.
    ASSERT_EQ (chmod (folder.path().c_str(), 0711), 0);
    // Done after everything has been written, since the loop can only hand over entries that
    // already exist. lchown changes a link itself and not what it points to.
    ASSERT_EQ (lchown (own.c_str(), nobody, nobody), 0);

    for (const auto& entry : std::filesystem::recursive_directory_iterator (own))
        ASSERT_EQ (lchown (entry.path().c_str(), nobody, nobody), 0) << entry.path();

    Launch launch;
    // setpriv gives up root's uid, gid and extra groups before the launcher starts, so the
    // launcher finds itself started by an ordinary user.
    launch.arguments = { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", launcher, "--root", own + "/root", "--tools", tools, "--state", own + "/state", "--", "/bin/sh", "-c", "id -u; touch /Library/made; rm -rf /Library/Kept 2>/dev/null || echo kept; sudo pkgutil --forget com.marlbeck.lumeno" };
    launch.environment = { { "HOME", own } };
    const auto outcome = run (launch);

    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    // id prints 0 although the launcher was started by uid 65534: the command is root only in its
    // user namespace. The read-only folder resists that root as well.
    EXPECT_EQ (outcome.out, "0\nkept\nForgot package 'com.marlbeck.lumeno' on '/'.\n");
    EXPECT_EQ (outcome.err, oneUidNote);

    struct stat made
    {
    };
    ASSERT_EQ (stat ((own + "/root/Library/made").c_str(), &made), 0);
    // Seen from the host, a file made by the inner root belongs to the user who started the
    // launcher.
    EXPECT_EQ (made.st_uid, nobody);
    EXPECT_TRUE (exists (own + "/root/Library/Kept/x"));
    EXPECT_FALSE (exists (own + "/root/receipts/com.marlbeck.lumeno.plist"));
}
} // namespace

TEST_F (Sandbox, SaysOnceWhenItHasOneUidOnly)
{
    // Started by hand, because the fixture's sandbox strips the note that this test is about.
    Launch launch;
    launch.arguments = { SANDBOX_LAUNCHER, "--root", root, "--", "/bin/sh", "-c", "echo from-the-command >&2" };
    const auto outcome = run (launch);

    EXPECT_EQ (outcome.exitCode, 0);
    EXPECT_EQ (outcome.err, (twoUids ? "" : oneUidNote) + "from-the-command\n");

    // Asked for on purpose, one uid needs no word.
    launch.arguments.insert (launch.arguments.begin() + 1, "--as-root");
    EXPECT_EQ (run (launch).err, (twoUids ? "" : oneUidNote) + "from-the-command\n");
}

//==============================================================================
TEST_F (Sandbox, CommandRunsAsTheMacsFirstUserWithoutRootRights)
{
    // With one uid the command would be uid 0 and its files would belong to whoever started the
    // tests, so none of the numbers below would hold.
    if (! twoUids)
        GTEST_SKIP() << needsTwoUids;

    // The touch names two files. The first succeeds and the second may not, so the status printed
    // is 1 although mine was made; the ownership check below confirms that.
    const auto outcome = shell ("id -u; id -g; id -G; grep '^CapEff' /proc/self/status; stat -c '%u:%g' \"$HOME\" \"$HOME/Documents\"; "
                                "touch \"$HOME/mine\" /Library/not-mine 2>/dev/null; echo $?");

    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    // An all-zero CapEff means that the command holds no effective capability, so being an
    // ordinary uid is not just a label.
    EXPECT_EQ (outcome.out, "501\n20\n20\nCapEff:\t0000000000000000\n501:20\n501:20\n1\n");
    EXPECT_EQ (ownershipOf (root + "/home/mine"), (Ownership { macUser, macGroup, 0644 }));
    EXPECT_FALSE (exists (root + "/Library/not-mine"));

    // The helper in between leaves the signals the command and the root side ignore as they were.
    const auto status = readFile ("/proc/self/status").value_or ("");
    const auto at = status.find ("SigIgn:");
    // Cuts out the whole line with its line break, so it can be compared directly with what grep
    // prints.
    const auto ignored = status.substr (at, status.find ('\n', at) + 1 - at);
    const auto signals = shell ("grep SigIgn: /proc/self/status; " + asAdministrator ("grep SigIgn: /proc/self/status"));

    // Two lines are expected, one from the command and one from the root side, and both must equal
    // the test's own.
    EXPECT_EQ (signals.out, ignored + ignored);
}

struct LaidOutEntry
{
    const char* name;
    std::string path; ///< below the root, as seen from outside
    // Compared with what lstat reports on the host, so for a link it describes the link and not
    // its target.
    Ownership expected;
};

std::ostream& operator<< (std::ostream& stream, const LaidOutEntry& c) { return stream << c.name; }

// What lies in the home belongs to the user and the rest to root, unless an access line says
// otherwise. Repeating a symlink line replaces the earlier link. Modes are applied at the end, so
// a file can still be laid out in a folder whose access line came before it.
const std::string ownedState =
    toStateFileText ({
        file ("/Library/Audio/Plug-Ins/VST3/lumeno.vst3/Contents/Info.plist", "info"),
        file ("/opt/Application Support/marlbeck/lumeno/settings.xml", "settings"),
        file ("~/Documents/marlbeck/lumeno/Presets/Init.preset", "preset"),
        symlink (std::string ("~/Documents/Presets link"), "marlbeck/lumeno/Presets"),
        receipt ("com.marlbeck.lumeno.vst3"),
        file ("~/Documents/Made by root/f"),
        access ("~/Documents/Made by root", "root", "0755"),
        access ("~/Documents/Made by root/f", "root", "0600"),
        ::folder ("/Library/Shared/Mine"),
        access ("/Library/Shared/Mine", "user", "0700"),
        ::folder ("~/Documents/Unreadable"),
        access ("~/Documents/Unreadable", "user", "000"),
        access ("~/Documents/Presets link", "root", "000"),
        symlink (std::string ("~/Music/Links/to presets"), "../../Documents/marlbeck/lumeno/Presets"),
        symlink (std::string ("~/Documents/Presets link 2"), "marlbeck"),
        symlink (std::string ("~/Documents/Presets link 2"), "marlbeck/lumeno"),
        // Laid out after the access line took the rights away.
        file ("~/Documents/Unreadable/inside"),
    });

// The access line for Presets link asks for root and mode 000. Linux gives links no mode of their
// own and reports 0777, so only the owner changes, and the folder it points to keeps the user's
// ownership.
const LaidOutEntry laidOutEntries[] = {
    { "LibraryFolder", "Library", { 0, 0, 0755 } },
    { "BundleFolder", "Library/Audio/Plug-Ins/VST3/lumeno.vst3/Contents", { 0, 0, 0755 } },
    { "BundleFile", "Library/Audio/Plug-Ins/VST3/lumeno.vst3/Contents/Info.plist", { 0, 0, 0644 } },
    { "CommonFilesOpt", "Library/Application Support/marlbeck/lumeno/settings.xml", { 0, 0, 0644 } },
    { "ReceiptsFolder", "receipts", { 0, 0, 0755 } },
    { "Receipt", "receipts/com.marlbeck.lumeno.vst3.plist", { 0, 0, 0644 } },
    { "Home", "home", { macUser, macGroup, 0755 } },
    { "Documents", "home/Documents", { macUser, macGroup, 0755 } },
    { "PresetFolder", "home/Documents/marlbeck/lumeno/Presets", { macUser, macGroup, 0755 } },
    { "Preset", "home/Documents/marlbeck/lumeno/Presets/Init.preset", { macUser, macGroup, 0644 } },
    { "RootFolderInHome", "home/Documents/Made by root", { 0, 0, 0755 } },
    { "RootFileInHome", "home/Documents/Made by root/f", { 0, 0, 0600 } },
    { "UserFolderInLibrary", "Library/Shared/Mine", { macUser, macGroup, 0700 } },
    { "ModeAppliedAfterLaterLines", "home/Documents/Unreadable", { macUser, macGroup, 0 } },
    { "LaidOutInsideAnUnreadableFolder", "home/Documents/Unreadable/inside", { macUser, macGroup, 0644 } },
    { "LinkTakesTheOwnerNotTheMode", "home/Documents/Presets link", { 0, 0, 0777 } },
    { "LinksTargetUntouched", "home/Documents/marlbeck/lumeno/Presets", { macUser, macGroup, 0755 } },
    { "FoldersMadeForALink", "home/Music/Links", { macUser, macGroup, 0755 } },
    { "LinkInANewFolder", "home/Music/Links/to presets", { macUser, macGroup, 0777 } },
    { "LinkLaidOutAgain", "home/Documents/Presets link 2", { macUser, macGroup, 0777 } },
};

class SandboxOwners : public Sandbox
    , public ::testing::WithParamInterface<LaidOutEntry>
{
};

TEST_P (SandboxOwners, AreAnInstallersAndTheUsers)
{
    if (! twoUids)
        GTEST_SKIP() << needsTwoUids;

    // An assertion, so that a layout that failed is reported as such and not as a wrong owner.
    ASSERT_EQ (sandbox (withState (ownedState), { "/bin/true" }).exitCode, 0);
    EXPECT_EQ (ownershipOf (root + "/" + GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Entries, SandboxOwners, ::testing::ValuesIn (laidOutEntries), CaseName());

TEST_F (Sandbox, UserReadsRootsFilesButOnlyTheAllowedPromptRemovesThem)
{
    if (! twoUids)
        GTEST_SKIP() << needsTwoUids;

    const auto state =
        toStateFileText ({
            file ("/Library/Audio/Plug-Ins/VST3/lumeno.vst3/Contents/Info.plist", "info"),
            receipt ("com.marlbeck.lumeno.vst3"),
            ::folder ("~/Documents/Unreadable"),
            access ("~/Documents/Unreadable", "user", "000"),
        });
    // A command that must fail here is followed by || and a word, so the output shows which ones
    // were refused. Reading the plist and listing the receipt must work for the user.
    const auto asUser = "cat /Library/Audio/Plug-Ins/VST3/lumeno.vst3/Contents/Info.plist; echo; pkgutil --pkgs='com.marlbeck.*'; "
                        "ls ~/Documents/Unreadable 2>/dev/null || echo unreadable; "
                        "rm -rf /Library/Audio/Plug-Ins/VST3/lumeno.vst3 2>/dev/null || echo kept; "
                        "pkgutil --forget com.marlbeck.lumeno.vst3 2>/dev/null || echo remembered; ";
    // Joined by &&, so removed appears only if all three steps worked. Listing the mode 000 folder
    // is one of them: root may, although its owner could not.
    const auto asRoot = asAdministrator ("rm -rf /Library/Audio/Plug-Ins/VST3/lumeno.vst3 && pkgutil --forget com.marlbeck.lumeno.vst3 >/dev/null && ls -A ~/Documents/Unreadable && echo removed");

    for (const std::string prompt : { "cancel", "allow" })
    {
        const auto outcome = shell (asUser + asRoot, withState (state, { "--prompt", prompt }));
        const auto allowed = prompt == "allow";

        // osascript is the last command, so a cancelled prompt becomes the status of the whole
        // script.
        EXPECT_EQ (outcome.exitCode, allowed ? 0 : 1) << prompt;
        EXPECT_EQ (outcome.out, std::string ("info\ncom.marlbeck.lumeno.vst3\nunreadable\nkept\nremembered\n") + (allowed ? "removed\n" : "")) << prompt;
        EXPECT_EQ (exists (root + "/Library/Audio/Plug-Ins/VST3/lumeno.vst3"), ! allowed) << prompt;
        EXPECT_EQ (exists (root + "/receipts/com.marlbeck.lumeno.vst3.plist"), ! allowed) << prompt;
        // Clears away the first round, so the second starts from a freshly laid out state.
        std::filesystem::remove_all (root);
    }
}

TEST_F (Sandbox, PromptIsDecidedOnTheRootSideWhateverTheUserSets)
{
    if (! twoUids)
        GTEST_SKIP() << needsTwoUids;

    // The user's own setting and a direct call of the shell reach no further than the user.
    const auto script = "OSASCRIPT_PROMPT=allow " + asAdministrator ("touch /Library/by-root") + "; echo \"osascript $?\"; "
                        + "OSASCRIPT_PROMPT=allow env -u DISPLAY /sandbox/bin/osascript -e 'do shell script \"touch /Library/again\" with administrator privileges'; echo \"again $?\"; "
                        + "/sandbox/bin/sudo touch /Library/by-sudo 2>/dev/null; echo \"sudo $?\"";
    // The launcher says cancel while the script sets allow for itself, by variable and by calling
    // the tools by their full path.
    const auto cancelled = shell (script, { "--prompt", "cancel" });

    // The three attempts go on after each other's failure because semicolons join them, so each
    // one reports its own status.
    EXPECT_EQ (cancelled.out, "osascript 1\nagain 1\nsudo 1\n");
    // Only the two osascript calls appear here; the script discards what sudo writes.
    EXPECT_EQ (cancelled.err, "execution error: User canceled. (-128)\nexecution error: User canceled. (-128)\n");
    EXPECT_FALSE (exists (root + "/Library/by-root"));
    EXPECT_FALSE (exists (root + "/Library/again"));
    EXPECT_FALSE (exists (root + "/Library/by-sudo"));

    // The other way round: the user sets cancel and the launcher allows. The script must run,
    // which shows that the variable is ignored on the root side and not merely read as a stricter
    // wish.
    const auto allowed = shell ("OSASCRIPT_PROMPT=cancel " + asAdministrator ("touch /Library/by-root; id -u"), { "--prompt", "allow" });

    EXPECT_EQ (allowed.out, "0\n") << allowed.err;
    // Owned by 0:0 on the host too, so the work was done by real root and not by the user under
    // another name.
    EXPECT_EQ (ownershipOf (root + "/Library/by-root"), (Ownership { 0, 0, 0644 }));
}

struct RootScript
{
    const char* name;
    std::string script;
    // Piped into the command when not empty, which shows that the root side reads the caller's
    // standard input.
    std::string input;
    int exitCode;
    std::string out;
    std::string err;
    std::optional<std::string> outWithOneUid; ///< where the one-uid sandbox rightly differs
};

std::ostream& operator<< (std::ostream& stream, const RootScript& c) { return stream << c.name; }

// A signal gives 128 plus its number, so SIGTERM, 15, is expected as 143. The working folder case
// holds its own osascript call, because the cd has to happen on the caller's side.
const RootScript rootScripts[] = {
    { "StreamsAndStatus", "id -u; echo to-err >&2; exit 7", "", 7, "0\n", "to-err\n", {} },
    { "StandardInput", "cat; echo", "typed", 0, "typed\n", "", {} },
    { "WorkingFolderIsTheCallers", "cd /Library && " + asAdministrator ("pwd"), "", 0, "/Library\n", "", {} },
    { "EndedBySignal", "kill -TERM $$", "", 128 + SIGTERM, "", "Terminated\n", {} },
    // With one uid the shell is osascript's own, and inherits what its caller exported.
    { "EnvironmentIsTheSandboxsNotTheCallers", "printf '%s|%s|%s' \"$PATH\" \"$HOME\" \"${LEAK-unset}\"", "", 0, "/sandbox/bin:/usr/local/bin:/usr/bin:/bin|/Users/tester|unset", "", "/sandbox/bin:/usr/local/bin:/usr/bin:/bin|/Users/tester|leaked" },
};

class SandboxRootScript : public Sandbox
    , public ::testing::WithParamInterface<RootScript>
{
};

TEST_P (SandboxRootScript, BehavesAsTheCallersOwnShell)
{
    const auto& c = GetParam();
    // A script starting with cd already contains its osascript call and is not wrapped a second
    // time.
    const auto script = (c.input.empty() ? "" : "printf '%s' '" + c.input + "' | ") + (c.script.rfind ("cd ", 0) == 0 ? c.script : asAdministrator (c.script));
    // LEAK is exported so that the environment case can see whether it gets through. The status is
    // written to standard error on a line of its own, apart from the output being compared.
    const auto outcome = sandbox ({}, { "/bin/sh", "-c", "export LEAK=leaked; " + script + "; status=$?; printf '\\n%s' $status >&2" });
    // Everything after the last line break is the status. For StreamsAndStatus the text is to-err,
    // two line breaks and 7: the second break was added by the script, so the first still belongs
    // to the error text.
    const auto status = outcome.err.substr (outcome.err.rfind ('\n') + 1);

    // Cases without a text of their own for one uid expect the same output in both kinds of
    // sandbox.
    EXPECT_EQ (outcome.out, twoUids ? c.out : c.outWithOneUid.value_or (c.out));
    EXPECT_EQ (outcome.err.substr (0, outcome.err.rfind ('\n')), c.err);
    EXPECT_EQ (status, std::to_string (c.exitCode));
}

INSTANTIATE_TEST_SUITE_P (Scripts, SandboxRootScript, ::testing::ValuesIn (rootScripts), CaseName());

class SandboxAsk : public Sandbox
    , public ::testing::WithParamInterface<std::string>
{
};

TEST_P (SandboxAsk, AsksOnTheTerminalBeforeRunningAsRoot)
{
    const auto allowed = GetParam() == "y\n";
    // With two uids the root side asks whatever the user sets; with one, osascript asks itself.
    const std::string userSetting = twoUids ? "OSASCRIPT_PROMPT=allow " : "";
    Launch launch;
    // Built by hand because it has to run on a terminal. The tools variable is therefore removed
    // here as well, and DISPLAY too, so that the question cannot go to a window.
    launch.arguments = { SANDBOX_LAUNCHER, "--root", root, "--prompt", "ask", "--", "/bin/sh", "-c", userSetting + asAdministrator ("touch /Library/asked; id -u") };
    launch.environment = { { "UNINSTALLER_SANDBOX_TOOLS", std::nullopt }, { "DISPLAY", std::nullopt } };
    const auto outcome = runOnTerminal (launch, "[y/N]", GetParam());

    EXPECT_NE (outcome.terminal.find ("osascript wants to make changes. Allow?"), std::string::npos) << outcome.terminal;
    // The question has to show the command itself, so the person knows what they are agreeing to.
    EXPECT_NE (outcome.terminal.find ("touch /Library/asked; id -u"), std::string::npos) << outcome.terminal;
    EXPECT_EQ (outcome.exitCode, allowed ? 0 : 1);
    EXPECT_EQ (outcome.out, allowed ? "0\n" : "");
    // With two uids and the answer n, this also shows that the user's own allow did not count.
    EXPECT_EQ (exists (root + "/Library/asked"), allowed);
}

INSTANTIATE_TEST_SUITE_P (Answers, SandboxAsk, ::testing::Values ("y\n", "n\n"));

TEST_F (Sandbox, RootHelperRunsNothingFromAMalformedRequestAndServesTheNext)
{
    if (! twoUids)
        GTEST_SKIP() << needsTwoUids;

    // A user process speaking to the helper itself: a command without the
    // caller's descriptors, then one with them but longer than any command.
    const auto forged = "import os, socket, struct\n"
                        "def ask (header, command, descriptors):\n"
                        "    s = socket.socket (socket.AF_UNIX)\n"
                        "    s.connect ('/sandbox/run/root-helper')\n"
                        "    if descriptors: socket.send_fds (s, [header], descriptors)\n"
                        "    else: s.sendall (header)\n"
                        "    s.sendall (command)\n"
                        "    try: print (len (s.recv (16)))\n"
                        "    except ConnectionResetError: print (0)\n"
                        "ask (struct.pack ('=Q', 22), b'touch /Library/forged', [])\n"
                        "ask (struct.pack ('=Q', 1 << 40), b'touch /Library/huge', [0, 1, 2, os.open ('.', os.O_RDONLY)])\n";
    // The Python source is passed as $0 and so needs no quoting for the shell. The proper request
    // comes after the forged ones and works only if the helper is still serving.
    const auto outcome = sandbox ({}, { "/bin/sh", "-c", "/usr/bin/python3 -c \"$0\" && " + asAdministrator ("touch /Library/proper"), forged });

    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    // Each forged request prints the length of the reply. Zero means that the helper closed the
    // connection without an answer.
    EXPECT_EQ (outcome.out, "0\n0\n");
    EXPECT_NE (outcome.err.find ("a request without its four descriptors"), std::string::npos) << outcome.err;
    EXPECT_NE (outcome.err.find ("a command longer than"), std::string::npos) << outcome.err;
    EXPECT_FALSE (exists (root + "/Library/forged"));
    EXPECT_FALSE (exists (root + "/Library/huge"));
    // The well-formed request went through, so turning the others down did not end the helper.
    EXPECT_TRUE (exists (root + "/Library/proper"));
}

TEST_F (Sandbox, XAuthorityCookieIsReadableByTheCommand)
{
    // Root's own copy is for root alone; the user inside gets one it can read.
    const auto cookie = folder / "Xauthority";
    writeFile (cookie, "cookie");
    // Readable by its owner alone, so in the two-uid sandbox the command, running as 501, could
    // not open this file itself.
    ASSERT_EQ (chmod (cookie.c_str(), 0600), 0);

    const auto outcome = sandbox ({}, { "/bin/sh", "-c", "printf '%s:' \"$XAUTHORITY\"; cat \"$XAUTHORITY\"" }, { { "XAUTHORITY", cookie } });

    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    // The variable must name a path inside the sandbox, since the host path means nothing there.
    EXPECT_EQ (outcome.out, "/sandbox/Xauthority:cookie");
}
