#pragma once

#include <string>

/** Copies one regular file to a name where nothing may stand yet. The bytes,
    the extended attributes (on Linux the user.* ones), the mode and the times
    are written before the copy gets its name, in a way that never replaces
    anything: on a Mac as a clone made under the name at once; on Linux as an
    unnamed file that is then linked to the name; where the file system offers
    neither, under a temporary name in the destination's folder that is then
    renamed. So a file under the destination's name is always whole, a file that
    appears there at any moment before is never replaced, a killed copy leaves
    at most a temporary name behind (isUnfinishedCopy), and nothing but a
    regular file is ever read. Files are named within folders opened by the
    caller, so a path's length never matters here. */
namespace ExclusiveCopy
{
enum class Outcome
{
    copied,
    alreadyThere, // something stands at the destination; it is left as it is
    failed // the source is no regular file, or cannot be read, or the destination cannot be written
};

/** With followLink false a source that is (or has become) a link is not read. */
Outcome copyFile (int fromFolder, const std::string& fromName, int toFolder, const std::string& toName, bool followLink);

/** True exactly for the temporary name an unfinished copy stands under:
    ".lumeno-uninstaller-unfinished-PID-N", PID and N decimal. */
bool isUnfinishedCopy (const std::string& name);

/** Removes what a killed copy left in the folder under that name: only a
    regular file of this user's. True when it went. */
bool removeLeftover (int folder, const std::string& name);

enum class Comparison
{
    same, // both regular files of one size holding the same bytes
    different, // anything else stands at the existing name: another file, a link, a folder
    cannotTell // one of them cannot be read
};

/** Compares a file with what stands under an existing name, a link there not followed. */
Comparison compare (int fromFolder, const std::string& fromName, int existingFolder, const std::string& existingName, bool followLink);
} // namespace ExclusiveCopy
