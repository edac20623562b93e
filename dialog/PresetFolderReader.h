#pragma once

#include <optional>
#include <string>
#include <vector>

/** Lists a folder with opendir/readdir, so that a folder that cannot be read
    is told apart from an empty one and every name arrives as its bytes. */
namespace PresetFolderReader
{
/** The names in the folder (without "." and ".."), sorted by their bytes, or
    nothing when the folder cannot be opened or read to its end. */
std::optional<std::vector<std::string>> namesIn (const std::string& folder);
} // namespace PresetFolderReader
