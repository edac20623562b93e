#include "dialog/run/PresetReach.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string parentOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == 0 || slash == std::string::npos ? std::string ("/") : path.substr (0, slash);
}

std::string joined (const std::string& folder, const std::string& name) { return folder == "/" ? "/" + name : folder + "/" + name; }

/** The parts of a link's text, last first, to be taken from the back. */
void pushParts (std::vector<std::string>& parts, const std::string& text)
{
    std::vector<std::string> inOrder;

    for (std::size_t start = 0; start <= text.size();)
    {
        const auto slash = std::min (text.find ('/', start), text.size());

        if (slash > start)
            inOrder.push_back (text.substr (start, slash - start));

        start = slash + 1;
    }

    parts.insert (parts.end(), inOrder.rbegin(), inOrder.rend());
}

bool leadsNowhere (int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }
} // namespace

PresetReach::PresetReach (const std::string& realFolder, std::size_t entryLimitToUse)
    : limit (entryLimitToUse)
{
    reached (realFolder);
    struct stat info;

    if (stat (realFolder.c_str(), &info) == 0)
    {
        if (S_ISDIR (info.st_mode))
            enter (realFolder);
    }
    else if (! leadsNowhere (errno))
    {
        noteUnseen (realFolder, errno);
    }

    while (! pending.empty() && entries <= limit)
    {
        const auto folder = pending.back();
        pending.pop_back();
        list (folder);
    }
}

void PresetReach::list (const std::string& folder)
{
    auto* stream = opendir (folder.c_str());

    if (stream == nullptr)
    {
        noteUnseen (folder, errno);
        return;
    }

    while (const auto* entry = readdir (stream))
    {
        const std::string name (entry->d_name);

        if (name == "." || name == "..")
            continue;

        if (++entries > limit)
        {
            noteUnseen (folder, 0);
            break;
        }

        const auto path = joined (folder, name);
        auto type = entry->d_type;

        if (type == DT_UNKNOWN)
        {
            struct stat info;

            if (lstat (path.c_str(), &info) != 0)
            {
                // Gone since the listing: nothing of it is left to lose.
                if (errno != ENOENT)
                    noteUnseen (path, errno);

                continue;
            }

            type = S_ISDIR (info.st_mode) ? DT_DIR : S_ISLNK (info.st_mode) ? DT_LNK
                                                                            : DT_REG;
        }

        // What is neither a folder nor a link lies in the folder, which is reached already.
        if (type == DT_DIR)
            enter (path);
        else if (type == DT_LNK)
            follow (path);
    }

    closedir (stream);
}

void PresetReach::follow (const std::string& link)
{
    // Resolved part by part, as the system does, so that every link on the way
    // counts: removing one of them would lose the way to the presets.
    std::vector<std::string> parts { link.substr (link.find_last_of ('/') + 1) };
    std::string done = parentOf (link);
    int hops = 0;

    while (! parts.empty())
    {
        const auto part = parts.back();
        parts.pop_back();

        if (part == ".")
            continue;

        if (part == "..")
        {
            done = parentOf (done);
            continue;
        }

        const auto next = joined (done, part);
        struct stat info;
        const auto nowhere = [&] (int error)
        {
            // The place it names still counts: what might stand there stays.
            auto named = next;

            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                named = joined (named, *it);

            reached (named);

            if (! leadsNowhere (error))
                noteUnseen (named, error);
        };

        if (lstat (next.c_str(), &info) != 0)
            return nowhere (errno);

        if (S_ISLNK (info.st_mode))
        {
            if (next != link)
                reached (next);

            char text[PATH_MAX];
            const auto length = readlink (next.c_str(), text, sizeof (text));

            if (++hops > 40)
                return nowhere (ELOOP);

            if (length < 0)
                return nowhere (errno);

            if (static_cast<std::size_t> (length) >= sizeof (text))
                return nowhere (ENAMETOOLONG);

            const std::string target (text, static_cast<std::size_t> (length));

            if (! target.empty() && target.front() == '/')
                done = "/";

            pushParts (parts, target);
            continue;
        }

        if (! parts.empty() && ! S_ISDIR (info.st_mode))
            return nowhere (ENOTDIR);

        done = next;
    }

    reached (done);
    enter (done);
}

void PresetReach::reached (const std::string& place)
{
    places.push_back (place);
    const auto keepFirst = [] (std::map<Identity, std::string>& map, Identity identity, const std::string& path)
    {
        const auto [it, added] = map.emplace (identity, path);

        if (! added && path < it->second)
            it->second = path;
    };
    struct stat info;

    if (lstat (place.c_str(), &info) == 0)
        keepFirst (placeOf, { info.st_dev, info.st_ino }, place);

    // The folders that hold it, by identity: one folder may have two real paths.
    for (auto folder = parentOf (place);; folder = parentOf (folder))
    {
        if (stat (folder.c_str(), &info) == 0)
            keepFirst (heldBy, { info.st_dev, info.st_ino }, place);

        if (folder == "/")
            break;
    }
}

void PresetReach::enter (const std::string& folder)
{
    struct stat info;

    if (stat (folder.c_str(), &info) == 0 && S_ISDIR (info.st_mode) && listed.insert ({ info.st_dev, info.st_ino }).second)
        pending.push_back (folder);
}

void PresetReach::noteUnseen (const std::string& path, int error)
{
    // The one that sorts first, so that the log names the same place whatever
    // order the system lists folders in.
    if (! firstUnseen.has_value() || path < firstUnseen->path)
        firstUnseen = Unseen { path, error };
}

std::optional<std::string> PresetReach::takenBy (const std::string& target) const
{
    std::optional<std::string> inside;
    const auto consider = [&inside] (const std::string& place)
    {
        if (! inside.has_value() || place < *inside)
            inside = place;
    };

    for (const auto& place : places)
    {
        if (target == place || place == "/" || (target.size() > place.size() && target.compare (0, place.size(), place) == 0 && target[place.size()] == '/'))
            return target;

        if (place.size() > target.size() && place.compare (0, target.size(), target) == 0 && place[target.size()] == '/')
            consider (place);
    }

    // By device and inode: a folder under two real paths (a bind mount; letter case on a Mac).
    struct stat info;

    if (lstat (target.c_str(), &info) == 0)
    {
        if (placeOf.count ({ info.st_dev, info.st_ino }) > 0)
            return target;

        if (const auto held = heldBy.find ({ info.st_dev, info.st_ino }); held != heldBy.end())
            consider (held->second);
    }

    for (auto folder = parentOf (target);; folder = parentOf (folder))
    {
        if (stat (folder.c_str(), &info) == 0 && placeOf.count ({ info.st_dev, info.st_ino }) > 0)
            return target;

        if (folder == "/")
            break;
    }

    return inside;
}
