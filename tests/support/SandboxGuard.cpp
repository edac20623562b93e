#include "SandboxGuard.h"

#include <fstream>

#include <sys/stat.h>

namespace TestSupport
{
namespace
{
    bool isFile (const char* path)
    {
        struct stat info
        {
        };
        return stat (path, &info) == 0 && S_ISREG (info.st_mode);
    }

    bool isFolder (const char* path)
    {
        struct stat info
        {
        };
        return stat (path, &info) == 0 && S_ISDIR (info.st_mode);
    }

    bool inOwnUserNamespace()
    {
        std::ifstream map ("/proc/self/uid_map");
        unsigned long inside = 0, outside = 0, count = 0;

        if (! (map >> inside >> outside >> count))
            return false;

        // The machine's own namespace maps the whole range of ids.
        return count != 4294967295UL;
    }

    bool isSocket (const char* path)
    {
        struct stat info
        {
        };
        return stat (path, &info) == 0 && S_ISSOCK (info.st_mode);
    }
} // namespace

bool insideSandbox()
{
    // The one-uid sandbox has a user namespace of its own; the two-uid one,
    // started by root, has none but its root helper's socket.
    return isFile ("/sandbox/bin/pkgutil") && isFile ("/sandbox/bin/osascript") && isFolder ("/var/db/receipts")
           && (inOwnUserNamespace() || isSocket ("/sandbox/run/root-helper"));
}
} // namespace TestSupport
