#include "MachineListing.h"

#include "PlainFiles.h"
#include "SystemError.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{
namespace
{
    /** Lets the listing read an entry of its own that its mode shuts it out of
        (a plain user's one-uid sandbox lays out "access" lines as the user),
        and puts the mode back on the way out. Root reads everything anyway. */
    class OwnersLook
    {
    public:
        OwnersLook (const std::string& entryPath, const struct stat& info, mode_t needed)
            : path (entryPath)
            , mode (info.st_mode & 07777)
        {
            if ((mode & needed) == needed || geteuid() == 0 || info.st_uid != geteuid())
                return;

            if (chmod (path.c_str(), mode | needed) != 0)
                throwErrno ("chmod " + path);

            changed = true;
        }

        ~OwnersLook()
        {
            if (changed)
                chmod (path.c_str(), mode);
        }

        OwnersLook (const OwnersLook&) = delete;
        OwnersLook& operator= (const OwnersLook&) = delete;

    private:
        std::string path;
        mode_t mode;
        bool changed = false;
    };

    void listFolder (const std::string& root, const std::string& relative, Listing& listing)
    {
        const auto folderPath = relative.empty() ? root : root + "/" + relative;
        struct stat folderInfo
        {
        };

        if (lstat (folderPath.c_str(), &folderInfo) != 0)
            throwErrno ("lstat " + folderPath);

        // Its whole tree below is listed while the folder can be searched.
        const OwnersLook folderLook (folderPath, folderInfo, S_IRUSR | S_IXUSR);
        const auto names = namesIn (folderPath);

        if (! names.has_value())
            throwErrno ("opendir " + folderPath);

        for (const auto& name : *names)
        {
            const auto childRelative = relative.empty() ? name : relative + "/" + name;
            const auto childPath = root + "/" + childRelative;
            struct stat info
            {
            };

            if (lstat (childPath.c_str(), &info) != 0)
                throwErrno ("lstat " + childPath);

            Entry entry;

            if (S_ISLNK (info.st_mode))
            {
                std::string target (static_cast<size_t> (info.st_size) + 256, '\0');
                const auto length = readlink (childPath.c_str(), target.data(), target.size());

                if (length < 0)
                    throwErrno ("readlink " + childPath);

                target.resize (static_cast<size_t> (length));
                entry = { 'l', target };
            }
            else if (S_ISDIR (info.st_mode))
            {
                entry = { 'd', {} };
            }
            else if (S_ISREG (info.st_mode))
            {
                const OwnersLook fileLook (childPath, info, S_IRUSR);
                const auto fd = open (childPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

                if (fd < 0)
                    throwErrno ("open " + childPath);

                std::string content;
                char buffer[65536];
                ssize_t got = 0;

                while ((got = read (fd, buffer, sizeof (buffer))) > 0)
                    content.append (buffer, static_cast<size_t> (got));

                close (fd);
                entry = { 'f', hashOf (content) };
            }
            else
            {
                entry = { '?', {} };
            }

            listing[childRelative] = entry;

            if (entry.type == 'd')
                listFolder (root, childRelative, listing);
        }
    }
} // namespace

std::string hashOf (const std::string& bytes)
{
    std::uint64_t hash = 14695981039346656037ull;

    for (const auto c : bytes)
    {
        hash ^= static_cast<unsigned char> (c);
        hash *= 1099511628211ull;
    }

    char text[17];
    std::snprintf (text, sizeof (text), "%016llx", static_cast<unsigned long long> (hash));
    return text;
}

Listing listTree (const std::string& root)
{
    Listing listing;
    listFolder (root, {}, listing);
    return listing;
}

std::string describe (const Entry& entry)
{
    switch (entry.type)
    {
        case 'd':
            return "folder";
        case 'f':
            return "file #" + entry.data;
        case 'l':
            return "link -> " + entry.data;
        case 0:
            return "nothing";
        default:
            return "odd object";
    }
}
} // namespace TestSupport
