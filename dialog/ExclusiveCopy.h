#pragma once

#include <string>

/** Copies one regular file to a path where nothing may stand yet. The
    destination is made with O_CREAT | O_EXCL, so a file that appears there at
    any moment before is never replaced, and nothing but a regular file is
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
} // namespace ExclusiveCopy
