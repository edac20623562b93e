#include "dialog/run/RunLock.h"

#include <cerrno>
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
} // namespace

RunLock::~RunLock()
{
    if (descriptor >= 0)
        close (descriptor);
}

RunLock::State RunLock::take()
{
    if (descriptor >= 0)
        return State::taken;

    const auto opened = openLockFile();

    if (opened < 0)
        return State::unusable;

    struct stat info;

    if (fstat (opened, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        close (opened);
        return State::unusable;
    }

    if (flock (opened, LOCK_EX | LOCK_NB) != 0)
    {
        const auto held = errno == EWOULDBLOCK;
        close (opened);
        return held ? State::heldElsewhere : State::unusable;
    }

    descriptor = opened;
    return State::taken;
}
