#pragma once

#include <optional>
#include <string>
#include <vector>

/** Lists a folder of presets with opendir/readdir, so that a folder that cannot
    be read is told apart from an empty one and every name arrives as its bytes.
    What is no preset is left out: Finder's own files (.DS_Store, a folder's
    icon "Icon\r", and an AppleDouble file "._NAME" where NAME stands beside it). */
namespace PresetFolder
{
struct Contents
{
    std::vector<std::string> names; ///< presets and folders, sorted by their bytes
    std::vector<bool> listedAsFile; ///< beside names: the listing says it is a regular file (DT_REG), so it was one a moment ago
    std::vector<std::string> inICloud; ///< presets iCloud has not downloaded: only their placeholder ".NAME.icloud" is there
};

struct Listing
{
    std::optional<Contents> contents; ///< nothing when the folder cannot be opened or read to its end
    int error = 0; ///< then the system's reason (errno)
};

Listing list (const std::string& folder);

/** True for a name that Finder, not the user, puts in a folder beside presets. */
bool isFinderFile (const std::string& name);

/** NAME of an AppleDouble file "._NAME", or nothing. */
std::optional<std::string> describedByAppleDouble (const std::string& name);
} // namespace PresetFolder
