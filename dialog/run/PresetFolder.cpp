#include "dialog/run/PresetFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace
{
const std::string iCloudSuffix (".icloud");

/** The preset's name of an iCloud placeholder ".NAME.icloud", or nothing. */
std::optional<std::string> presetOfPlaceholder (const std::string& name)
{
    if (name.size() <= 1 + iCloudSuffix.size() || name[0] != '.' || name.compare (name.size() - iCloudSuffix.size(), iCloudSuffix.size(), iCloudSuffix) != 0)
        return std::nullopt;

    return name.substr (1, name.size() - 1 - iCloudSuffix.size());
}
} // namespace

bool PresetFolder::isFinderFile (const std::string& name)
{
    return name == ".DS_Store" || name == "Icon\r";
}

std::optional<std::string> PresetFolder::describedByAppleDouble (const std::string& name)
{
    if (name.size() <= 2 || name.compare (0, 2, "._") != 0)
        return std::nullopt;

    return name.substr (2);
}

PresetFolder::Listing PresetFolder::list (const std::string& folder)
{
    auto* const stream = opendir (folder.c_str());

    if (stream == nullptr)
        return { std::nullopt, errno };

    Contents contents;
    std::vector<std::pair<std::string, bool>> entries; // with whether the listing says it is a regular file
    int error = 0;

    for (;;)
    {
        // readdir tells the end from an error only through errno.
        errno = 0;
        const auto* entry = readdir (stream);

        if (entry == nullptr)
        {
            error = errno;
            break;
        }

        const std::string name (entry->d_name);

        if (name == "." || name == ".." || isFinderFile (name))
            continue;

        if (const auto preset = presetOfPlaceholder (name))
            contents.inICloud.push_back (*preset);
        else
            entries.emplace_back (name, entry->d_type == DT_REG);
    }

    closedir (stream);

    if (error != 0)
        return { std::nullopt, error };

    std::sort (entries.begin(), entries.end());
    std::sort (contents.inICloud.begin(), contents.inICloud.end());

    const auto listed = [&] (const std::string& name)
    { return std::binary_search (entries.begin(), entries.end(), std::make_pair (name, false)) || std::binary_search (entries.begin(), entries.end(), std::make_pair (name, true)); };

    // A placeholder beside its downloaded preset is a leftover: the preset is there.
    contents.inICloud.erase (std::remove_if (contents.inICloud.begin(), contents.inICloud.end(), listed), contents.inICloud.end());

    contents.names.reserve (entries.size());
    contents.listedAsFile.reserve (entries.size());

    for (const auto& [name, isFile] : entries)
    {
        // "._NAME" holds what another disk could not keep of NAME itself (its
        // attributes); the copy of NAME keeps those. Beside no NAME it may be all
        // that is left of one, or a preset so named: it is copied like any other.
        if (const auto described = describedByAppleDouble (name); described.has_value() && (listed (*described) || std::binary_search (contents.inICloud.begin(), contents.inICloud.end(), *described)))
            continue;

        contents.names.push_back (name);
        contents.listedAsFile.push_back (isFile);
    }

    return { std::move (contents), 0 };
}
