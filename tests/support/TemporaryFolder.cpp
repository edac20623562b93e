#include "TemporaryFolder.h"

#include "PlainFiles.h"
#include "SystemError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{
TemporaryFolder::TemporaryFolder (const std::string& prefix)
{
    const auto* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/" + prefix + "-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
        throwErrno ("mkdtemp " + pattern);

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

    // A sandbox may leave read-only folders behind.
    chmod (path.c_str(), 0700);

    for (const auto& name : namesIn (path).value_or (std::vector<std::string> {}))
        removeTree (path + "/" + name);

    rmdir (path.c_str());
}
} // namespace TestSupport
