#include "CaseInsensitiveSandbox.h"
#include "ChildProcess.h"
#include "InstalledState.h"
#include "PlainFiles.h"
#include "TemporaryFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{
using namespace TestSupport;

const bool twoUids = geteuid() == 0;

/** The home (and with "both" /Library) on the case-insensitive file system,
    laid out on the host as the state says, before the mount. The mount points
    themselves (/Library, /Users/tester) are the sandbox's, spelled as they are. */
class CaseInsensitiveSandbox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto why = whyNoCaseInsensitiveSandbox (SANDBOX_LAUNCHER);

        if (! why.empty())
            GTEST_SKIP() << why;
    }

    Outcome sandbox (const std::vector<std::string>& command, const std::string& state, const std::string& folders) const
    {
        writeFile (stateFile, state);
        Launch launch ({ SANDBOX_LAUNCHER, "--root", root, "--state", stateFile, "--case-insensitive", folders, "--" });
        launch.arguments.insert (launch.arguments.end(), command.begin(), command.end());
        launch.environment = { { "UNINSTALLER_SANDBOX_TOOLS", std::nullopt } };
        return run (launch);
    }

    Outcome shell (const std::string& script, const std::string& state, const std::string& folders = "both") const
    {
        return sandbox ({ "/bin/sh", "-c", script }, state, folders);
    }

    Outcome python (const std::string& program, const std::string& state, const std::string& folders = "home") const
    {
        return sandbox ({ "/usr/bin/python3", "-c", program }, state, folders);
    }

    TemporaryFolder folder;
    const std::string root = folder / "root";
    const std::string stateFile = folder / "state";
};

const std::string presets = toStateFileText ({ file ("~/Documents/MarlBeck/Lumeno/Presets/Warm.preset", "warm"), ::folder ("/Library/Audio/Plug-Ins/VST3/Lumeno.vst3") });

TEST_F (CaseInsensitiveSandbox, FindsAnEntryInAnyLetterCase)
{
    const auto outcome = shell ("cat documents/marlbeck/LUMENO/presets/warm.PRESET; echo;"
                                "ls -d /Library/audio/plug-ins/vst3/lumeno.VST3;"
                                "[ \"$(stat -c %d:%i Documents/MarlBeck)\" = \"$(stat -c %d:%i documents/marlbeck)\" ] && echo one folder",
                                presets);

    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ (outcome.out, "warm\n/Library/audio/plug-ins/vst3/lumeno.VST3\none folder\n");
}

TEST_F (CaseInsensitiveSandbox, KeepsTheCaseGivenAndActsOnTheExistingNameInAnotherCase)
{
    // mkdir and an exclusive create of a name taken in another case fail with
    // EEXIST; a plain create opens the existing file; a rename to another
    // spelling of the same name changes its case.
    const auto program = "import errno, os\n"
                         "os.chdir ('documents/marlbeck/lumeno/presets')\n"
                         "os.mkdir ('Bank A')\n"
                         "for make in (lambda: os.mkdir ('BANK a'), lambda: os.open ('WARM.preset', os.O_CREAT | os.O_EXCL | os.O_WRONLY)):\n"
                         "    try: make()\n"
                         "    except OSError as e: print (errno.errorcode[e.errno])\n"
                         "open ('warm.PRESET', 'a').write (' again')\n"
                         "os.symlink ('Bank A', 'Bank Link')\n"
                         "os.rename ('bank a', 'Bank B')\n"
                         "os.rename ('bank link', 'BANK LINK')\n"
                         "print (sorted (os.listdir ('.')))\n";
    const auto outcome = python (program, presets);

    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ (outcome.out, "EEXIST\nEEXIST\n['BANK LINK', 'Bank B', 'Warm.preset']\n") << outcome.err;
    auto onDisk = namesIn (root + "/home/Documents/MarlBeck/Lumeno/Presets").value_or (std::vector<std::string> {});
    std::sort (onDisk.begin(), onDisk.end());
    EXPECT_EQ (onDisk, (std::vector<std::string> { "BANK LINK", "Bank B", "Warm.preset" }));
    EXPECT_EQ (readFile (root + "/home/Documents/MarlBeck/Lumeno/Presets/Warm.preset"), "warm again");
}

TEST_F (CaseInsensitiveSandbox, LaysTheStateOutAsAMacWould)
{
    // A later line in another case lands in the entry an earlier one made.
    ASSERT_EQ (shell ("true", presets + toStateFileText ({ file ("~/Documents/marlbeck/lumeno/presets/warm.preset", "later"), ::folder ("/Library/Audio/Plug-Ins/VST3/LUMENO.vst3/Contents") })).exitCode, 0);

    EXPECT_EQ (namesIn (root + "/home/Documents"), std::vector<std::string> { "MarlBeck" });
    EXPECT_EQ (readFile (root + "/home/Documents/MarlBeck/Lumeno/Presets/Warm.preset"), "later");
    EXPECT_EQ (namesIn (root + "/Library/Audio/Plug-Ins/VST3/Lumeno.vst3"), std::vector<std::string> { "Contents" });
}

TEST_F (CaseInsensitiveSandbox, RealpathAndGetcwdKeepTheSpellingTheCallerUsed)
{
    // Unlike a Mac, whose realpath and getcwd answer the case on disk: the
    // kernel names a folder as it was looked up.
    const auto outcome = shell ("realpath documents/marlbeck; cd -P documents/marlbeck/lumeno && pwd -P", presets, "home");

    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ (outcome.out, "/Users/tester/documents/marlbeck\n/Users/tester/documents/marlbeck/lumeno\n");
}

TEST_F (CaseInsensitiveSandbox, ExtendedAttributesPassThrough)
{
    const auto outcome = python ("import os; os.setxattr ('documents/marlbeck/lumeno/presets/warm.preset', 'user.colour', b'red')", presets);

    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    char value[16] {};
    const auto length = getxattr ((root + "/home/Documents/MarlBeck/Lumeno/Presets/Warm.preset").c_str(), "user.colour", value, sizeof (value));
    EXPECT_EQ (std::string (value, static_cast<std::size_t> (std::max (length, ssize_t { 0 }))), "red");
}

TEST_F (CaseInsensitiveSandbox, OwnersAndModesHoldForTheUserAndForRoot)
{
    if (! twoUids)
        GTEST_SKIP() << "needs the two-uid sandbox, which only a launcher started by root makes";

    // The user makes its own files in the home, may not write in root's
    // /Library, and root's removal list reaches both in any letter case.
    const auto asRoot = "osascript -e 'do shell script \"touch /Library/audio/rootmade; rm -rf /Users/tester/documents/MARLBECK/lumeno/presets/WARM.preset\" with administrator privileges'";
    const auto outcome = shell (std::string ("touch documents/marlbeck/mine; touch /Library/audio/x 2>/dev/null || echo refused; ") + asRoot
                                    + "; stat -c '%n %u:%g %a' /Users/tester documents/marlbeck/mine /Library /Library/Audio/rootmade",
                                presets);

    EXPECT_EQ (outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ (outcome.out, "refused\n/Users/tester 501:20 755\ndocuments/marlbeck/mine 501:20 644\n/Library 0:0 755\n/Library/Audio/rootmade 0:0 644\n");

    struct stat made
    {
    };

    ASSERT_EQ (lstat ((root + "/home/Documents/MarlBeck/mine").c_str(), &made), 0);
    EXPECT_EQ (made.st_uid, 501u);
    EXPECT_FALSE (exists (root + "/home/Documents/MarlBeck/Lumeno/Presets/Warm.preset"));
    EXPECT_FALSE (exists (root + "/Library/Audio/x"));
}

/** The mounts this process can see that lie in FOLDER. */
std::string mountsIn (const std::string& folder)
{
    std::ifstream table ("/proc/self/mountinfo");
    std::string line, found;

    while (std::getline (table, line))
        if (line.find (folder) != std::string::npos)
            found += line + "\n";

    return found;
}

TEST_F (CaseInsensitiveSandbox, LeavesNoMountBehindHoweverTheCommandEnds)
{
    for (const auto& [script, status] : { std::pair { std::string ("exit 3"), 3 }, std::pair { std::string ("kill -KILL $$"), 128 + 9 } })
    {
        const auto outcome = shell ("ls Documents > /dev/null; " + script, presets);

        EXPECT_EQ (outcome.exitCode, status) << script << ": " << outcome.err;
        EXPECT_EQ (mountsIn (root), "") << script;
        EXPECT_TRUE (exists (root + "/home/Documents/MarlBeck/Lumeno/Presets/Warm.preset")) << "the root folder is kept as it is";
    }
}

TEST (CaseInsensitiveSandboxOption, RefusesAnUnknownFolderBeforeAnythingRuns)
{
    const TemporaryFolder folder;
    const auto outcome = run (Launch ({ SANDBOX_LAUNCHER, "--root", folder / "root", "--case-insensitive", "Documents", "--", "/bin/true" }));

    EXPECT_EQ (outcome.exitCode, 2);
    EXPECT_EQ (outcome.err, "uninstaller-sandbox: --case-insensitive takes home, library or both, not 'Documents'\n");
    EXPECT_FALSE (exists (folder / "root"));
}

TEST (CaseInsensitiveSandboxOption, SaysWhyWhereFuseCannotBeMounted)
{
    const TemporaryFolder folder;
    Launch launch ({ SANDBOX_LAUNCHER, "--root", folder / "root", "--case-insensitive", "home", "--", "/bin/true" });

    // Root may mount FUSE, so root asks as a plain user would, from a copy of
    // the launcher that user may run.
    if (geteuid() == 0)
    {
        constexpr uid_t nobody = 65534;
        const auto own = folder / "plain";
        const auto launcher = own + "/uninstaller-sandbox";
        std::filesystem::create_directories (own);
        std::filesystem::copy (SANDBOX_LAUNCHER, launcher);
        ASSERT_EQ (chmod (folder.path().c_str(), 0711), 0);
        ASSERT_EQ (lchown (own.c_str(), nobody, nobody), 0);
        ASSERT_EQ (lchown (launcher.c_str(), nobody, nobody), 0);
        launch.arguments = { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", launcher, "--root", own + "/root", "--case-insensitive", "home", "--", "/bin/true" };
        launch.environment = { { "HOME", own } };
    }

    const auto outcome = run (launch);

    EXPECT_EQ (outcome.exitCode, 2);
    EXPECT_EQ (outcome.err, "uninstaller-sandbox: --case-insensitive needs a FUSE mount, which only a launcher started by root may make here\n");
}
} // namespace
