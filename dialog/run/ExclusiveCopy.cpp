#include "dialog/run/ExclusiveCopy.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace
{
const std::string unfinishedPrefix (".lumeno-uninstaller-unfinished-");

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

/** Reads until the buffer is full or the file ends; the count read, or -1. */
ssize_t readUpTo (int fd, char* data, size_t size)
{
    size_t got = 0;

    while (got < size)
    {
        const auto part = read (fd, data + got, size - got);

        if (part < 0 && errno == EINTR)
            continue;

        if (part < 0)
            return -1;

        if (part == 0)
            break;

        got += static_cast<size_t> (part);
    }

    return static_cast<ssize_t> (got);
}

bool copyContent (int from, int to)
{
    std::vector<char> buffer (1 << 16);

    for (;;)
    {
        const auto got = readUpTo (from, buffer.data(), buffer.size());

        if (got < 0)
            return false;

        if (got == 0)
            return true;

        if (! writeAll (to, buffer.data(), got))
            return false;
    }
}

#if defined(__APPLE__)
ssize_t listAttributes (int fd, char* names, size_t size)
{
    return flistxattr (fd, names, size, 0);
}
ssize_t getAttribute (int fd, const char* name, void* value, size_t size) { return fgetxattr (fd, name, value, size, 0, 0); }
int setAttribute (int fd, const char* name, const void* value, size_t size) { return fsetxattr (fd, name, value, size, 0, 0); }

// A Mac's copy keeps them all (Finder tags, colour labels, the resource fork).
bool isKept (const char*) { return true; }

// Some the system keeps to itself and lets no user write: the copy goes on without them.
bool mayBeLeftOut (int error) { return error == EPERM; }
#else
ssize_t listAttributes (int fd, char* names, size_t size)
{
    return flistxattr (fd, names, size);
}
ssize_t getAttribute (int fd, const char* name, void* value, size_t size) { return fgetxattr (fd, name, value, size); }
int setAttribute (int fd, const char* name, const void* value, size_t size) { return fsetxattr (fd, name, value, size, 0); }

// The others belong to the system (security labels, access lists), not to the preset.
bool isKept (const char* name) { return std::strncmp (name, "user.", 5) == 0; }

bool mayBeLeftOut (int) { return false; }
#endif

/** One attribute list or value: asked for its size first, and again if it grew meanwhile. */
template <typename Read>
bool readSized (std::vector<char>& into, Read&& readInto)
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto size = readInto (nullptr, 0);

        if (size < 0)
            return false;

        into.resize (static_cast<size_t> (size));

        if (size == 0)
            return true;

        const auto got = readInto (into.data(), into.size());

        if (got >= 0)
        {
            into.resize (static_cast<size_t> (got));
            return true;
        }

        if (errno != ERANGE)
            return false;
    }

    return false;
}

bool copyAttributes (int from, int to)
{
    std::vector<char> names;

    if (! readSized (names, [&] (char* data, size_t size)
                     { return listAttributes (from, data, size); }))
        return errno == ENOTSUP; // a file system without attributes has none to keep

    std::vector<char> value;

    for (size_t at = 0; at < names.size(); at += std::strlen (names.data() + at) + 1)
    {
        const auto* name = names.data() + at;

        if (! isKept (name))
            continue;

        if (! readSized (value, [&] (char* data, size_t size)
                         { return getAttribute (from, name, data, size); }))
            return false;

        if (setAttribute (to, name, value.data(), value.size()) != 0 && ! mayBeLeftOut (errno))
            return false;
    }

    return true;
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

int openToRead (const std::string& path, bool followLink)
{
    // O_NONBLOCK: should a pipe or a device have taken the file's place since
    // it was looked at, the open returns at once and fstat turns it away.
    return openLeased (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

/** The destination's folder, opened to work in by name: a path that just fits
    with the preset's name would not fit with the longer temporary one. */
int openFolderOf (const std::string& to, std::string& name)
{
    const auto slash = to.find_last_of ('/');
    name = slash == std::string::npos ? to : to.substr (slash + 1);
    const auto folder = slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/")
                                                                                    : to.substr (0, slash);
#if defined(O_PATH)
    constexpr int access = O_PATH; // needs no right to list the folder
#else
    constexpr int access = O_RDONLY;
#endif
    return open (folder.c_str(), access | O_DIRECTORY | O_CLOEXEC);
}

/** Makes a new file under an unused temporary name in the folder. */
int makeUnfinished (int folder, std::string& temporary)
{
    static std::atomic<unsigned> made { 0 };

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary = unfinishedPrefix + std::to_string (getpid()) + "-" + std::to_string (made++);
        const auto fd = openat (folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);

        // A killed run may have left one of that name: take the next.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }

    return -1;
}

/** Removes a half-written file, but only while it is still the file this copy made. */
void removeOwnFile (int folder, const std::string& name, const struct stat& made)
{
    struct stat now;

    if (fstatat (folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino)
        unlinkat (folder, name.c_str(), 0);
}

/** Gives the finished copy its name, never over anything (errno EEXIST then). */
bool placeWithoutReplacing (int folder, const std::string& temporary, const std::string& name)
{
#if defined(__APPLE__)
    if (renameatx_np (folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCL) == 0)
        return true;

    if (errno != ENOTSUP && errno != EINVAL)
        return false;
#elif defined(__linux__)
    if (renameat2 (folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
        return true;

    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        return false;
#endif

    // A file system that cannot rename exclusively: a hard link is never made over anything either.
    if (linkat (folder, temporary.c_str(), folder, name.c_str(), 0) != 0)
        return false;

    unlinkat (folder, temporary.c_str(), 0);
    return true;
}
} // namespace

bool ExclusiveCopy::isUnfinishedCopy (const std::string& name) { return name.rfind (unfinishedPrefix, 0) == 0; }

ExclusiveCopy::Outcome ExclusiveCopy::copyFile (const std::string& from, const std::string& to, bool followLink)
{
    Descriptor source (openToRead (from, followLink));
    struct stat sourceInfo;

    if (! source.isOpen() || fstat (source.get(), &sourceInfo) != 0 || ! S_ISREG (sourceInfo.st_mode))
        return Outcome::failed;

    std::string name, temporary;
    Descriptor folder (openFolderOf (to, name));

    if (! folder.isOpen())
        return Outcome::failed;

    Descriptor destination (makeUnfinished (folder.get(), temporary));

    if (! destination.isOpen())
        return Outcome::failed;

    struct stat made;

    if (fstat (destination.get(), &made) != 0)
    {
        unlinkat (folder.get(), temporary.c_str(), 0); // made a moment ago with O_EXCL, so it is this copy's
        return Outcome::failed;
    }

#if defined(__APPLE__)
    const timespec times[] = { sourceInfo.st_atimespec, sourceInfo.st_mtimespec };
#else
    const timespec times[] = { sourceInfo.st_atim, sourceInfo.st_mtim };
#endif

    // The old preset's mode and times, as a Mac's copy keeps them; the times last,
    // since writing an attribute (a resource fork) may change them.
    const auto written = copyContent (source.get(), destination.get()) && copyAttributes (source.get(), destination.get())
                         && fchmod (destination.get(), sourceInfo.st_mode & 0777) == 0 && futimens (destination.get(), times) == 0
                         && destination.closeNow();

    if (written && placeWithoutReplacing (folder.get(), temporary, name))
        return Outcome::copied;

    const auto alreadyThere = written && errno == EEXIST;
    removeOwnFile (folder.get(), temporary, made);
    return alreadyThere ? Outcome::alreadyThere : Outcome::failed;
}

ExclusiveCopy::Comparison ExclusiveCopy::compare (const std::string& from, const std::string& existing, bool followLink)
{
    struct stat oneInfo, otherInfo;

    if (lstat (existing.c_str(), &otherInfo) != 0 || ! S_ISREG (otherInfo.st_mode))
        return Comparison::different;

    Descriptor one (openToRead (from, followLink)), other (openToRead (existing, false));

    if (! one.isOpen() || ! other.isOpen() || fstat (one.get(), &oneInfo) != 0 || fstat (other.get(), &otherInfo) != 0 || ! S_ISREG (oneInfo.st_mode))
        return Comparison::cannotTell;

    if (! S_ISREG (otherInfo.st_mode) || oneInfo.st_size != otherInfo.st_size)
        return Comparison::different;

    std::vector<char> oneBuffer (1 << 16), otherBuffer (1 << 16);

    for (;;)
    {
        const auto oneGot = readUpTo (one.get(), oneBuffer.data(), oneBuffer.size());
        const auto otherGot = readUpTo (other.get(), otherBuffer.data(), otherBuffer.size());

        if (oneGot < 0 || otherGot < 0)
            return Comparison::cannotTell;

        if (oneGot != otherGot || std::memcmp (oneBuffer.data(), otherBuffer.data(), static_cast<size_t> (oneGot)) != 0)
            return Comparison::different;

        if (oneGot == 0)
            return Comparison::same;
    }
}
