#include "dialog/PresetFolderReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>

std::optional<std::vector<std::string>> PresetFolderReader::namesIn (const std::string& folder)
{
    auto* const stream = opendir (folder.c_str());

    if (stream == nullptr)
        return std::nullopt;

    std::vector<std::string> names;
    bool complete = true;

    for (;;)
    {
        // readdir tells the end from an error only through errno.
        errno = 0;
        const auto* entry = readdir (stream);

        if (entry == nullptr)
        {
            complete = errno == 0;
            break;
        }

        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            names.emplace_back (entry->d_name);
    }

    closedir (stream);

    if (! complete)
        return std::nullopt;

    std::sort (names.begin(), names.end());
    return names;
}
