#include "TemporaryFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{
TemporaryFolder::TemporaryFolder (const std::string& prefix)
{
    const auto* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/" + prefix + "-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("mkdtemp " + pattern + ": " + std::strerror (errno));

    folder = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    removeTree (folder);
}

void removeTree (const std::string& path)
{
    struct stat info
    {
    };

    if (lstat (path.c_str(), &info) != 0)
        return;

    if (! S_ISDIR (info.st_mode))
    {
        unlink (path.c_str());
        return;
    }

    chmod (path.c_str(), 0700);
    std::vector<std::string> names;

    if (auto* folder = opendir (path.c_str()))
    {
        while (const auto* item = readdir (folder))
        {
            const std::string name (item->d_name);

            if (name != "." && name != "..")
                names.push_back (name);
        }

        closedir (folder);
    }

    for (const auto& name : names)
        removeTree (path + "/" + name);

    rmdir (path.c_str());
}
} // namespace TestSupport
