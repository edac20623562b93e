#include "LogBuilder.h"
#include "TestSupport.h"

#include "dialog/run/PresetCopy.h"
#include "dialog/run/RunReport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <grp.h>
#include <iostream>
#include <map>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__linux__)
    #include <linux/audit.h>
    #include <linux/filter.h>
    #include <linux/seccomp.h>
    #include <sched.h>
    #include <sys/mount.h>
    #include <sys/prctl.h>
    #include <sys/xattr.h>
#endif

namespace
{
using namespace TestSupport;

const juce::String transferred (runLog.presetsTransferred());
const juce::String notTransferredHeadline (runLog.lineEnd + runLog.lineEnd + LogTexts::presetsNotTransferred);

// The uid the copy runs as when the tests run as root, where modes stop nothing.
constexpr uid_t unprivilegedUid = 65534;
constexpr gid_t unprivilegedGid = 65534;

bool runningAsRoot() { return geteuid() == 0; }

/** What one transfer reported, as the child that ran it wrote it back. */
struct Report
{
    bool finished = false;
    bool childNotSetUp = false; // what inTheChild had to do could not be done
    juce::String log;
    juce::StringArray kept, failures;
};

void writeString (int fd, const juce::String& text)
{
    const std::string bytes = text.toStdString();
    const auto size = static_cast<std::uint32_t> (bytes.size());
    [[maybe_unused]] auto a = write (fd, &size, sizeof (size));
    [[maybe_unused]] auto b = write (fd, bytes.data(), bytes.size());
}

bool readString (const std::string& data, std::size_t& at, juce::String& text)
{
    std::uint32_t size = 0;

    if (data.size() < at + sizeof (size))
        return false;

    std::memcpy (&size, data.data() + at, sizeof (size));
    at += sizeof (size);

    if (data.size() < at + size)
        return false;

    text = juce::String::fromUTF8 (data.data() + at, static_cast<int> (size));
    at += size;
    return true;
}

/** Runs the transfer as the program runs it on a Mac: as an ordinary user. In
    a child process, which drops to an unprivileged uid when the tests run as
    root and then does what inTheChild says; the parent guards against a copy
    that never ends, and meanwhile does what whileRunning says. */
Report copyAsUser (const juce::File& source, const juce::File& target, const std::function<void (pid_t)>& whileRunning = {}, const std::function<void()>& inTheChild = {})
{
    int channel[2];

    if (pipe (channel) != 0)
        return {};

    const auto child = fork();

    if (child < 0)
    {
        close (channel[0]);
        close (channel[1]);
        return {};
    }

    if (child == 0)
    {
        close (channel[0]);
        sigset_t all;
        sigemptyset (&all);
        sigprocmask (SIG_SETMASK, &all, nullptr);

        if (runningAsRoot() && (setgroups (0, nullptr) != 0 || setgid (unprivilegedGid) != 0 || setuid (unprivilegedUid) != 0))
            _exit (3);

        if (inTheChild)
            inTheChild(); // ends the child with status 4 when it cannot do its part

        PresetCopy transfer (source, target);
        transfer.run();
        writeString (channel[1], RunReport::presetAccount (transfer.outcome()));
        writeString (channel[1], transfer.getKept().joinIntoString ("\n"));
        juce::StringArray failures;

        for (int i = 0; i < transfer.getFailures().size(); ++i)
            failures.add (transfer.getFailures()[i] + (transfer.getFailureReasons()[i].isNotEmpty() ? " (" + transfer.getFailureReasons()[i] + ")" : juce::String()));

        writeString (channel[1], failures.joinIntoString ("\n"));
        _exit (0);
    }

    close (channel[1]);

    if (whileRunning)
        whileRunning (child);

    std::string data;
    char buffer[4096];
    pollfd watch { channel[0], POLLIN, 0 };

    // A copy that blocks on a pipe never ends: a minute is far beyond any copy here.
    while (poll (&watch, 1, 60 * 1000) > 0)
    {
        const auto got = read (channel[0], buffer, sizeof (buffer));

        if (got <= 0)
            break;

        data.append (buffer, static_cast<std::size_t> (got));
    }

    close (channel[0]);
    kill (child, SIGKILL);
    int status = 0;
    waitpid (child, &status, 0);

    Report report;
    std::size_t at = 0;
    juce::String kept, failures;
    report.finished = WIFEXITED (status) && WEXITSTATUS (status) == 0 && readString (data, at, report.log)
                      && readString (data, at, kept) && readString (data, at, failures);
    report.childNotSetUp = WIFEXITED (status) && WEXITSTATUS (status) == 4;
    report.kept.addTokens (kept, "\n", {});
    report.failures.addTokens (failures, "\n", {});
    report.kept.removeEmptyStrings();
    report.failures.removeEmptyStrings();
    return report;
}

std::string contentOf (const std::string& path)
{
    std::string content;
    const auto fd = open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char buffer[4096];

    for (ssize_t got; fd >= 0 && (got = read (fd, buffer, sizeof (buffer))) > 0;)
        content.append (buffer, static_cast<std::size_t> (got));

    if (fd >= 0)
        close (fd);

    return content;
}

/** A file at a path given as bytes, with its missing folders. */
void layFile (const std::string& path, const std::string& content)
{
    for (auto slash = path.find ('/', 1); slash != std::string::npos; slash = path.find ('/', slash + 1))
    {
        const auto made = mkdir (path.substr (0, slash).c_str(), 0755) == 0;
        ASSERT_TRUE (made || errno == EEXIST) << path.substr (0, slash);
    }

    const auto fd = open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE (fd, 0) << path;
    ASSERT_EQ (write (fd, content.data(), content.size()), static_cast<ssize_t> (content.size()));
    close (fd);
}

/** Every entry below a folder, not following links: type, mode and content. */
std::map<std::string, std::string> listing (const std::string& root)
{
    std::map<std::string, std::string> entries;
    std::function<void (const std::string&)> visit = [&] (const std::string& path)
    {
        struct stat info;

        if (lstat (path.c_str(), &info) != 0)
            return;

        auto& entry = entries[path.substr (root.size())];
        entry = std::to_string (info.st_mode);

        if (S_ISREG (info.st_mode))
        {
            entry += ":" + contentOf (path);
        }
        else if (S_ISLNK (info.st_mode))
        {
            char destination[4096];
            const auto length = readlink (path.c_str(), destination, sizeof (destination));
            entry += "->" + std::string (destination, static_cast<std::size_t> (std::max<ssize_t> (length, 0)));
        }
        else if (S_ISDIR (info.st_mode))
        {
            if (auto* folder = opendir (path.c_str()))
            {
                std::vector<std::string> names;

                while (const auto* child = readdir (folder))
                    if (std::strcmp (child->d_name, ".") != 0 && std::strcmp (child->d_name, "..") != 0)
                        names.emplace_back (child->d_name);

                closedir (folder);

                for (const auto& name : names)
                    visit (path + "/" + name);
            }
            else
            {
                entry += " unreadable";
            }
        }
    };

    visit (root);
    return entries;
}

int handOver (const char* path, const struct stat*, int, FTW*)
{
    return lchown (path, unprivilegedUid, unprivilegedGid) == 0 ? 0 : -1;
}

/** An old preset folder and a new one, as the run hands them over, and the
    machine around them. */
class PresetCopyTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Put the modes back, so that the folder can be removed by a plain user too.
        for (auto entry = restricted.rbegin(); entry != restricted.rend(); ++entry)
            chmod (entry->first.c_str(), entry->second);

        restricted.clear();
    }

    static void writeFile (const juce::File& file, const juce::String& content)
    {
        layFile (file.getFullPathName().toStdString(), content.toStdString());
    }

    std::string bytesOf (const juce::File& file) const { return file.getFullPathName().toStdString(); }

    void restrict(const std::string& path, mode_t mode)
    {
        struct stat info;
        ASSERT_EQ (lstat (path.c_str(), &info), 0) << path;
        ASSERT_EQ (chmod (path.c_str(), mode), 0) << path;
        restricted.emplace_back (path, info.st_mode & 07777);
    }

    /** As root, the whole folder goes to the unprivileged user the copy runs as,
        so that only the modes a case sets stand in its way. */
    void handOverToTheUser() const
    {
        if (runningAsRoot())
        {
            ASSERT_EQ (nftw (folder.get().getFullPathName().toRawUTF8(), handOver, 32, FTW_PHYS), 0);
        }
    }

    static juce::String expectedLog (const juce::StringArray& notCopied, const juce::StringArray& kept)
    {
        auto text = notCopied.isEmpty() ? transferred : notTransferredHeadline;

        for (const auto& path : notCopied)
            text << "\r\n    " << path;

        for (const auto& name : kept)
            text << runLog.presetKept (name.toStdString());

        return text;
    }

    TemporaryJuceFolder folder;
    juce::File source = folder / "Documents/marl-beck/lumeno/Presets";
    juce::File target = folder / "Documents/marlbeck/lumeno/Presets";
    std::vector<std::pair<std::string, mode_t>> restricted; // with the mode each had
};

//==============================================================================
/** One old preset folder, perhaps a new one, and what must come of them. */
struct CopyCase
{
    using Files = std::map<std::string, std::string>; // relative path -> content
    using Lay = std::function<void (const std::string& source, const std::string& target, const std::string& elsewhere)>;

    explicit CopyCase (const char* caseName)
        : name (caseName)
    {
    }

    CopyCase& old (Files files) { return oldPresets = std::move (files), *this; }
    CopyCase& alreadyNew (Files files) { return newPresets = std::move (files), *this; }
    CopyCase& also (Lay lay) { return alsoLay = std::move (lay), *this; }
    CopyCase& arrives (Files files) { return arrived = std::move (files), *this; }
    CopyCase& never (std::vector<std::string> paths) { return absent = std::move (paths), *this; }
    CopyCase& keeps (juce::StringArray names) { return kept = std::move (names), *this; }
    CopyCase& names (juce::StringArray paths) { return notCopied = std::move (paths), *this; }

    CopyCase& withNamesThatAreNoUtf8() { return namesNoUtf8 = true, *this; }
    CopyCase& clears (int leftovers) { return unfinishedCleared = leftovers, *this; }

    CopyCase& withMode (mode_t newMode, std::vector<std::string> paths)
    {
        mode = newMode;
        restricted = std::move (paths);
        return *this;
    }

    std::string name;
    Files oldPresets, newPresets;
    Lay alsoLay;
    Files arrived; // in the target afterwards, as plain files; nothing else is
    std::vector<std::string> absent; // relative paths the target must not hold
    juce::StringArray kept, notCopied; // in the log's order; "" names the target itself
    std::vector<std::string> restricted; // relative to the whole folder, given the mode below
    mode_t mode = 0;
    bool namesNoUtf8 = false; // lays names that some file systems refuse
    int unfinishedCleared = 0; // what killed copies left in the target, said in one line
};

/** Stands for the new preset folder's full path in a reason. */
const juce::String targetToken ("<target>");

/** Why the temporary folders' file system refuses a name that is not UTF-8 (as
    APFS does, with EILSEQ), or nothing where it takes one. Asked once. */
const std::string& whyNamesThatAreNoUtf8CannotBeMade()
{
    static const std::string reason = []() -> std::string
    {
        TemporaryFolder probe ("uninstaller-name-probe");
        const auto path = probe / "\x80";
        const auto fd = open (path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);

        if (fd < 0 && errno == EILSEQ)
            return "the file system of " + probe.path() + " refuses names that are not UTF-8: " + std::strerror (errno);

        if (fd >= 0)
            close (fd);

        return {}; // any other failure shows in the test itself
    }();

    return reason;
}

void makeLink (const std::string& path, const std::string& destination)
{
    ASSERT_EQ (symlink (destination.c_str(), path.c_str()), 0) << path;
}

void makePipe (const std::string& path) { ASSERT_EQ (mkfifo (path.c_str(), 0644), 0) << path; }

/** A socket's address holds 104 bytes on a Mac (108 here), fewer than a path under
    a Mac's TMPDIR may take: a child binds the bare name from inside the folder. */
void makeSocket (const std::string& path)
{
    const auto slash = path.rfind ('/');
    ASSERT_NE (slash, std::string::npos) << path;
    const auto folder = path.substr (0, slash);
    const auto name = path.substr (slash + 1);

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT (name.size(), sizeof (address.sun_path));
    std::strcpy (address.sun_path, name.c_str());

    const auto child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        const auto fd = socket (AF_UNIX, SOCK_STREAM, 0);
        const auto bound = fd >= 0 && chdir (folder.c_str()) == 0
                           && bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
        _exit (bound ? 0 : errno);
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << path;
    EXPECT_EQ (WEXITSTATUS (status), 0) << path << ": " << std::strerror (WEXITSTATUS (status));
}

const std::string lone80 ("\x80.preset");
const juce::String differentPreset (" (a different preset is already there under this name)");
const juce::String stillInICloud (" (still in iCloud, not downloaded)");
const std::string unfinished (".lumeno-uninstaller-unfinished-");
const std::string longInvalid = "bank " + std::string (120, '\xe9') + ".preset"; // Latin-1, as an old disk might hold
const std::string cutSequenceFolder ("Bank \xc3(");
const std::string oldFolder ("Documents/marl-beck/lumeno/Presets");

std::vector<CopyCase> copyCases()
{
    std::vector<CopyCase> cases;

    cases.push_back (CopyCase ("EverythingArrivesInAMissingTargetMadeWithItsParents")
                         .old ({ { "bright.preset", "bright" }, { "banks/warm.preset", "warm" }, { "banks/deep/dark.preset", "dark" }, { "Wärme.preset", "ümlaut" } })
                         .also ([] (const std::string& from, const std::string&, const std::string&)
                                { ASSERT_EQ (mkdir ((from + "/empty bank").c_str(), 0755), 0); })
                         .arrives ({ { "bright.preset", "bright" }, { "banks/warm.preset", "warm" }, { "banks/deep/dark.preset", "dark" }, { "Wärme.preset", "ümlaut" } }));

    // Kept only when the same preset is there; a different one, or a link that
    // would lead nowhere once the old presets go, leaves the old one not transferred.
    cases.push_back (CopyCase ("ANameAlreadyThereKeepsTheNewPresetAndNamesIt")
                         .old ({ { "bright.preset", "bright" }, { "banks/warm.preset", "warm" }, { "banks/soft.preset", "old soft" }, { "linked.preset", "linked" }, { "only old.preset", "only old" } })
                         .alreadyNew ({ { "bright.preset", "bright" }, { "banks/warm.preset", "warm" }, { "banks/soft.preset", "my newer soft" }, { "only new.preset", "only new" } })
                         .also ([] (const std::string& from, const std::string& to, const std::string&)
                                { makeLink (to + "/linked.preset", from + "/linked.preset"); })
                         .arrives ({ { "bright.preset", "bright" }, { "banks/warm.preset", "warm" }, { "banks/soft.preset", "my newer soft" }, { "only new.preset", "only new" }, { "only old.preset", "only old" } })
                         .names ({ "banks/soft.preset" + differentPreset, "linked.preset" + differentPreset })
                         .keeps ({ "banks/warm.preset", "bright.preset" }));

    cases.push_back (CopyCase ("FinderFilesBesideTheirPresetsAreNeitherCopiedNorNamed")
                         .old ({ { "bright.preset", "bright" }, { ".DS_Store", "Finder's" }, { "._bright.preset", "AppleDouble" }, { "Icon\r", "icon" }, { "Bank/.DS_Store", "Finder's" }, { "Bank/warm.preset", "warm" } })
                         .alreadyNew ({ { ".DS_Store", "the new folder's own" } })
                         .arrives ({ { "bright.preset", "bright" }, { "Bank/warm.preset", "warm" }, { ".DS_Store", "the new folder's own" } })
                         .never ({ "._bright.preset", "Icon\r", "Bank/.DS_Store" }));

    // "._NAME" alone is no Finder's file of NAME; a name that is almost that of
    // the copy's unfinished files is a preset's; only the very one is named.
    cases.push_back (CopyCase ("NamesLikeFindersOrTheCopysOwnArriveOrAreNamed")
                         .old ({ { "._Bass.preset", "alone" }, { "Bank/._warm.preset", "AppleDouble" }, { "Bank/warm.preset", "warm" }, { unfinished + "mine.preset", "mine" }, { unfinished + "7-0", "a preset under the copy's own name" } })
                         .arrives ({ { "._Bass.preset", "alone" }, { "Bank/warm.preset", "warm" }, { unfinished + "mine.preset", "mine" } })
                         .never ({ "Bank/._warm.preset", unfinished + "7-0" })
                         .names ({ juce::String (unfinished + "7-0") + " (this program gives that name to its unfinished copies)" }));

    // Only this user's regular files under the copy's own name are cleared.
    cases.push_back (CopyCase ("WhatAKilledCopyLeftIsClearedAndSaid")
                         .old ({ { "bright.preset", "bright" }, { "Bank/warm.preset", "warm" } })
                         .alreadyNew ({ { unfinished + "4242-0", "half of a preset" }, { "Bank/" + unfinished + "4242-1", "half of another" }, { unfinished + "mine.preset", "the user's own" } })
                         .also ([] (const std::string&, const std::string& to, const std::string& elsewhere)
                                {
                                    ASSERT_EQ (mkdir ((to + "/" + unfinished + "4242-2").c_str(), 0755), 0);
                                    makeLink (to + "/" + unfinished + "4242-3", elsewhere + "/shared.preset"); })
                         .arrives ({ { "bright.preset", "bright" }, { "Bank/warm.preset", "warm" }, { unfinished + "mine.preset", "the user's own" } })
                         .never ({ unfinished + "4242-0", "Bank/" + unfinished + "4242-1" })
                         .clears (2));

    cases.push_back (CopyCase ("APresetStillInICloudIsNamedAndNotCopied")
                         .old ({ { "bright.preset", "bright" }, { ".cold.preset.icloud", "placeholder" }, { "Bank/.deep.preset.icloud", "placeholder" }, { "Bank/warm.preset", "warm" } })
                         .arrives ({ { "bright.preset", "bright" }, { "Bank/warm.preset", "warm" } })
                         .never ({ "cold.preset", ".cold.preset.icloud", "Bank/deep.preset", "Bank/.deep.preset.icloud" })
                         .names ({ "cold.preset" + stillInICloud, "Bank/deep.preset" + stillInICloud }));

    // A folder of the new presets that leads into the old ones holds old presets, whatever their names.
    cases.push_back (CopyCase ("NothingIsClearedWhereTheNewPresetsLeadIntoTheOld")
                         .old ({ { "bright.preset", "bright" }, { "Bank/" + unfinished + "5-0", "an old preset under the copy's own name" } })
                         .alreadyNew ({ { "cold.preset", "cold" } })
                         .also ([] (const std::string& from, const std::string& to, const std::string&)
                                { makeLink (to + "/Bank", from + "/Bank"); })
                         .arrives ({ { "bright.preset", "bright" }, { "cold.preset", "cold" } })
                         .names ({ "Bank" }));

    cases.push_back (CopyCase ("AFolderBlockedByAPlainFileIsNamedAndTheRestArrives")
                         .old ({ { "bright.preset", "bright" }, { "banks/warm.preset", "warm" } })
                         .alreadyNew ({ { "banks", "not a folder" } })
                         .arrives ({ { "bright.preset", "bright" }, { "banks", "not a folder" } })
                         .names ({ "banks" }));

    // Each folder is copied once; the links to it are named, wherever they stand.
    cases.push_back (CopyCase ("ALinkToAFolderCopiedAsItselfIsNamed")
                         .old ({ { "Bank/warm.preset", "warm" }, { "Bank/deep/dark.preset", "dark" } })
                         .also ([] (const std::string& from, const std::string&, const std::string&)
                                {
                                    makeLink (from + "/BankLink", "Bank");
                                    makeLink (from + "/A deep link", "Bank/deep"); })
                         .arrives ({ { "Bank/warm.preset", "warm" }, { "Bank/deep/dark.preset", "dark" } })
                         .never ({ "BankLink", "A deep link" })
                         .names ({ "BankLink (the same folder as " + targetToken + "/Bank)", "A deep link (the same folder as " + targetToken + "/Bank/deep)" }));

    {
        // B01 ... B16, each with two links to the next: copied as they are, sixteen banks.
        CopyCase::Files banks;
        juce::StringArray links;

        for (int bank = 1; bank <= 16; ++bank)
        {
            const auto name = "B" + juce::String (bank).paddedLeft ('0', 2);
            banks[(name + "/preset.preset").toStdString()] = name.toStdString();

            if (bank < 16)
                for (const auto* link : { "/next", "/next too" })
                    links.add (name + link + " (the same folder as " + targetToken + "/B" + juce::String (bank + 1).paddedLeft ('0', 2) + ")");
        }

        cases.push_back (CopyCase ("BanksLinkedToTheNextTwiceAreEachCopiedOnce")
                             .old (banks)
                             .also ([] (const std::string& from, const std::string&, const std::string&)
                                    {
                                        for (int bank = 1; bank < 16; ++bank)
                                        {
                                            const auto next = "../B" + juce::String (bank + 1).paddedLeft ('0', 2).toStdString();
                                            const auto folder = from + "/B" + juce::String (bank).paddedLeft ('0', 2).toStdString();
                                            makeLink (folder + "/next", next);
                                            makeLink (folder + "/next too", next);
                                        } })
                             .arrives (banks)
                             .names (links));
    }

    cases.push_back (CopyCase ("ALinkToAFileArrivesAsThatFile")
                         .old ({ { "bright.preset", "bright" } })
                         .also ([] (const std::string& from, const std::string&, const std::string& elsewhere)
                                {
                                    makeLink (from + "/inner.preset", "bright.preset");
                                    makeLink (from + "/shared.preset", elsewhere + "/shared.preset"); })
                         .arrives ({ { "bright.preset", "bright" }, { "inner.preset", "bright" }, { "shared.preset", "shared elsewhere" } }));

    cases.push_back (CopyCase ("LinksUpTheTreeOrOutOfTheOldPresetsAreNamedAndNotFollowed")
                         .old ({ { "banks/warm.preset", "warm" } })
                         .alreadyNew ({ { "cold.preset", "cold" } })
                         .also ([] (const std::string& from, const std::string& to, const std::string& elsewhere)
                                {
                                    makeLink (from + "/banks/loop", from);
                                    makeLink (from + "/up", "..");
                                    makeLink (from + "/documents", elsewhere);
                                    makeLink (from + "/new presets", to); })
                         .arrives ({ { "banks/warm.preset", "warm" }, { "cold.preset", "cold" } })
                         .never ({ "banks/loop", "up", "documents", "new presets" })
                         .names ({ "banks/loop (the same folder as " + targetToken + ")", "documents", "new presets", "up" }));

    cases.push_back (CopyCase ("PipesDevicesSocketsAndBrokenLinksAreNamedAndNeverOpened")
                         .old ({ { "bright.preset", "bright" } })
                         .also ([] (const std::string& from, const std::string&, const std::string&)
                                {
                                    makePipe (from + "/pipe.preset");
                                    makeSocket (from + "/socket.preset");
                                    makeLink (from + "/null.preset", "/dev/null");
                                    makeLink (from + "/gone.preset", "nowhere.preset"); })
                         .arrives ({ { "bright.preset", "bright" } })
                         .never ({ "pipe.preset", "socket.preset", "null.preset", "gone.preset" })
                         .names ({ "gone.preset", "null.preset", "pipe.preset", "socket.preset" }));

    cases.push_back (CopyCase ("NamesThatAreNoUtf8AreEscapedAndNamed")
                         .old ({ { "bright.preset", "bright" }, { lone80, "lone" }, { longInvalid, "long" }, { cutSequenceFolder + "/inside.preset", "inside" } })
                         .arrives ({ { "bright.preset", "bright" } })
                         .withNamesThatAreNoUtf8()
                         .never ({ lone80, longInvalid, cutSequenceFolder })
                         .names ({ "Bank \\xc3(", "bank " + juce::String::repeatedString ("\\xe9", 120) + ".preset", "\\x80.preset" }));

    cases.push_back (CopyCase ("AFolderOrPresetTheUserCannotReadIsNamedAndTheRestArrives")
                         .old ({ { "bright.preset", "bright" }, { "Locked/warm.preset", "warm" }, { "locked.preset", "locked" } })
                         .arrives ({ { "bright.preset", "bright" } })
                         .never ({ "Locked", "locked.preset" })
                         .names ({ "Locked", "locked.preset" })
                         .withMode (0000, { oldFolder + "/Locked", oldFolder + "/locked.preset" }));

    cases.push_back (CopyCase ("OldPresetsTheUserCannotListAreNamed")
                         .old ({ { "bright.preset", "bright" } })
                         .never ({ "bright.preset" })
                         .names ({ "" })
                         .withMode (0000, { oldFolder }));

    cases.push_back (CopyCase ("ATargetTheUserCannotWriteNamesEveryPreset")
                         .old ({ { "bright.preset", "bright" }, { "warm.preset", "warm" }, { "Bank/deep.preset", "deep" } })
                         .alreadyNew ({ { "cold.preset", "cold" } })
                         .arrives ({ { "cold.preset", "cold" } })
                         .never ({ "bright.preset", "warm.preset", "Bank" })
                         .names ({ "Bank", "bright.preset", "warm.preset" })
                         .withMode (0555, { "Documents/marlbeck/lumeno/Presets" }));

    const std::pair<const char*, int> blockedTargets[] = {
        { "AFileWhereTheTargetGoesIsNamed", 0 },
        { "AFileWhereTheTargetsParentGoesIsNamed", 1 },
        { "AFileWhereTheNewMakerFolderGoesIsNamed", 2 },
    };

    for (const auto& [blocked, levelsUp] : blockedTargets)
    {
        cases.push_back (CopyCase (blocked)
                             .old ({ { "bright.preset", "bright" } })
                             .also ([levels = levelsUp] (const std::string&, const std::string& to, const std::string&)
                                    {
                                        auto inTheWay = juce::File (to);

                                        for (auto i = levels; i > 0; --i)
                                            inTheWay = inTheWay.getParentDirectory();

                                        layFile (inTheWay.getFullPathName().toStdString(), "in the way"); })
                             .names ({ "" }));
    }

    return cases;
}

void PrintTo (const CopyCase& c, std::ostream* os) { *os << c.name; }

class PresetCopyCases : public PresetCopyTest
    , public ::testing::WithParamInterface<CopyCase>
{
};

TEST_P (PresetCopyCases, EachOldPresetIsCopiedKeptOrNamed)
{
    const auto& c = GetParam();

    if (c.namesNoUtf8 && ! whyNamesThatAreNoUtf8CannotBeMade().empty())
        GTEST_SKIP() << whyNamesThatAreNoUtf8CannotBeMade();

    const auto elsewhere = folder / "Documents/shared";
    writeFile (elsewhere.getChildFile ("shared.preset"), "shared elsewhere");
    ASSERT_TRUE (source.createDirectory());

    for (const auto& [name, content] : c.oldPresets)
        layFile (bytesOf (source) + "/" + name, content);

    for (const auto& [name, content] : c.newPresets)
        layFile (bytesOf (target) + "/" + name, content);

    if (c.alsoLay)
        c.alsoLay (bytesOf (source), bytesOf (target), bytesOf (elsewhere));

    handOverToTheUser();
    const auto oldBefore = listing (bytesOf (source));

    for (const auto& path : c.restricted)
        restrict(bytesOf (folder.get()) + "/" + path, c.mode);

    const auto report = copyAsUser (source, target);
    ASSERT_TRUE (report.finished) << "the copy did not end, or crashed";

    juce::StringArray notCopied;

    for (const auto& relative : c.notCopied)
        notCopied.add (target.getFullPathName() + (relative.isEmpty() ? "" : "/" + relative.replace (targetToken, target.getFullPathName())));

    EXPECT_EQ (report.failures, notCopied);
    EXPECT_EQ (report.kept, c.kept);

    juce::StringArray named (notCopied.begin(), juce::jmin (notCopied.size(), 20));

    if (notCopied.size() > 20)
        named.add ("... and " + juce::String (notCopied.size() - 20) + " more presets not transferred");

    auto expected = expectedLog (named, c.kept);

    if (c.unfinishedCleared > 0)
        expected << "\r\n    Removed " << c.unfinishedCleared << (c.unfinishedCleared == 1 ? " unfinished copy" : " unfinished copies")
                 << " an interrupted earlier run had left in the new location";

    EXPECT_EQ (report.log, expected);

    TearDown(); // the modes back, so that the outcome can be looked at by a plain user too
    EXPECT_EQ (listing (bytesOf (source)), oldBefore) << "the old folder changed";

    for (const auto& [name, content] : c.arrived)
    {
        const auto path = bytesOf (target) + "/" + name;
        struct stat info;
        ASSERT_EQ (lstat (path.c_str(), &info), 0) << name << " did not arrive";
        EXPECT_TRUE (S_ISREG (info.st_mode)) << name << " is no plain file";
        EXPECT_EQ (contentOf (path), content) << name;

        // A preset that came over keeps its time of last change.
        struct stat old;

        if (c.oldPresets.count (name) > 0 && c.newPresets.count (name) == 0 && lstat ((bytesOf (source) + "/" + name).c_str(), &old) == 0)
        {
#if defined(__APPLE__)
            EXPECT_EQ (info.st_mtimespec.tv_sec, old.st_mtimespec.tv_sec) << name;
            EXPECT_EQ (info.st_mtimespec.tv_nsec, old.st_mtimespec.tv_nsec) << name;
#else
            EXPECT_EQ (info.st_mtim.tv_sec, old.st_mtim.tv_sec) << name;
            EXPECT_EQ (info.st_mtim.tv_nsec, old.st_mtim.tv_nsec) << name;
#endif
        }
    }

    for (const auto& name : c.absent)
    {
        struct stat info;
        EXPECT_NE (lstat ((bytesOf (target) + "/" + name).c_str(), &info), 0) << name << " is in the target";
    }

    for (const auto& [path, entry] : listing (bytesOf (target)))
    {
        const auto isFile = ! path.empty() && S_ISREG (static_cast<mode_t> (std::stoul (entry)));
        EXPECT_TRUE (! isFile || c.arrived.count (path.substr (1)) == 1) << path << " came from nowhere";
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, PresetCopyCases, ::testing::ValuesIn (copyCases()), [] (const auto& testCase)
                          { return testCase.param.name; });

//==============================================================================
TEST_F (PresetCopyTest, NothingIsCopiedIntoItself)
{
    const struct
    {
        const char* description;
        juce::String oldFolder, newFolder, makerLink; // makerLink: the new maker folder as a link to the old one
    } cases[] = {
        { "one path", "Documents/marl-beck/lumeno/Presets", "Documents/marl-beck/lumeno/Presets", {} },
        { "the new maker folder linked to the old one", "Documents/marl-beck/lumeno/Presets", "Documents/marlbeck/lumeno/Presets", "marl-beck" },
        { "the new folder inside the old one", "Documents/marl-beck/lumeno/Presets", "Documents/marl-beck/lumeno/Presets/Bank/Presets", {} },
        { "the old folder inside the new one", "Documents/marlbeck/lumeno/Presets/Bank/Presets", "Documents/marlbeck/lumeno/Presets", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        (folder / "Documents").deleteRecursively();
        const auto from = folder / c.oldFolder;
        writeFile (from.getChildFile ("bright.preset"), "bright");
        writeFile (from.getChildFile ("Bank/warm.preset"), "warm");

        if (c.makerLink.isNotEmpty())
            makeLink (bytesOf (folder / "Documents/marlbeck"), c.makerLink.toStdString());

        handOverToTheUser();
        const auto before = listing (bytesOf (folder / "Documents"));
        const auto report = copyAsUser (from, folder / c.newFolder);

        ASSERT_TRUE (report.finished);
        EXPECT_EQ (report.log, juce::String (runLog.presetsIntoThemselves()));
        EXPECT_EQ (listing (bytesOf (folder / "Documents")), before) << "a preset was touched";
    }
}

TEST_F (PresetCopyTest, NoOldPresetsCopiesNothingAndSaysSoAsBefore)
{
    const struct
    {
        const char* description;
        bool plainFileAtSource;
    } cases[] = { { "missing source", false }, { "plain file at the source", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);

        if (c.plainFileAtSource)
            writeFile (source, "not presets");

        PresetCopy transfer (source, target);
        transfer.run();

        EXPECT_EQ (RunReport::presetAccount (transfer.outcome()), transferred);
        EXPECT_FALSE (target.getParentDirectory().exists());
        EXPECT_TRUE (transfer.getKept().isEmpty());
        EXPECT_TRUE (transfer.getFailures().isEmpty());
    }

    PresetCopy emptySource (juce::File(), target);
    emptySource.run();
    EXPECT_EQ (RunReport::presetAccount (emptySource.outcome()), transferred);
    EXPECT_FALSE (target.exists());
}

TEST_F (PresetCopyTest, TheLogNamesTwentyOfEachThenCountsTheRest)
{
    const struct
    {
        int kept, notCopied;
        const char* keptMore;
        const char* notCopiedMore;
    } cases[] = {
        { 20, 20, nullptr, nullptr },
        { 21, 22, "... and 1 more preset kept in the new location", "... and 2 more presets not transferred" },
        { 45, 1, "... and 25 more presets kept in the new location", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.kept) + " kept, " + juce::String (c.notCopied) + " not copied");
        (folder / "Documents").deleteRecursively();
        juce::StringArray kept, notCopied;

        for (int i = 0; i < c.kept; ++i)
        {
            const auto name = "kept " + juce::String (i).paddedLeft ('0', 3) + ".preset";
            writeFile (source.getChildFile (name), "the same preset");
            writeFile (target.getChildFile (name), "the same preset");
            kept.add (name);
        }

        for (int i = 0; i < c.notCopied; ++i)
        {
            const auto name = "gone " + juce::String (i).paddedLeft ('0', 3) + ".preset";
            makeLink (bytesOf (source.getChildFile (name)), "nowhere.preset");
            notCopied.add (target.getFullPathName() + "/" + name);
        }

        handOverToTheUser();
        const auto report = copyAsUser (source, target);
        ASSERT_TRUE (report.finished);
        EXPECT_EQ (report.kept, kept);
        EXPECT_EQ (report.failures, notCopied);

        const juce::StringArray namedKept (kept.begin(), juce::jmin (kept.size(), 20));
        juce::StringArray namedNotCopied (notCopied.begin(), juce::jmin (notCopied.size(), 20));

        if (c.notCopiedMore != nullptr)
            namedNotCopied.add (c.notCopiedMore);

        auto expected = expectedLog (namedNotCopied, namedKept);

        if (c.keptMore != nullptr)
            expected << "\r\n    " << c.keptMore;

        EXPECT_EQ (report.log, expected);
    }
}

//==============================================================================
/** A large preset's bytes, not all alike. */
std::string largePreset (std::size_t size)
{
    std::string content (size, '\0');

    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<char> ('a' + (i * 7 + i / 4096) % 26);

    return content;
}

TEST_F (PresetCopyTest, AReaderPollingTheNameNeverSeesAPresetShort)
{
    const auto content = largePreset (32 << 20);
    layFile (bytesOf (source) + "/large.preset", content);
    ASSERT_TRUE (target.createDirectory());
    handOverToTheUser();

    const auto finalName = bytesOf (target) + "/large.preset";
    std::vector<off_t> shortSizes;
    const auto report = copyAsUser (source, target, [&] (pid_t child)
                                    {
        // Until the copy has ended (the child stays waitable for copyAsUser).
        for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes (1); std::chrono::steady_clock::now() < giveUp;)
        {
            struct stat info;

            if (lstat (finalName.c_str(), &info) == 0 && info.st_size != static_cast<off_t> (content.size()))
                shortSizes.push_back (info.st_size);

            siginfo_t ended {};

            if (waitid (P_PID, static_cast<id_t> (child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == child)
                break;
        } });

    ASSERT_TRUE (report.finished);
    EXPECT_EQ (report.log, transferred);
    EXPECT_TRUE (shortSizes.empty()) << "seen " << shortSizes.size() << " times short, first with " << shortSizes.front() << " bytes";
    EXPECT_TRUE (contentOf (finalName) == content) << "the preset did not arrive whole";
}

/** A chain of folders below a folder, made one within the other by name, so
    that its path may grow past what the system opens at once. */
class DeepChain final
{
public:
    DeepChain (const std::string& top, const std::string& step, std::size_t longerThan)
        : name (step)
    {
        folders.push_back (open (top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

        while (folders.back() >= 0 && top.size() + relative.size() <= longerThan)
        {
            const auto made = mkdirat (folders.back(), step.c_str(), 0755) == 0;
            folders.push_back (made ? openat (folders.back(), step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
            relative += "/" + step;

            if (runningAsRoot() && folders.back() >= 0)
                [[maybe_unused]]
                auto given = fchown (folders.back(), unprivilegedUid, unprivilegedGid);
        }
    }

    ~DeepChain()
    {
        // From the deepest up, each removed from within the folder above it.
        for (auto level = folders.size(); level-- > 0;)
        {
            if (level + 1 < folders.size())
                unlinkat (folders[level], name.c_str(), AT_REMOVEDIR);

            if (folders[level] >= 0)
            {
                unlinkat (folders[level], "deep.preset", 0);
                close (folders[level]);
            }
        }
    }

    bool made() const { return folders.back() >= 0; }
    int deepest() const { return folders.back(); }

    std::string relative; // "/STEP/STEP/..."

private:
    std::vector<int> folders;
    std::string name; // of each folder in the chain

    JUCE_DECLARE_NON_COPYABLE (DeepChain)
};

TEST_F (PresetCopyTest, APathLongerThanTheSystemAllowsIsNamedWithItsReason)
{
    writeFile (source.getChildFile ("bright.preset"), "bright");
    handOverToTheUser();

    const std::string step (200, 'd');
    DeepChain chain (bytesOf (source), step, PATH_MAX + 200);
    ASSERT_TRUE (chain.made());
    const auto fd = openat (chain.deepest(), "deep.preset", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (write (fd, "deep", 4), 4);
    ASSERT_TRUE (! runningAsRoot() || fchown (fd, unprivilegedUid, unprivilegedGid) == 0);
    close (fd);

    // The first folder whose path, old or new, would be PATH_MAX bytes or more.
    std::string named;
    const auto longer = std::max (bytesOf (source).size(), bytesOf (target).size());

    while (longer + named.size() + 1 + step.size() < PATH_MAX)
        named += "/" + step;

    named += "/" + step;
    const auto report = copyAsUser (source, target);
    ASSERT_TRUE (report.finished);
    const auto notCopied = target.getFullPathName() + juce::String (named) + " (its path is longer than the " + juce::String (PATH_MAX - 1) + " bytes the system allows)";
    EXPECT_EQ (report.failures, juce::StringArray (notCopied));
    EXPECT_EQ (report.log, expectedLog ({ notCopied }, {}));
    EXPECT_EQ (target.getChildFile ("bright.preset").loadFileAsString(), "bright");
    EXPECT_TRUE (juce::File (target.getFullPathName() + juce::String (named.substr (0, named.size() - step.size() - 1))).isDirectory());
}

#if defined(__linux__)
/** From now on the process's file system makes no unnamed files (O_TMPFILE), as some refuse to. */
void refuseUnnamedFiles()
{
    #if defined(__x86_64__)
    constexpr std::uint32_t architecture = AUDIT_ARCH_X86_64;
    #elif defined(__aarch64__)
    constexpr std::uint32_t architecture = AUDIT_ARCH_AARCH64;
    #else
    _exit (4);
    #endif

    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, args[2])),
        BPF_JUMP (BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program { static_cast<unsigned short> (std::size (filter)), filter };

    if (prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit (4);
}

TEST_F (PresetCopyTest, ACopyKilledHalfwayLeavesNothingTheNextRunDoesNotClear)
{
    const struct
    {
        const char* way;
        bool temporaryNames; // the file system makes no unnamed files
    } ways[] = {
        { "as unnamed files", false },
        { "under temporary names", true },
    };

    const auto content = largePreset (4 << 20);
    const auto finalName = bytesOf (target) + "/large.preset";

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.way);
        (folder / "Documents").deleteRecursively();
        layFile (bytesOf (source) + "/large.preset", content);
        ASSERT_TRUE (target.createDirectory());
        handOverToTheUser();

        // The system kills a process that writes past its file size limit: here in the middle of the preset.
        const auto killed = copyAsUser (source, target, {}, [&way]
                                        {
            const rlimit noCore { 0, 0 }, aMegabyte { 1 << 20, 1 << 20 };
            signal (SIGXFSZ, SIG_DFL);

            if (setrlimit (RLIMIT_CORE, &noCore) != 0 || setrlimit (RLIMIT_FSIZE, &aMegabyte) != 0)
                _exit (4);

            if (way.temporaryNames)
                refuseUnnamedFiles(); });

        if (killed.childNotSetUp && way.temporaryNames)
        {
            std::cout << "[  SKIPPED ] " << way.way << ": this system gives no seccomp filter, which stands in for such a file system here\n";
            continue;
        }

        ASSERT_FALSE (killed.childNotSetUp);
        ASSERT_FALSE (killed.finished) << "the first run was not killed";
        struct stat info;
        EXPECT_NE (lstat (finalName.c_str(), &info), 0) << "an unfinished preset stands under its name";
        ASSERT_EQ (listing (bytesOf (target)).size(), way.temporaryNames ? 2u : 1u) << "what the killed run left in the new folder";

        const auto report = copyAsUser (source, target);
        ASSERT_TRUE (report.finished);
        EXPECT_EQ (report.log, transferred + (way.temporaryNames ? "\r\n    Removed 1 unfinished copy an interrupted earlier run had left in the new location" : ""));
        EXPECT_TRUE (report.kept.isEmpty());
        EXPECT_TRUE (report.failures.isEmpty());
        EXPECT_TRUE (contentOf (finalName) == content) << "the preset did not arrive whole";
        EXPECT_EQ (listing (bytesOf (target)).size(), 2u) << "something beside the preset is in the new folder";
    }
}
#endif

TEST_F (PresetCopyTest, AnUnfinishedCopyOfAnotherUsersIsNotCleared)
{
    if (! runningAsRoot())
        GTEST_SKIP() << "a file of another user's in the user's folder needs root to lay out";

    writeFile (source.getChildFile ("bright.preset"), "bright");
    const auto theirs = bytesOf (target) + "/" + unfinished + "4242-0";
    layFile (theirs, "someone else's");
    handOverToTheUser();
    ASSERT_EQ (lchown (theirs.c_str(), 0, 0), 0);

    const auto report = copyAsUser (source, target);
    ASSERT_TRUE (report.finished);
    EXPECT_EQ (report.log, transferred);
    EXPECT_EQ (contentOf (theirs), "someone else's");
}

TEST_F (PresetCopyTest, ACopyThatCannotBeWrittenWholeLeavesNothingBehind)
{
    layFile (bytesOf (source) + "/large.preset", largePreset (4 << 20));
    ASSERT_TRUE (target.createDirectory());
    handOverToTheUser();

    // Past its file size limit a write fails, as on a full disk.
    const auto report = copyAsUser (source, target, {}, []
                                    {
        const rlimit aMegabyte { 1 << 20, 1 << 20 };
        signal (SIGXFSZ, SIG_IGN);

        if (setrlimit (RLIMIT_FSIZE, &aMegabyte) != 0)
            _exit (4); });

    ASSERT_FALSE (report.childNotSetUp);
    ASSERT_TRUE (report.finished);
    const auto notCopied = target.getFullPathName() + "/large.preset";
    EXPECT_EQ (report.log, expectedLog ({ notCopied }, {}));
    EXPECT_EQ (listing (bytesOf (target)).size(), 1u) << "something was left in the new folder";
}

#if defined(__linux__)
std::string attributeOf (const std::string& path, const char* name)
{
    const auto size = getxattr (path.c_str(), name, nullptr, 0);
    std::string value (static_cast<std::size_t> (std::max<ssize_t> (size, 0)), '\0');
    return size >= 0 && getxattr (path.c_str(), name, value.data(), value.size()) == size ? value : "(none)";
}

TEST_F (PresetCopyTest, ACopiedPresetKeepsItsUserAttributesAndMode)
{
    const auto from = bytesOf (source) + "/tagged.preset";
    layFile (from, "tagged");
    const std::string tags ("Red\n6"), large (3000, 'x');

    if (setxattr (from.c_str(), "user.xdg.tags", tags.data(), tags.size(), 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes: " << std::strerror (errno);

    ASSERT_EQ (setxattr (from.c_str(), "user.large", large.data(), large.size(), 0), 0);
    ASSERT_EQ (chmod (from.c_str(), 0640), 0);
    handOverToTheUser();

    const auto report = copyAsUser (source, target);
    ASSERT_TRUE (report.finished);
    EXPECT_EQ (report.log, transferred);

    const auto to = bytesOf (target) + "/tagged.preset";
    EXPECT_EQ (attributeOf (to, "user.xdg.tags"), tags);
    EXPECT_EQ (attributeOf (to, "user.large"), large);
    struct stat info;
    ASSERT_EQ (lstat (to.c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0640u);
}

/** A folder mounted over another for as long as this lives. */
class BindMount final
{
public:
    BindMount (const std::string& folder, const std::string& onto)
        : mountPoint (onto)
        , mounted (mount (folder.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0)
    {
    }

    ~BindMount()
    {
        if (mounted)
            umount2 (mountPoint.c_str(), MNT_DETACH);
    }

    bool isMounted() const { return mounted; }

private:
    std::string mountPoint;
    bool mounted;

    JUCE_DECLARE_NON_COPYABLE (BindMount)
};

TEST_F (PresetCopyTest, AFolderMountedOverAnotherIsTheSameFolder)
{
    if (! runningAsRoot())
        GTEST_SKIP() << "a bind mount needs root";

    const struct
    {
        const char* description;
        const char* mountedOnto; // the new preset folder is mounted there, in the old presets
        juce::StringArray notCopied;
        const char* log;
    } cases[] = {
        { "the new preset folder mounted onto the old one", "", {}, "\r\n\r\nOld presets not transferred: the old and the new preset folder are the same folder, or one lies inside the other" },
        { "the new preset folder mounted onto a bank of the old ones", "Twin", { "Twin" }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        (folder / "Documents").deleteRecursively();
        writeFile (target.getChildFile ("cold.preset"), "new cold");
        ASSERT_TRUE (source.getChildFile (c.mountedOnto).createDirectory());
        const auto mountedOver = bytesOf (source.getChildFile (c.mountedOnto));
        const auto newBefore = listing (bytesOf (target));
        BindMount twin (bytesOf (target), mountedOver);
        ASSERT_TRUE (twin.isMounted()) << std::strerror (errno);

        if (juce::String (c.mountedOnto).isNotEmpty())
            writeFile (source.getChildFile ("bright.preset"), "old bright");

        handOverToTheUser();
        const auto report = copyAsUser (source, target);
        ASSERT_TRUE (report.finished);

        juce::StringArray notCopied;

        for (const auto& relative : c.notCopied)
            notCopied.add (target.getFullPathName() + "/" + relative);

        EXPECT_EQ (report.log, c.log != nullptr ? juce::String (c.log) : expectedLog (notCopied, {}));
        auto newAfter = listing (bytesOf (target));

        if (c.log == nullptr)
        {
            EXPECT_EQ (newAfter.erase ("/bright.preset"), 1u) << "the old preset did not arrive";
        }

        EXPECT_EQ (newAfter, newBefore) << "the new presets were copied into themselves";
    }
}

/** Every folder the process opens from now on is refused with EPERM, as a Mac
    refuses the Documents folder to a program the user has not let in. */
void refuseFolderOpening()
{
    #if defined(__x86_64__)
    constexpr std::uint32_t architecture = AUDIT_ARCH_X86_64;
    #elif defined(__aarch64__)
    constexpr std::uint32_t architecture = AUDIT_ARCH_AARCH64;
    #else
    _exit (4);
    #endif

    // openat with O_DIRECTORY, as opendir makes it; the flags' low word comes first on these little-endian machines.
    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, args[2])),
        BPF_JUMP (BPF_JMP | BPF_JSET | BPF_K, O_DIRECTORY, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program { static_cast<unsigned short> (std::size (filter)), filter };

    if (prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit (4);
}

/** Puts a disk of a few blocks (a tmpfs of 64 KiB) over the folder, seen by this
    process only: in a user namespace of its own, which a plain user may make
    where the system allows them. The uid stays the same inside. */
void mountASmallDiskOver (const std::string& folder)
{
    const auto uid = getuid();
    const auto gid = getgid();
    const auto writeTo = [] (const char* path, const std::string& text)
    {
        const auto fd = open (path, O_WRONLY | O_CLOEXEC);
        const auto written = fd >= 0 && write (fd, text.data(), text.size()) == static_cast<ssize_t> (text.size());

        if (fd >= 0)
            close (fd);

        return written;
    };

    // After setuid the process's /proc files are root's until it is dumpable again.
    if (prctl (PR_SET_DUMPABLE, 1, 0, 0, 0) != 0 || unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0
        || ! writeTo ("/proc/self/uid_map", std::to_string (uid) + " " + std::to_string (uid) + " 1")
        || ! writeTo ("/proc/self/setgroups", "deny")
        || ! writeTo ("/proc/self/gid_map", std::to_string (gid) + " " + std::to_string (gid) + " 1")
        || mount ("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
        _exit (4);
}

TEST_F (PresetCopyTest, OldPresetsTooLargeForTheNewDiskAreNotCopiedAndSaidInOneLine)
{
    writeFile (source.getChildFile ("bright.preset"), "bright");
    layFile (bytesOf (source) + "/Bank/large.preset", std::string (1 << 20, 'x'));
    const auto newMakerFolder = bytesOf (target.getParentDirectory().getParentDirectory());
    ASSERT_EQ (mkdir (newMakerFolder.c_str(), 0755), 0);
    handOverToTheUser();

    const auto report = copyAsUser (source, target, {}, [&]
                                    { mountASmallDiskOver (newMakerFolder); });

    if (report.childNotSetUp)
        GTEST_SKIP() << "this system lets no user namespace mount a small disk, which stands in for a full one here";

    // Each preset takes whole blocks (pages on a tmpfs), and so does the folder they go in.
    const auto block = static_cast<std::uint64_t> (sysconf (_SC_PAGESIZE));
    const auto roundedUp = [block] (std::uint64_t size)
    { return (size + block - 1) / block * block; };
    const auto needed = roundedUp (6) + roundedUp (1 << 20) + 2 * block;
    ASSERT_TRUE (report.finished);
    EXPECT_EQ (report.log, "\r\n\r\nOld presets not transferred: the disk of the new location has room for " + juce::String (roundedUp (64 << 10)) + " bytes, and they need " + juce::String (needed));
    EXPECT_TRUE (report.failures.isEmpty());
}

TEST_F (PresetCopyTest, OldPresetsTheSystemDoesNotLetTheUserReadAreNamedInOneLine)
{
    writeFile (source.getChildFile ("bright.preset"), "bright");
    handOverToTheUser();

    const auto report = copyAsUser (source, target, {}, refuseFolderOpening);

    if (report.childNotSetUp)
        GTEST_SKIP() << "this system gives no seccomp filter, which stands in for the refusal here";

    ASSERT_TRUE (report.finished);
    EXPECT_EQ (report.log, "\r\n\r\nOld presets not transferred: the system does not permit reading " + source.getFullPathName() + " (Operation not permitted)");
    EXPECT_TRUE (report.failures.isEmpty());
    EXPECT_FALSE (target.getParentDirectory().exists()) << "the new folder was made";
}
#endif

//==============================================================================
#if defined(__linux__) // leases are Linux's
/** A preset saved into the new folder while the copy is under way: the old
    preset of that name is held up on its way (a lease on it, as a file server
    takes one), the new one is saved meanwhile, then the copy goes on. The new
    one stays, and the old one, being different, is named. */
TEST_F (PresetCopyTest, APresetSavedInTheTargetDuringTheCopyIsKept)
{
    writeFile (source.getChildFile ("bright.preset"), "old bright");
    writeFile (source.getChildFile ("warm.preset"), "old warm");
    ASSERT_TRUE (target.createDirectory());
    handOverToTheUser();

    // The lease breaks when the copy opens the old preset; the kernel tells us with SIGIO.
    sigset_t leaseBroken;
    sigemptyset (&leaseBroken);
    sigaddset (&leaseBroken, SIGIO);
    sigset_t previousMask;
    ASSERT_EQ (sigprocmask (SIG_BLOCK, &leaseBroken, &previousMask), 0);

    const auto held = open (bytesOf (source.getChildFile ("bright.preset")).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (held, 0);
    ASSERT_EQ (fcntl (held, F_SETLEASE, F_WRLCK), 0) << "no lease: " << std::strerror (errno);
    // The signal goes to this thread, the one that blocks it and waits for it.
    const f_owner_ex thisThread { F_OWNER_TID, static_cast<pid_t> (syscall (SYS_gettid)) };
    ASSERT_EQ (fcntl (held, F_SETOWN_EX, &thisThread), 0);

    bool saved = false;
    const auto report = copyAsUser (source, target, [&] (pid_t)
                                    {
        const timespec aMinute { 60, 0 };

        // Saved by the same user the copy runs as, who could write over it.
        if (sigtimedwait (&leaseBroken, nullptr, &aMinute) == SIGIO)
            saved = target.getChildFile ("bright.preset").replaceWithText ("saved meanwhile")
                    && (! runningAsRoot() || chown (bytesOf (target.getChildFile ("bright.preset")).c_str(), unprivilegedUid, unprivilegedGid) == 0);

        fcntl (held, F_SETLEASE, F_UNLCK);
        close (held); });

    sigprocmask (SIG_SETMASK, &previousMask, nullptr);

    ASSERT_TRUE (saved) << "the copy never opened the old preset";
    ASSERT_TRUE (report.finished);
    EXPECT_EQ (target.getChildFile ("bright.preset").loadFileAsString(), "saved meanwhile");
    EXPECT_EQ (target.getChildFile ("warm.preset").loadFileAsString(), "old warm");
    const auto notCopied = target.getChildFile ("bright.preset").getFullPathName() + differentPreset;
    EXPECT_EQ (report.failures, juce::StringArray (notCopied));
    EXPECT_EQ (report.log, expectedLog ({ notCopied }, {}));
    EXPECT_EQ (source.getChildFile ("bright.preset").loadFileAsString(), "old bright");
}
#endif
} // namespace
