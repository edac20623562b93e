#pragma once

#include <string>

/** Copies one regular file to a path where nothing may stand yet. The bytes,
    the extended attributes (on Linux the user.* ones), the mode and the times
    are written under a temporary name in the destination's folder first; only
    then is the file put in place, in a way that never replaces anything. So a
    file under the destination's name is always whole, a file that appears there
    at any moment before is never replaced, and nothing but a regular file is
    ever read. */
namespace ExclusiveCopy
{
enum class Outcome
{
    copied,
    alreadyThere, // something stands at the destination; it is left as it is
    failed // the source is no regular file, or cannot be read, or the destination cannot be written
};

/** With followLink false a source that is (or has become) a link is not read. */
Outcome copyFile (const std::string& from, const std::string& to, bool followLink);

/** True for the temporary name an unfinished copy stands under: hidden, and
    never a preset's, also when a killed run left it behind. */
bool isUnfinishedCopy (const std::string& name);

enum class Comparison
{
    same, // both regular files of one size holding the same bytes
    different, // anything else stands at the existing path: another file, a link, a folder
    cannotTell // one of them cannot be read
};

/** Compares a file with what stands at an existing path, a link there not followed. */
Comparison compare (const std::string& from, const std::string& existing, bool followLink);
} // namespace ExclusiveCopy
