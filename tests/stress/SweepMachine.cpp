#include "SweepMachine.h"

#include <cstdlib>
#include <unistd.h>

namespace Sweep
{
namespace
{
    /** Only a launcher started by root makes the two-uid sandbox. Started by
        anyone else, the program runs as uid 0 in a user namespace, whom no
        mode of the sandbox's own files shuts out. */
    const bool twoUids = geteuid() == 0;
} // namespace

MachineModel::MachineModel (const State& state, Listing before)
    : listing (std::move (before))
    , paths (state.home)
    , readonly (state.readonlyFolders (paths))
{
    for (const auto& line : state.lines)
    {
        // In the order the launcher applies them
        if (line.kind != StateLine::Kind::access)
            continue;

        if (const auto relative = paths.toRelative (expandHome (line.path, state.home)))
            rights[*relative] = { line.owner == "user", static_cast<int> (std::strtol (line.mode.c_str(), nullptr, 8)) };
    }
}

bool MachineModel::userMay (const std::string& relative, Right right) const
{
    const auto entry = listing.find (relative);

    if (entry == listing.end())
        return false;

    if (! twoUids)
        return true;

    // As the launcher lays out: the home is the user's, the rest root's; folders 755, files 644.
    Rights given { relative == "home" || isWithin (relative, "home"), entry->second.type == 'd' ? 0755 : 0644 };

    if (const auto set = rights.find (relative); set != rights.end())
        given = set->second;

    // Root's objects belong to group 0, which the user (group 20) is not in.
    return ((given.userOwns ? given.mode >> 6 : given.mode) & right) != 0;
}

void MachineModel::make (const std::string& relative, const Entry& entry)
{
    listing[relative] = entry;
    rights[relative] = { true, entry.type == 'd' ? 0755 : 0644 };
}

bool MachineModel::searchableWay (const std::string& relative) const
{
    // Every folder from the top down to the object's own folder.
    for (auto folder = parentOf (relative); ! folder.empty(); folder = parentOf (folder))
    {
        const auto found = listing.find (folder);

        if (found != listing.end() && found->second.type == 'd' && ! userMay (folder, search))
            return false;
    }

    return true;
}

bool MachineModel::examinable (const std::string& path) const
{
    // The way as written, and where each link on it leads.
    for (auto prefix = path; prefix.size() > 1 && paths.toRelative (prefix).has_value(); prefix = parentOf (prefix))
    {
        const auto written = paths.resolve (listing, prefix, false);
        const auto followed = paths.resolve (listing, prefix, true);

        if ((written.has_value() && ! searchableWay (*written)) || (followed.has_value() && ! searchableWay (*followed)))
            return false;
    }

    return true;
}

const Entry* MachineModel::find (const std::string& path) const
{
    return examinable (path) ? paths.find (listing, path) : nullptr;
}

Entry MachineModel::objectAt (const std::string& path) const
{
    if (! examinable (path))
        return {};

    const auto relative = paths.resolve (listing, path, false);
    const auto found = relative.has_value() ? listing.find (*relative) : listing.end();
    return found == listing.end() ? Entry() : found->second;
}

std::optional<std::string> MachineModel::resolve (const std::string& path, bool followLast) const
{
    return paths.resolve (listing, path, followLast);
}

std::optional<std::string> MachineModel::placeFor (const std::string& path) const
{
    const auto folder = paths.resolve (listing, parentOf (path), true);

    if (! folder.has_value())
        return std::nullopt;

    const auto found = listing.find (*folder);

    if (found == listing.end() || found->second.type != 'd')
        return std::nullopt;

    const auto relative = *folder + "/" + Stress::nameOf (path);

    if (listing.count (relative) > 0 || blocked (relative) || ! examinable (path) || ! userMay (*folder, write) || ! userMay (*folder, search))
        return std::nullopt;

    return relative;
}

bool MachineModel::makeFolders (const std::string& path)
{
    const auto* entry = find (path);

    if (entry != nullptr && entry->type == 'd')
        return true;

    const auto parent = parentOf (path);

    if (parent.empty() || ! makeFolders (parent))
        return false;

    const auto place = placeFor (path);

    if (! place.has_value())
        return false;

    make (*place, { 'd', {} });
    return true;
}

void MachineModel::erase (const std::string& relative)
{
    listing.erase (relative);

    for (auto it = listing.lower_bound (relative + "/"); it != listing.end() && isWithin (it->first, relative);)
        it = listing.erase (it);
}

bool MachineModel::blocked (const std::string& relative) const
{
    const auto folder = parentOf (relative);

    for (const auto& readonlyFolder : readonly)
        if (folder == readonlyFolder || isWithin (folder, readonlyFolder))
            return true;

    return false;
}

std::vector<std::string> MachineModel::namesIn (const std::string& relative) const
{
    std::vector<std::string> names;

    // The listing is sorted, so a folder's own children come in the order of their names.
    for (auto it = listing.lower_bound (relative + "/"); it != listing.end() && isWithin (it->first, relative); ++it)
        if (parentOf (it->first) == relative)
            names.push_back (Stress::nameOf (it->first));

    return names;
}
} // namespace Sweep
