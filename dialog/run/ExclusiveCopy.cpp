#include "dialog/run/ExclusiveCopy.h"

#include "dialog/run/Descriptor.h"
#include "dialog/run/WriteAll.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#if defined(__APPLE__)
    #include <sys/clonefile.h>
#endif

namespace
{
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

/** One buffer for every copy and comparison of the thread: made once, not per preset. */
std::vector<char>& bufferOfThisThread (int which)
{
    static thread_local std::vector<char> buffers[2] { std::vector<char> (1 << 16), std::vector<char> (1 << 16) };
    return buffers[which];
}

/** Copies to the end. A file of the size it had when looked at (sizeHint) is
    mostly read in one call: a short read of a regular file is its end, and one
    that ends exactly at that size needs no read that finds nothing more. */
bool copyContent (int from, int to, off_t sizeHint)
{
    auto& buffer = bufferOfThisThread (0);
    const auto expected = static_cast<std::uint64_t> (std::max<off_t> (sizeHint, 0));
    std::uint64_t total = 0;

    for (;;)
    {
        const auto remaining = total < expected ? expected - total + 1 : std::uint64_t { buffer.size() };
        const auto asked = static_cast<size_t> (std::min<std::uint64_t> (buffer.size(), remaining));
        const auto got = read (from, buffer.data(), asked);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return false;

        if (got == 0)
            return true;

        if (! writeAll (to, buffer.data(), static_cast<std::size_t> (got)))
            return false;

        total += static_cast<std::uint64_t> (got);

        if (total == expected && static_cast<size_t> (got) < asked)
            return true;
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

// Nor read: one the system refuses (EPERM), or one that went between the listing and the reading (ENOATTR).
bool mayBeLeftOutUnread (int error) { return error == EPERM || error == ENOATTR; }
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
bool mayBeLeftOutUnread (int) { return false; }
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
        {
            if (mayBeLeftOutUnread (errno))
                continue;

            return false;
        }

        if (setAttribute (to, name, value.data(), value.size()) != 0 && ! mayBeLeftOut (errno))
            return false;
    }

    return true;
}

/** Opens the file. While another program holds a lease on it (a file server,
    a sync client), O_NONBLOCK makes open fail with EWOULDBLOCK, and the kernel
    ends the lease within its break time (45 s unless set otherwise): wait for
    that, but not forever, since someone could take a lease again and again. */
int openLeased (int folder, const std::string& name, int flags)
{
    constexpr int attempts = 120 * 1000; // about two minutes, a millisecond apart

    for (int attempt = 0;; ++attempt)
    {
        const auto fd = openat (folder, name.c_str(), flags);

        if (fd >= 0 || errno != EWOULDBLOCK || attempt == attempts)
            return fd;

        usleep (1000);
    }
}

int openToRead (int folder, const std::string& name, bool followLink)
{
    // O_NONBLOCK: should a pipe or a device have taken the file's place since
    // it was looked at, the open returns at once and fstat turns it away.
    return openLeased (folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

/** The bytes, the attributes, the mode and the times of the source, written into
    the copy; the times last, since writing an attribute (a resource fork) may change them. */
bool writeInto (int source, const struct stat& sourceInfo, Descriptor& destination)
{
#if defined(__APPLE__)
    const timespec times[] = { sourceInfo.st_atimespec, sourceInfo.st_mtimespec };
#else
    const timespec times[] = { sourceInfo.st_atim, sourceInfo.st_mtim };
#endif

    return copyContent (source, destination.get(), sourceInfo.st_size) && copyAttributes (source, destination.get())
           && fchmod (destination.get(), sourceInfo.st_mode & 0777) == 0 && futimens (destination.get(), times) == 0;
}

const std::string unfinishedPrefix (".lumeno-uninstaller-unfinished-");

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

using Outcome = ExclusiveCopy::Outcome;

/** Through a temporary name, which a killed copy leaves behind for the next one to clear. */
Outcome copyUnderTemporaryName (int source, const struct stat& sourceInfo, int folder, const std::string& name)
{
    std::string temporary;
    Descriptor destination (makeUnfinished (folder, temporary));

    if (! destination.isOpen())
        return Outcome::failed;

    struct stat made;

    if (fstat (destination.get(), &made) != 0)
    {
        unlinkat (folder, temporary.c_str(), 0); // made a moment ago with O_EXCL, so it is this copy's
        return Outcome::failed;
    }

    const auto written = writeInto (source, sourceInfo, destination) && destination.closeNow();

    if (written && placeWithoutReplacing (folder, temporary, name))
        return Outcome::copied;

    const auto alreadyThere = written && errno == EEXIST;
    removeOwnFile (folder, temporary, made);
    return alreadyThere ? Outcome::alreadyThere : Outcome::failed;
}

#if defined(O_TMPFILE)
/** What became of a copy written as an unnamed file. */
enum class Unnamed
{
    done, // copied, already there or failed: the outcome says which
    refused // the file system makes no unnamed files, or cannot name them: nothing was written
};

/** Gives an unnamed file a name. AT_EMPTY_PATH names the descriptor itself;
    older kernels let only a privileged caller do that (ENOENT otherwise),
    and then the same goes through /proc/self/fd. */
bool linkUnnamed (int file, int folder, const std::string& name)
{
    static std::atomic<bool> emptyPathRefused { false };

    if (! emptyPathRefused)
    {
        if (linkat (file, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
            return true;

        if (errno != ENOENT)
            return false;

        emptyPathRefused = true;
    }

    char path[32];
    std::snprintf (path, sizeof (path), "/proc/self/fd/%d", file);
    return linkat (AT_FDCWD, path, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

/** As an unnamed file, linked to its name when whole; a killed copy leaves nothing. */
Unnamed copyAsUnnamedFile (int source, const struct stat& sourceInfo, int folder, const std::string& name, Outcome& outcome)
{
    Descriptor destination (openat (folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));

    if (! destination.isOpen())
    {
        // Some file systems answer EISDIR (the flag unknown) or EOPNOTSUPP.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return Unnamed::refused;

        outcome = Outcome::failed;
        return Unnamed::done;
    }

    if (! writeInto (source, sourceInfo, destination))
    {
        outcome = Outcome::failed;
        return Unnamed::done;
    }

    if (linkUnnamed (destination.get(), folder, name))
    {
        outcome = destination.closeNow() ? Outcome::copied : Outcome::failed;
        return Unnamed::done;
    }

    if (errno == EEXIST)
    {
        outcome = Outcome::alreadyThere;
        return Unnamed::done;
    }

    // No /proc, or a file system that cannot link: start again under a temporary name.
    if (errno == ENOENT || errno == EOPNOTSUPP || errno == EPERM || errno == EXDEV)
        return lseek (source, 0, SEEK_SET) == 0 ? Unnamed::refused : (outcome = Outcome::failed, Unnamed::done);

    outcome = Outcome::failed;
    return Unnamed::done;
}
#endif
} // namespace

bool ExclusiveCopy::isUnfinishedCopy (const std::string& name)
{
    if (name.size() <= unfinishedPrefix.size() || name.compare (0, unfinishedPrefix.size(), unfinishedPrefix) != 0)
        return false;

    // PID-N: two runs of digits, one dash between them.
    const auto rest = name.substr (unfinishedPrefix.size());
    const auto dash = rest.find ('-');
    const auto digits = [] (const std::string& part)
    { return ! part.empty() && part.find_first_not_of ("0123456789") == std::string::npos; };

    return dash != std::string::npos && digits (rest.substr (0, dash)) && digits (rest.substr (dash + 1));
}

bool ExclusiveCopy::removeLeftover (int folder, const std::string& name)
{
    struct stat info;

    return isUnfinishedCopy (name) && fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (info.st_mode)
           && info.st_uid == geteuid() && unlinkat (folder, name.c_str(), 0) == 0;
}

ExclusiveCopy::Outcome ExclusiveCopy::copyFile (int fromFolder, const std::string& fromName, int toFolder, const std::string& toName, bool followLink)
{
    Descriptor source (openToRead (fromFolder, fromName, followLink));
    struct stat sourceInfo;

    if (! source.isOpen() || fstat (source.get(), &sourceInfo) != 0 || ! S_ISREG (sourceInfo.st_mode))
        return Outcome::failed;

#if defined(__APPLE__)
    // A clone is made under its name at once, with the bytes, the attributes,
    // the mode and the times, and never over anything. Other volumes and other
    // file systems than APFS refuse it.
    if (fclonefileat (source.get(), toFolder, toName.c_str(), 0) == 0)
        return Outcome::copied;

    if (errno == EEXIST)
        return Outcome::alreadyThere;

    if (errno != ENOTSUP && errno != EXDEV)
        return Outcome::failed;
#elif defined(O_TMPFILE)
    Outcome outcome = Outcome::failed;

    if (copyAsUnnamedFile (source.get(), sourceInfo, toFolder, toName, outcome) == Unnamed::done)
        return outcome;
#endif

    return copyUnderTemporaryName (source.get(), sourceInfo, toFolder, toName);
}

ExclusiveCopy::Comparison ExclusiveCopy::compare (int fromFolder, const std::string& fromName, int existingFolder, const std::string& existingName, bool followLink)
{
    struct stat oneInfo, otherInfo;

    if (fstatat (existingFolder, existingName.c_str(), &otherInfo, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (otherInfo.st_mode))
        return Comparison::different;

    Descriptor one (openToRead (fromFolder, fromName, followLink)), other (openToRead (existingFolder, existingName, false));

    if (! one.isOpen() || ! other.isOpen() || fstat (one.get(), &oneInfo) != 0 || fstat (other.get(), &otherInfo) != 0 || ! S_ISREG (oneInfo.st_mode))
        return Comparison::cannotTell;

    if (! S_ISREG (otherInfo.st_mode) || oneInfo.st_size != otherInfo.st_size)
        return Comparison::different;

    auto& oneBuffer = bufferOfThisThread (0);
    auto& otherBuffer = bufferOfThisThread (1);

    for (;;)
    {
        const auto oneGot = readUpTo (one.get(), oneBuffer.data(), oneBuffer.size());
        const auto otherGot = readUpTo (other.get(), otherBuffer.data(), otherBuffer.size());

        if (oneGot < 0 || otherGot < 0)
            return Comparison::cannotTell;

        if (oneGot != otherGot || std::memcmp (oneBuffer.data(), otherBuffer.data(), static_cast<size_t> (oneGot)) != 0)
            return Comparison::different;

        // readUpTo stops short only at the end.
        if (static_cast<size_t> (oneGot) < oneBuffer.size())
            return Comparison::same;
    }
}
