#include "dialog/run/RunLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const RunLock::path = "/var/tmp/com.marlbeck.lumeno.uninstall.lock";

namespace
{
/** Opened for reading only: flock needs no more, and root then writes nothing
    into a file that a user may have made. O_NONBLOCK keeps a pipe from blocking. */
int openLockFile()
{
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // Opening an existing file without O_CREAT also works where the kernel
        // keeps root from creating through another user's file in a sticky folder.
        if (const auto existing = open (RunLock::path, flags); existing >= 0 || errno != ENOENT)
            return existing;

        const auto made = open (RunLock::path, flags | O_CREAT | O_EXCL, 0644);

        if (made >= 0)
        {
            // Readable by everyone whatever the umask, so the window and the tool share it.
            fchmod (made, 0644);
            return made;
        }

        if (errno != EEXIST)
            return -1;
    }

    return -1;
}

/** What lies at the path when it is not a plain file, named for the message; the
    lock itself goes by what the opened descriptor is, never by this. */
juce::String kindAtPath()
{
    struct stat info;

    if (lstat (RunLock::path, &info) != 0)
        return {};

    if (S_ISLNK (info.st_mode))
        return "it is a symbolic link";

    if (S_ISDIR (info.st_mode))
        return "it is a folder";

    if (S_ISFIFO (info.st_mode))
        return "it is a FIFO (named pipe)";

    if (S_ISSOCK (info.st_mode))
        return "it is a socket";

    if (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode))
        return "it is a device";

    return {};
}
} // namespace

RunLock::~RunLock() { release(); }

void RunLock::release()
{
    if (descriptor >= 0)
        close (descriptor);

    descriptor = -1;
}

RunLock::State RunLock::unusable (const juce::String& why)
{
    const auto kind = kindAtPath();
    whyUnusable = kind.isNotEmpty() ? kind : why;
    return State::unusable;
}

RunLock::State RunLock::take()
{
    if (descriptor >= 0)
        return State::taken;

    const auto opened = openLockFile();

    if (opened < 0)
        return unusable (juce::String ("it cannot be opened (") + juce::String (std::strerror (errno)) + ")");

    struct stat info;

    if (fstat (opened, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        close (opened);
        return unusable ("it is not a plain file");
    }

    if (flock (opened, LOCK_EX | LOCK_NB) != 0)
    {
        const auto error = errno;
        close (opened);

        if (error == EWOULDBLOCK)
            return State::heldElsewhere;

        return unusable (juce::String ("it cannot be locked (") + juce::String (std::strerror (error)) + ")");
    }

    descriptor = opened;
    return State::taken;
}
