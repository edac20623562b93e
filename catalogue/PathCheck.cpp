#include "catalogue/PathCheck.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** How many bytes a UTF-8 sequence with this first byte has, or 0 for a byte that cannot start one. */
std::size_t sequenceLength (unsigned char lead)
{
    if (lead < 0x80)
        return 1;

    if ((lead & 0xe0) == 0xc0)
        return 2;

    if ((lead & 0xf0) == 0xe0)
        return 3;

    return (lead & 0xf8) == 0xf0 ? 4 : 0;
}
} // namespace

bool cannotExamine (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return false;

    struct stat info;

    if (stat (path.toRawUTF8(), &info) == 0)
        return false;

    // Only these two mean that nothing is there (a broken link among them).
    return errno != ENOENT && errno != ENOTDIR;
}

bool standsAt (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info;
    return path.isNotEmpty() && lstat (path.toRawUTF8(), &info) == 0;
}

std::optional<std::string> realPathOf (const std::string& path)
{
    char resolved[PATH_MAX];

    if (path.empty() || realpath (path.c_str(), resolved) == nullptr)
        return std::nullopt;

    return std::string (resolved);
}

bool isWithin (const std::string& path, const std::string& folder)
{
    if (path == folder || folder == "/")
        return true;

    return path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool isValidUtf8 (const std::string& bytes)
{
    return juce::CharPointer_UTF8::isValidString (bytes.c_str(), static_cast<int> (bytes.size()));
}

juce::String escapedForLog (const std::string& bytes)
{
    juce::String text;
    std::size_t i = 0;

    while (i < bytes.size())
    {
        const auto lead = static_cast<unsigned char> (bytes[i]);
        const auto length = sequenceLength (lead);
        const auto sequence = length == 0 || i + length > bytes.size() ? std::string() : bytes.substr (i, length);

        if (! sequence.empty() && isValidUtf8 (sequence))
        {
            text << juce::String::fromUTF8 (sequence.data(), static_cast<int> (sequence.size()));
            i += length;
        }
        else
        {
            char hex[8];
            std::snprintf (hex, sizeof (hex), "\\x%02x", lead);
            text << hex;
            ++i;
        }
    }

    return text;
}

std::optional<std::string> homeThatIsNotUtf8()
{
    // The same lookup JUCE makes for its home folder.
    const char* home = std::getenv ("HOME");

    if (home == nullptr)
        if (const auto* entry = getpwuid (getuid()))
            home = entry->pw_dir;

    if (home == nullptr || isValidUtf8 (home))
        return std::nullopt;

    return std::string (home);
}
