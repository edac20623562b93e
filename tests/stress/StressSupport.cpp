#include "StressSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Stress
{
namespace
{

    std::vector<std::string> split (const std::string& path)
    {
        std::vector<std::string> parts;
        std::string::size_type start = 0;

        while (start <= path.size())
        {
            const auto slash = path.find ('/', start);
            const auto end = slash == std::string::npos ? path.size() : slash;

            if (end > start)
                parts.push_back (path.substr (start, end - start));

            if (slash == std::string::npos)
                break;

            start = slash + 1;
        }

        return parts;
    }

} // namespace

int usableCores()
{
    cpu_set_t cores;
    CPU_ZERO (&cores);

    if (sched_getaffinity (0, sizeof (cores), &cores) != 0)
        return 2;

    return std::max (1, CPU_COUNT (&cores));
}

//==============================================================================

SandboxPaths::SandboxPaths (std::string home)
    : homeFolder (std::move (home))
{
}

std::optional<std::string> SandboxPaths::toRelative (const std::string& sandboxPath) const
{
    const std::pair<std::string, std::string> places[] = {
        { homeFolder, "home" },
        { "/Library", "Library" },
        { "/opt", "Library" }, // the sandbox shows its Library folder at /opt too
        { "/var/db/receipts", "receipts" },
    };

    for (const auto& [prefix, relative] : places)
    {
        if (sandboxPath == prefix)
            return relative;

        if (isWithin (sandboxPath, prefix))
            return relative + sandboxPath.substr (prefix.size());
    }

    return std::nullopt;
}

std::string SandboxPaths::toSandbox (const std::string& relative) const
{
    const auto top = relative.substr (0, relative.find ('/'));
    const auto rest = relative.substr (top.size());

    if (top == "home")
        return homeFolder + rest;

    if (top == "receipts")
        return "/var/db/receipts" + rest;

    return "/" + relative;
}

std::optional<std::string> SandboxPaths::resolve (const Listing& listing, const std::string& sandboxPath, bool followLast) const
{
    const auto relative = toRelative (sandboxPath);

    if (! relative.has_value())
        return std::nullopt;

    auto pending = split (*relative);
    std::string current;
    int hops = 0;

    for (std::size_t i = 0; i < pending.size(); ++i)
    {
        const auto part = pending[i];

        if (part == ".")
            continue;

        if (part == "..")
        {
            if (current.find ('/') == std::string::npos)
                return std::nullopt;

            current = parentOf (current);
            continue;
        }

        const auto next = current.empty() ? part : current + "/" + part;
        const auto found = listing.find (next);
        const bool last = i + 1 == pending.size();

        if (found != listing.end() && found->second.type == 'l' && (! last || followLast))
        {
            if (++hops > 40)
                return std::nullopt;

            const auto& target = found->second.data;
            std::vector<std::string> rest (pending.begin() + static_cast<long> (i) + 1, pending.end());

            if (! target.empty() && target.front() == '/')
            {
                const auto mapped = toRelative (target);

                if (! mapped.has_value())
                    return std::nullopt;

                pending = split (*mapped);
                current.clear();
            }
            else
            {
                pending = split (target);
            }

            pending.insert (pending.end(), rest.begin(), rest.end());
            i = static_cast<std::size_t> (-1);
            continue;
        }

        if (! last && (found == listing.end() || found->second.type != 'd'))
            return std::nullopt;

        current = next;
    }

    return current;
}

const Entry* SandboxPaths::find (const Listing& listing, const std::string& sandboxPath) const
{
    const auto resolved = resolve (listing, sandboxPath, true);

    if (! resolved.has_value())
        return nullptr;

    const auto found = listing.find (*resolved);
    return found == listing.end() ? nullptr : &found->second;
}

bool isWithin (const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string parentOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? std::string() : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

std::string shownInLog (const std::string& name)
{
    std::string shown;

    for (const auto c : name)
    {
        const auto byte = static_cast<unsigned char> (c);

        if (c == '\\')
            shown += "\\\\";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
        {
            static const char* const digits = "0123456789abcdef";
            shown += std::string ("\\x") + digits[byte >> 4] + digits[byte & 0x0f];
        }
        else
            shown += c;
    }

    return shown;
}
} // namespace Stress
