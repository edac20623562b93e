#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <sys/types.h>

/** True when the system cannot say whether anything stands at the path (it is too
    long, or a part of it cannot be searched): such a path may still hold things,
    so it must count neither as gone nor as absent. */
bool cannotExamine (const juce::File& file);

/** True while anything stands at the path itself, a link that leads nowhere included. */
bool standsAt (const juce::File& file);

/** The path with every link and "." or ".." resolved, as the system's bytes;
    nothing when it cannot be resolved. */
std::optional<std::string> realPathOf (const std::string& path);

/** What tells two names of one file apart from two files: its device and inode. */
struct FileIdentity
{
    dev_t device;
    ino_t inode;

    bool operator== (const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator!= (const FileIdentity& other) const { return ! (*this == other); }
};

/** The identity of what stands at the path, links followed; nothing when it cannot be examined. */
std::optional<FileIdentity> identityOf (const std::string& path);

/** True when the path is the folder itself or lies inside it (both resolved):
    by name, or by device and inode of the path and its parents, so that one
    folder under two real paths (a bind mount; letter case on a Mac) is seen.
    A link standing at either path itself is not followed: it is a name of its own. */
bool isWithin (const std::string& path, const std::string& folder);

/** True when the two paths name one existing folder, by name or by device and inode. */
bool isSameFolder (const std::string& a, const std::string& b);

/** True when the two folders are one, or one lies inside the other (both resolved). */
bool foldersOverlap (const std::string& a, const std::string& b);

/** True when JUCE's strings can hold the bytes unchanged: well-formed UTF-8 without NUL. */
bool isValidUtf8 (const std::string& bytes);

/** The bytes as readable text, the one escaping of every name any output shows:
    a backslash becomes \\, a control character (U+0080 to U+009F included)
    \r, \n, \t or \xNN per byte, and a byte that is not part of valid UTF-8
    \xNN. So a name read from the machine can neither break nor forge a line,
    and no two names are shown alike. */
juce::String escapedForLog (const std::string& bytes);
juce::String escapedForLog (const juce::String& text);
inline juce::String escapedForLog (const char* bytes) { return escapedForLog (std::string (bytes)); }

/** The bytes an escapedForLog() text was made of. */
std::string unescapedFromLog (const juce::String& escaped);

/** The home folder's path exactly as the environment gives it, when it is not
    valid UTF-8. JUCE's strings cannot hold such a path unchanged, so nothing in
    the home may then be looked up or removed through them. */
std::optional<std::string> homeThatIsNotUtf8();
