#include "dialog/ExclusiveCopy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
/** Closes the descriptor it holds. */
class Descriptor final
{
public:
    explicit Descriptor (int fd)
        : value (fd)
    {
    }

    ~Descriptor()
    {
        if (value >= 0)
            close (value);
    }

    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    int get() const { return value; }
    bool isOpen() const { return value >= 0; }

    /** Closes now; false when the data may not have been written. */
    bool closeNow()
    {
        const auto result = close (value);
        value = -1;
        return result == 0;
    }

private:
    int value;
};

bool writeAll (int fd, const char* data, ssize_t size)
{
    while (size > 0)
    {
        const auto written = write (fd, data, static_cast<size_t> (size));

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        data += written;
        size -= written;
    }

    return true;
}

bool copyContent (int from, int to)
{
    std::vector<char> buffer (1 << 16);

    for (;;)
    {
        const auto got = read (from, buffer.data(), buffer.size());

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return false;

        if (got == 0)
            return true;

        if (! writeAll (to, buffer.data(), got))
            return false;
    }
}

/** Opens the file. While another program holds a lease on it (a file server,
    a sync client), O_NONBLOCK makes open fail with EWOULDBLOCK, and the kernel
    ends the lease within its break time (45 s unless set otherwise): wait for
    that, but not forever, since someone could take a lease again and again. */
int openLeased (const std::string& path, int flags)
{
    constexpr int attempts = 120 * 1000; // about two minutes, a millisecond apart

    for (int attempt = 0;; ++attempt)
    {
        const auto fd = open (path.c_str(), flags);

        if (fd >= 0 || errno != EWOULDBLOCK || attempt == attempts)
            return fd;

        usleep (1000);
    }
}

/** Removes a half-written destination, but only while it is still the file this copy made. */
void removeOwnFile (const std::string& path, const struct stat& made)
{
    struct stat now;

    if (lstat (path.c_str(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino)
        unlink (path.c_str());
}
} // namespace

ExclusiveCopy::Outcome ExclusiveCopy::copyFile (const std::string& from, const std::string& to, bool followLink)
{
    // O_NONBLOCK: should a pipe or a device have taken the source's place since
    // it was looked at, the open returns at once and fstat turns it away.
    const int sourceFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    Descriptor source (openLeased (from, sourceFlags));
    struct stat sourceInfo;

    if (! source.isOpen() || fstat (source.get(), &sourceInfo) != 0 || ! S_ISREG (sourceInfo.st_mode))
        return Outcome::failed;

    // Made with the old preset's mode, and later given its times, as a Mac's copy keeps them.
    Descriptor destination (open (to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, sourceInfo.st_mode & 0777));

    if (! destination.isOpen())
        return errno == EEXIST ? Outcome::alreadyThere : Outcome::failed;

    struct stat made;

    if (fstat (destination.get(), &made) != 0)
        return Outcome::failed;

#if defined(__APPLE__)
    const timespec times[] = { sourceInfo.st_atimespec, sourceInfo.st_mtimespec };
#else
    const timespec times[] = { sourceInfo.st_atim, sourceInfo.st_mtim };
#endif

    if (! copyContent (source.get(), destination.get()) || futimens (destination.get(), times) != 0 || ! destination.closeNow())
    {
        removeOwnFile (to, made);
        return Outcome::failed;
    }

    return Outcome::copied;
}
