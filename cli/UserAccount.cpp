#include "cli/UserAccount.h"

#include "cli/ChildGroup.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
bool dropTo (const UserAccount& account)
{
#if defined(__APPLE__)
    const auto groupsOk = initgroups (account.name.c_str(), static_cast<int> (account.gid)) == 0;
#else
    const auto groupsOk = initgroups (account.name.c_str(), account.gid) == 0;
#endif

    if (! groupsOk || setgid (account.gid) != 0 || setuid (account.uid) != 0)
        return false;

    // Dropped for good: neither id may come back.
    return getuid() == account.uid && geteuid() == account.uid && getgid() == account.gid && getegid() == account.gid
           && (account.uid == 0 || setuid (0) != 0);
}

int shellWithOutputOnStandardError (const std::string& list, const UserAccount* account)
{
    const auto child = ChildGroup::start();

    if (child < 0)
        return -1;

    if (child == 0)
    {
        if (account != nullptr && ! dropTo (*account))
            _exit (126);

        // Standard output is the log's: the list's own messages go beside the errors.
        dup2 (STDERR_FILENO, STDOUT_FILENO);
        execl ("/bin/sh", "sh", "-c", list.c_str(), static_cast<char*> (nullptr));
        _exit (127);
    }

    // A list ended half-way would leave half its removals done: it runs to its end.
    return ChildGroup::finish (child, ChildGroup::WhenStopped::wait);
}
} // namespace

std::optional<UserAccount> UserAccount::named (const std::string& name)
{
    errno = 0;
    const auto* entry = getpwnam (name.c_str());

    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/')
        return std::nullopt;

    return UserAccount { entry->pw_name, entry->pw_uid, entry->pw_gid, entry->pw_dir };
}

std::optional<std::string> UserAccount::runAs (const std::function<std::string()>& work) const
{
    int channel[2];

    if (pipe (channel) != 0)
        return std::nullopt;

    const auto child = ChildGroup::start();

    if (child < 0)
    {
        close (channel[0]);
        close (channel[1]);
        return std::nullopt;
    }

    if (child == 0)
    {
        close (channel[0]);

        if (! dropTo (*this))
            _exit (126);

        const auto result = work();

        for (std::size_t done = 0; done < result.size();)
        {
            const auto written = write (channel[1], result.data() + done, result.size() - done);

            if (written <= 0 && errno != EINTR)
                _exit (1);

            if (written > 0)
                done += static_cast<std::size_t> (written);
        }

        _exit (0);
    }

    close (channel[1]);
    std::string result;
    // The copy goes on to its end: ended half-way, a preset would be half there.
    const auto status = ChildGroup::finish (child, ChildGroup::WhenStopped::wait, channel[0], &result);

    if (status < 0 || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;

    return result;
}

int UserAccount::runShellAs (const std::string& list) const { return shellWithOutputOnStandardError (list, this); }

int runShell (const std::string& list) { return shellWithOutputOnStandardError (list, nullptr); }
