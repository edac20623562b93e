#include "PlainFiles.h"

#include "SystemError.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport
{
void writeFile (const std::string& path, const std::string& content)
{
    std::ofstream stream (path, std::ios::binary | std::ios::trunc);
    stream << content;
    stream.close();

    if (! stream)
        throw std::runtime_error ("cannot write " + path);
}

std::optional<std::string> readFile (const std::string& path)
{
    std::ifstream stream (path, std::ios::binary);

    if (! stream)
        return std::nullopt;

    return std::string (std::istreambuf_iterator<char> (stream), {});
}

bool exists (const std::string& path)
{
    struct stat info
    {
    };
    return lstat (path.c_str(), &info) == 0;
}

bool isFolder (const std::string& path)
{
    struct stat info
    {
    };
    return lstat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

std::optional<std::string> linkTarget (const std::string& path)
{
    std::string target (4096, '\0');
    const auto length = readlink (path.c_str(), target.data(), target.size());

    if (length < 0)
        return std::nullopt;

    target.resize (static_cast<std::size_t> (length));
    return target;
}

void makeFolders (const std::string& path)
{
    for (auto slash = path.find ('/', 1);; slash = path.find ('/', slash + 1))
    {
        const auto prefix = path.substr (0, slash);

        if (mkdir (prefix.c_str(), 0755) != 0 && errno != EEXIST)
            throwErrno ("mkdir " + prefix);

        if (slash == std::string::npos)
            return;
    }
}

std::optional<std::vector<std::string>> namesIn (const std::string& folder)
{
    auto* stream = opendir (folder.c_str());

    if (stream == nullptr)
        return std::nullopt;

    std::vector<std::string> names;

    while (const auto* item = readdir (stream))
    {
        const std::string name (item->d_name);

        if (name != "." && name != "..")
            names.push_back (name);
    }

    closedir (stream);
    return names;
}
} // namespace TestSupport
