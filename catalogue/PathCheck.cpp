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
/** The length of the well-formed UTF-8 sequence at the start of the bytes, or 0
    when there is none. Overlong forms, surrogates and values past U+10FFFF are
    refused: JUCE would not read them back as the same bytes. */
std::size_t validSequenceAt (const std::string& bytes, std::size_t start)
{
    const auto byteAt = [&] (std::size_t i)
    { return static_cast<unsigned char> (bytes[i]); };
    const auto lead = byteAt (start);

    if (lead >= 0x01 && lead < 0x80)
        return 1;

    const std::size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                                                              : lead >= 0xf0 && lead <= 0xf4   ? 4
                                                                                               : 0;

    if (length == 0 || start + length > bytes.size())
        return 0;

    for (std::size_t i = 1; i < length; ++i)
        if ((byteAt (start + i) & 0xc0) != 0x80)
            return 0;

    // The second byte's range rules out the overlong, surrogate and too-large forms.
    const auto second = byteAt (start + 1);

    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) || (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second > 0x8f))
        return 0;

    return length;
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

bool foldersOverlap (const std::string& a, const std::string& b) { return isWithin (a, b) || isWithin (b, a); }

bool isValidUtf8 (const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto length = validSequenceAt (bytes, i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

juce::String escapedForLog (const std::string& bytes)
{
    juce::String text;

    for (std::size_t i = 0; i < bytes.size();)
    {
        if (const auto length = validSequenceAt (bytes, i))
        {
            text << juce::String::fromUTF8 (bytes.data() + i, static_cast<int> (length));
            i += length;
        }
        else
        {
            char hex[8];
            std::snprintf (hex, sizeof (hex), "\\x%02x", static_cast<unsigned char> (bytes[i]));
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
