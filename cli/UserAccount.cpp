#include "cli/UserAccount.h"

#include "cli/ChildGroup.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
    #include <sys/syscall.h>
#endif

#if defined(__APPLE__)
    #include <mach-o/dyld.h>
#endif

namespace
{
std::optional<UserAccount> accountOf (const passwd* entry)
{
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/')
        return std::nullopt;

    UserAccount account { entry->pw_name, entry->pw_uid, entry->pw_gid, entry->pw_dir, {} };

    // getgrouplist names the primary group too; grown until the list fits.
    for (int wanted = 32; wanted <= 65536; wanted *= 4)
    {
        auto count = wanted;
#if defined(__APPLE__)
        std::vector<int> found (static_cast<std::size_t> (count));

        if (getgrouplist (account.name.c_str(), static_cast<int> (account.gid), found.data(), &count) >= 0)
        {
            account.groups.assign (found.begin(), found.begin() + count);
            return account;
        }
#else
        std::vector<gid_t> found (static_cast<std::size_t> (count));

        if (getgrouplist (account.name.c_str(), account.gid, found.data(), &count) >= 0)
        {
            found.resize (static_cast<std::size_t> (count));
            account.groups = std::move (found);
            return account;
        }
#endif
    }

    return std::nullopt;
}

/** Between fork and exec: system calls only, nothing that asks a library or the user database. */
bool dropTo (const UserAccount& account)
{
#if defined(__APPLE__)
    const auto groupCount = static_cast<int> (account.groups.size());
#else
    const auto groupCount = account.groups.size();
#endif

    if (setgroups (groupCount, account.groups.data()) != 0 || setgid (account.gid) != 0 || setuid (account.uid) != 0)
        return false;

    // Dropped for good: neither id may come back.
    return getuid() == account.uid && geteuid() == account.uid && getgid() == account.gid && getegid() == account.gid
           && (account.uid == 0 || setuid (0) != 0);
}

/** The highest file descriptor a child may have to close, found before fork. */
int descriptorLimit()
{
    struct rlimit limit;
    const auto most = getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
    return static_cast<int> (most < 65536 ? most : 65536);
}

/** Between fork and exec: nothing of ours but the three standard streams goes
    to the child (the lock's descriptor least of all), and no signal stays
    blocked or ignored because we block or ignore it. */
void startAfresh (int limit)
{
#if defined(__linux__) && defined(SYS_close_range)
    if (syscall (SYS_close_range, 3u, ~0u, 0u) == 0)
        limit = 0;
#endif

    for (int descriptor = 3; descriptor < limit; ++descriptor)
        close (descriptor);

    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT })
        signal (signalNumber, SIG_DFL);

    sigset_t none;
    sigemptyset (&none);
    sigprocmask (SIG_SETMASK, &none, nullptr);
}

int shellWithOutputOnStandardError (const std::string& list, const UserAccount* account)
{
    const auto limit = descriptorLimit();
    const auto child = ChildGroup::start();

    if (child < 0)
        return -1;

    if (child == 0)
    {
        if (account != nullptr && ! dropTo (*account))
            _exit (126);

        // Standard output is the log's: the list's own messages go beside the errors.
        dup2 (STDERR_FILENO, STDOUT_FILENO);
        startAfresh (limit);
        execl ("/bin/sh", "sh", "-c", list.c_str(), static_cast<char*> (nullptr));
        _exit (127);
    }

    // A list ended half-way would leave half its removals done: it runs to its end.
    return ChildGroup::finish (child, ChildGroup::WhenStopped::wait);
}

/** Owned by root or by us, and writable by nobody else; in a sticky folder
    (/tmp) others may write, but not rename or remove what is ours. */
bool onlyOursToChange (const struct stat& info)
{
    const auto othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return (info.st_uid == 0 || info.st_uid == geteuid()) && (! othersMayWrite || (S_ISDIR (info.st_mode) && (info.st_mode & S_ISVTX) != 0));
}

std::optional<std::string> resolvedProgramPath()
{
#if defined(__APPLE__)
    uint32_t size = 0;
    _NSGetExecutablePath (nullptr, &size);
    std::string given (size, '\0');

    if (_NSGetExecutablePath (given.data(), &size) != 0)
        return std::nullopt;

    given.resize (std::char_traits<char>::length (given.c_str()));
#else
    const std::string given = "/proc/self/exe";
#endif

    char resolved[PATH_MAX];

    if (realpath (given.c_str(), resolved) == nullptr)
        return std::nullopt;

    return std::string (resolved);
}

std::string environmentEntry (const char* name, const std::string& value) { return std::string (name) + "=" + value; }
} // namespace

std::optional<UserAccount> UserAccount::named (const std::string& name) { return accountOf (getpwnam (name.c_str())); }

std::optional<UserAccount> UserAccount::withUid (uid_t uid) { return accountOf (getpwuid (uid)); }

std::optional<std::string> thisProgramFile()
{
    const auto path = resolvedProgramPath();
    struct stat info;

    if (! path.has_value() || stat (path->c_str(), &info) != 0 || ! S_ISREG (info.st_mode) || ! onlyOursToChange (info))
        return std::nullopt;

    for (auto folder = path->substr (0, path->rfind ('/')); ! folder.empty(); folder = folder.substr (0, folder.rfind ('/')))
        if (stat (folder.c_str(), &info) != 0 || ! onlyOursToChange (info))
            return std::nullopt;

    return path;
}

UserAccount::Answer UserAccount::runThisProgramAs (const std::vector<std::string>& arguments) const
{
    Answer answer;
    const auto program = thisProgramFile();

    if (! program.has_value())
        return answer;

    // Everything the child needs is made here: after fork it only calls the system.
    std::vector<std::string> words { *program };
    words.insert (words.end(), arguments.begin(), arguments.end());

    const auto* path = std::getenv ("PATH");
    std::vector<std::string> environment { environmentEntry ("HOME", home), environmentEntry ("USER", name), environmentEntry ("LOGNAME", name), environmentEntry ("PATH", path != nullptr ? path : "/usr/bin:/bin:/usr/sbin:/sbin") };

    for (const auto* kept : { "LANG", "LC_ALL", "LC_CTYPE" })
        if (const auto* value = std::getenv (kept))
            environment.push_back (environmentEntry (kept, value));

    std::vector<char*> argv, envp;

    for (auto& word : words)
        argv.push_back (word.data());

    for (auto& entry : environment)
        envp.push_back (entry.data());

    argv.push_back (nullptr);
    envp.push_back (nullptr);

    int channel[2];

    if (pipe (channel) != 0)
        return answer;

    const auto limit = descriptorLimit();
    const auto child = ChildGroup::start();

    if (child < 0)
    {
        close (channel[0]);
        close (channel[1]);
        return answer;
    }

    if (child == 0)
    {
        const auto nothing = open ("/dev/null", O_RDONLY);

        if (nothing < 0 || dup2 (nothing, STDIN_FILENO) < 0 || dup2 (channel[1], STDOUT_FILENO) < 0 || ! dropTo (*this) || (chdir (home.c_str()) != 0 && chdir ("/") != 0))
            _exit (126);

        startAfresh (limit);
        execve (argv[0], argv.data(), envp.data());
        _exit (127);
    }

    close (channel[1]);
    // The copy goes on to its end: ended half-way, a preset would be half there.
    answer.status = ChildGroup::finish (child, ChildGroup::WhenStopped::wait, channel[0], &answer.output);
    return answer;
}

int UserAccount::runShellAs (const std::string& list) const { return shellWithOutputOnStandardError (list, this); }

int runShell (const std::string& list) { return shellWithOutputOnStandardError (list, nullptr); }
