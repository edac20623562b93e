#include "SweepMachine.h"

namespace Sweep
{
MachineModel::MachineModel (const State& state, Listing before)
    : listing (std::move (before))
    , paths (state.home)
    , readonly (state.readonlyFolders (paths))
{
}

const Entry* MachineModel::find (const std::string& path) const
{
    return paths.find (listing, path);
}

Entry MachineModel::objectAt (const std::string& path) const
{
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

    if (listing.count (relative) > 0 || blocked (relative))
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

    listing[*place] = { 'd', {} };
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
