// Serves a folder the way a Mac's default volume does: names are found in any
// letter case and kept in the case they were made with. Test plumbing for the
// sandbox launcher, which runs it as root and mounts it over the folder it
// serves, in a mount namespace of its own.
//
//     case-insensitive-fs SOURCE MOUNTPOINT
//
// It prints "mounted" on its standard output once the mount stands and closes
// that output, then serves until it is unmounted or its parent dies. Every
// request goes to SOURCE as root: the kernel checks the caller's rights first
// (default_permissions), and what is made is given to the caller.

#define FUSE_USE_VERSION 35

#include <fuse.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{
/** NAME in one letter case: UTF-8 characters lowered one by one, stray bytes kept. */
std::wstring folded (const std::string& name)
{
    std::wstring result;
    std::mbstate_t state {};
    const char* at = name.data();
    auto left = name.size();

    while (left > 0)
    {
        wchar_t character = 0;
        const auto used = std::mbrtowc (&character, at, left, &state);

        if (used == static_cast<std::size_t> (-1) || used == static_cast<std::size_t> (-2) || used == 0)
        {
            // A byte outside UTF-8 stands for itself, above every character.
            result += static_cast<wchar_t> (0x110000 + static_cast<unsigned char> (*at));
            state = {};
            ++at;
            --left;
            continue;
        }

        result += static_cast<wchar_t> (std::towlower (static_cast<wint_t> (character)));
        at += used;
        left -= used;
    }

    return result;
}

bool existsOnDisk (const std::string& relative)
{
    struct stat info
    {
    };

    return lstat (relative.c_str(), &info) == 0;
}

/** The on-disk name in FOLDER that NAME matches in another letter case, if any. */
std::optional<std::string> nameInOtherCase (const std::string& folder, const std::string& name)
{
    auto* listing = opendir (folder.c_str());

    if (listing == nullptr)
        return std::nullopt;

    const auto wanted = folded (name);
    std::optional<std::string> found;

    while (const auto* entry = readdir (listing))
    {
        if (folded (entry->d_name) == wanted)
        {
            found = entry->d_name;
            break;
        }
    }

    closedir (listing);
    return found;
}

/** PATH as the kernel gives it ("/a/b") spelled as on disk ("/A/b"), in the
    served folder, which is this process's root. A name found in no case is
    kept as given, so that it is made in that case. */
std::string real (const char* path)
{
    std::string result;
    std::string rest (path);
    bool missing = false;

    while (! rest.empty())
    {
        const auto start = rest.find_first_not_of ('/');

        if (start == std::string::npos)
            break;

        const auto end = rest.find ('/', start);
        const auto name = rest.substr (start, end == std::string::npos ? std::string::npos : end - start);
        rest = end == std::string::npos ? std::string() : rest.substr (end);

        // An exact name wins, so a folder laid out with two spellings stays reachable.
        if (! missing && ! existsOnDisk (result + "/" + name))
        {
            if (const auto other = nameInOtherCase (result.empty() ? "/" : result, name))
            {
                result += "/" + *other;
                continue;
            }

            missing = true;
        }

        result += "/" + name;
    }

    return result.empty() ? "/" : result;
}

int failure() { return -errno; }

int result (int status) { return status == 0 ? 0 : -errno; }

/** Gives what the caller made to the caller, as the kernel would have. */
int ownedByCaller (const std::string& path)
{
    const auto* caller = fuse_get_context();

    if (lchown (path.c_str(), caller->uid, caller->gid) != 0)
    {
        const auto error = errno;
        remove (path.c_str());
        return -error;
    }

    return 0;
}

mode_t callersMode (mode_t mode) { return mode & ~fuse_get_context()->umask; }

void* initialise (fuse_conn_info*, fuse_config* config)
{
    // Two spellings of one name are two kernel entries: none may outlive a change.
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    config->attr_timeout = 0;
    config->use_ino = 1;
    config->hard_remove = 1;
    return nullptr;
}

int getAttributes (const char* path, struct stat* info, fuse_file_info*)
{
    return result (lstat (real (path).c_str(), info));
}

int readLink (const char* path, char* buffer, size_t size)
{
    const auto length = readlink (real (path).c_str(), buffer, size - 1);

    if (length < 0)
        return failure();

    buffer[length] = 0;
    return 0;
}

int makeNode (const char* path, mode_t mode, dev_t device)
{
    const auto target = real (path);

    if (mknod (target.c_str(), callersMode (mode), device) != 0)
        return failure();

    return ownedByCaller (target);
}

int makeFolder (const char* path, mode_t mode)
{
    const auto target = real (path);

    if (mkdir (target.c_str(), callersMode (mode)) != 0)
        return failure();

    return ownedByCaller (target);
}

int removeFile (const char* path) { return result (unlink (real (path).c_str())); }

int removeFolder (const char* path) { return result (rmdir (real (path).c_str())); }

int makeLink (const char* target, const char* path)
{
    const auto link = real (path);

    if (symlink (target, link.c_str()) != 0)
        return failure();

    return ownedByCaller (link);
}

int renameEntry (const char* from, const char* to, unsigned int flags)
{
    const auto source = real (from);
    auto destination = real (to);

    // A new spelling of the same entry changes its case, as on a Mac.
    if (source == destination)
    {
        const std::string given (to);
        destination = source.substr (0, source.rfind ('/') + 1) + given.substr (given.rfind ('/') + 1);

        if (destination == source)
            return 0;

        flags &= ~static_cast<unsigned int> (RENAME_NOREPLACE);
    }

    return result (renameat2 (AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), flags));
}

int makeHardLink (const char* from, const char* to) { return result (link (real (from).c_str(), real (to).c_str())); }

int changeMode (const char* path, mode_t mode, fuse_file_info*) { return result (chmod (real (path).c_str(), mode)); }

int changeOwner (const char* path, uid_t uid, gid_t gid, fuse_file_info*)
{
    return result (lchown (real (path).c_str(), uid, gid));
}

int truncateFile (const char* path, off_t size, fuse_file_info* file)
{
    if (file != nullptr)
        return result (ftruncate (static_cast<int> (file->fh), size));

    return result (truncate (real (path).c_str(), size));
}

int setTimes (const char* path, const timespec times[2], fuse_file_info*)
{
    return result (utimensat (AT_FDCWD, real (path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int createFile (const char* path, mode_t mode, fuse_file_info* file)
{
    const auto target = real (path);
    const bool existed = existsOnDisk (target);
    const auto descriptor = open (target.c_str(), file->flags, callersMode (mode));

    if (descriptor < 0)
        return failure();

    if (! existed)
    {
        if (const auto error = ownedByCaller (target))
        {
            close (descriptor);
            return error;
        }
    }

    file->fh = static_cast<uint64_t> (descriptor);
    return 0;
}

int openFile (const char* path, fuse_file_info* file)
{
    const auto descriptor = open (real (path).c_str(), file->flags);

    if (descriptor < 0)
        return failure();

    file->fh = static_cast<uint64_t> (descriptor);
    return 0;
}

int readFile (const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    const auto count = pread (static_cast<int> (file->fh), buffer, size, offset);
    return count < 0 ? failure() : static_cast<int> (count);
}

int writeFile (const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    const auto count = pwrite (static_cast<int> (file->fh), buffer, size, offset);
    return count < 0 ? failure() : static_cast<int> (count);
}

int fileSystemStatus (const char* path, struct statvfs* status) { return result (statvfs (real (path).c_str(), status)); }

int releaseFile (const char*, fuse_file_info* file) { return result (close (static_cast<int> (file->fh))); }

int syncFile (const char*, int dataOnly, fuse_file_info* file)
{
    const auto descriptor = static_cast<int> (file->fh);
    return result (dataOnly != 0 ? fdatasync (descriptor) : fsync (descriptor));
}

int readFolder (const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    auto* listing = opendir (real (path).c_str());

    if (listing == nullptr)
        return failure();

    while (const auto* entry = readdir (listing))
        if (fill (buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags> (0)) != 0)
            break;

    closedir (listing);
    return 0;
}

int setAttribute (const char* path, const char* name, const char* value, size_t size, int flags)
{
    return result (lsetxattr (real (path).c_str(), name, value, size, flags));
}

int getAttribute (const char* path, const char* name, char* value, size_t size)
{
    const auto length = lgetxattr (real (path).c_str(), name, value, size);
    return length < 0 ? failure() : static_cast<int> (length);
}

int listAttributes (const char* path, char* list, size_t size)
{
    const auto length = llistxattr (real (path).c_str(), list, size);
    return length < 0 ? failure() : static_cast<int> (length);
}

int removeAttribute (const char* path, const char* name) { return result (lremovexattr (real (path).c_str(), name)); }

fuse_operations operations()
{
    fuse_operations o {};
    o.init = initialise;
    o.getattr = getAttributes;
    o.readlink = readLink;
    o.mknod = makeNode;
    o.mkdir = makeFolder;
    o.unlink = removeFile;
    o.rmdir = removeFolder;
    o.symlink = makeLink;
    o.rename = renameEntry;
    o.link = makeHardLink;
    o.chmod = changeMode;
    o.chown = changeOwner;
    o.truncate = truncateFile;
    o.utimens = setTimes;
    o.create = createFile;
    o.open = openFile;
    o.read = readFile;
    o.write = writeFile;
    o.statfs = fileSystemStatus;
    o.release = releaseFile;
    o.fsync = syncFile;
    o.readdir = readFolder;
    o.setxattr = setAttribute;
    o.getxattr = getAttribute;
    o.listxattr = listAttributes;
    o.removexattr = removeAttribute;
    return o;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: case-insensitive-fs SOURCE MOUNTPOINT\n");
        return 2;
    }

    // The launcher that started it is the only one who unmounts it: should the
    // launcher die, the mount goes with this process.
    const auto parent = getppid();
    prctl (PR_SET_PDEATHSIG, SIGTERM);

    if (getppid() != parent)
        return 1;

    std::setlocale (LC_CTYPE, "C.UTF-8");
    umask (0);

    // Opened before the mount may cover it.
    const auto source = open (argv[1], O_PATH | O_DIRECTORY | O_CLOEXEC);

    if (source < 0)
    {
        std::fprintf (stderr, "case-insensitive-fs: cannot open '%s': %s\n", argv[1], std::strerror (errno));
        return 1;
    }

    char program[] = "case-insensitive-fs";
    char option[] = "-o";
    char mountOptions[] = "allow_other,default_permissions,fsname=case-insensitive,subtype=case-insensitive";
    char* arguments[] = { program, option, mountOptions, nullptr };
    fuse_args fuseArguments = FUSE_ARGS_INIT (3, arguments);

    const auto ops = operations();
    auto* fileSystem = fuse_new (&fuseArguments, &ops, sizeof (ops), nullptr);

    if (fileSystem == nullptr)
        return 1;

    if (fuse_mount (fileSystem, argv[2]) != 0)
    {
        fuse_destroy (fileSystem);
        return 1;
    }

    // Served as this process's root, a link in it that names an absolute path
    // leads nowhere outside it, whatever root is asked to follow.
    if (fchdir (source) != 0 || chroot (".") != 0 || chdir ("/") != 0)
    {
        std::fprintf (stderr, "case-insensitive-fs: cannot serve '%s': %s\n", argv[1], std::strerror (errno));
        fuse_unmount (fileSystem);
        fuse_destroy (fileSystem);
        return 1;
    }

    close (source);
    auto* session = fuse_get_session (fileSystem);
    fuse_set_signal_handlers (session);

    std::fputs ("mounted\n", stdout);
    std::fflush (stdout);
    std::fclose (stdout);

    const auto status = fuse_loop (fileSystem);

    // The mount point cannot be named from inside the served folder: the
    // launcher unmounts it, and a mount this process leaves when stopped
    // otherwise ends with the launcher's mount namespace.
    fuse_remove_signal_handlers (session);
    fuse_destroy (fileSystem);
    return status == 0 ? 0 : 1;
}
