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

/** The folder a resolved path names its last entry in: "/a/b" gives "/a", "/a" gives "/". */
std::string parentOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');

    if (slash == std::string::npos)
        return {};

    return slash == 0 ? "/" : path.substr (0, slash);
}

/** The identity of the entry at the path itself, a link not followed. */
std::optional<FileIdentity> identityOfEntry (const std::string& path)
{
    struct stat info;

    if (path.empty() || lstat (path.c_str(), &info) != 0)
        return std::nullopt;

    return FileIdentity { info.st_dev, info.st_ino };
}

/** A control character as the log shows it, so that no name can start a line of its own. */
std::string escapedControl (unsigned char byte)
{
    switch (byte)
    {
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        default:
        {
            char hex[8];
            std::snprintf (hex, sizeof (hex), "\\x%02x", byte);
            return hex;
        }
    }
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

    if (path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/')
        return true;

    // One folder can have two real paths: a bind mount, or on a Mac letter case,
    // Unicode normalisation and firmlinks. Only the device and inode tell.
    // A link standing at either path is a name of its own: removing it leaves
    // what it leads to, and nothing lies inside it.
    const auto wanted = identityOfEntry (folder);

    if (! wanted.has_value())
        return false;

    if (identityOfEntry (path) == wanted)
        return true;

    for (auto ancestor = parentOf (path); ! ancestor.empty(); ancestor = parentOf (ancestor))
    {
        if (identityOf (ancestor) == wanted)
            return true;

        if (ancestor == "/")
            break;
    }

    return false;
}

bool isSameFolder (const std::string& a, const std::string& b)
{
    if (a == b)
        return true;

    const auto identity = identityOf (a);
    return identity.has_value() && identity == identityOf (b);
}

bool foldersOverlap (const std::string& a, const std::string& b) { return isWithin (a, b) || isWithin (b, a); }

std::optional<FileIdentity> identityOf (const std::string& path)
{
    struct stat info;

    if (path.empty() || stat (path.c_str(), &info) != 0)
        return std::nullopt;

    return FileIdentity { info.st_dev, info.st_ino };
}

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
    std::string text;
    text.reserve (bytes.size() + 8);

    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto byte = static_cast<unsigned char> (bytes[i]);
        const auto length = validSequenceAt (bytes, i);

        // U+0080 to U+009F are controls too: a terminal may take U+009B for ESC [.
        const bool isC1Control = length == 2 && byte == 0xc2 && static_cast<unsigned char> (bytes[i + 1]) < 0xa0;

        if (length == 0 || byte < 0x20 || byte == 0x7f)
        {
            text += escapedControl (byte);
            ++i;
        }
        else if (isC1Control)
        {
            text += escapedControl (byte) + escapedControl (static_cast<unsigned char> (bytes[i + 1]));
            i += 2;
        }
        else if (byte == '\\')
        {
            text += "\\\\";
            ++i;
        }
        else
        {
            text.append (bytes, i, length);
            i += length;
        }
    }

    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

juce::String escapedForLog (const juce::String& text) { return escapedForLog (text.toStdString()); }

std::string unescapedFromLog (const juce::String& escaped)
{
    const auto text = escaped.toStdString();
    std::string bytes;
    bytes.reserve (text.size());

    const auto hexValue = [] (char c)
    { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                                   : -1; };

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\' || i + 1 == text.size())
        {
            bytes += text[i];
            continue;
        }

        const auto next = text[i + 1];

        if (next == '\\' || next == 'r' || next == 'n' || next == 't')
        {
            bytes += next == 'r' ? '\r' : next == 'n' ? '\n'
                                      : next == 't'   ? '\t'
                                                      : '\\';
            ++i;
        }
        else if (next == 'x' && i + 3 < text.size() && hexValue (text[i + 2]) >= 0 && hexValue (text[i + 3]) >= 0)
        {
            bytes += static_cast<char> (hexValue (text[i + 2]) * 16 + hexValue (text[i + 3]));
            i += 3;
        }
        else
        {
            bytes += text[i];
        }
    }

    return bytes;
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
