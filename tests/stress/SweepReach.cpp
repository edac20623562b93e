#include "SweepReach.h"

#include <algorithm>

namespace Sweep
{
namespace
{
    std::vector<std::string> partsOf (const std::string& text)
    {
        std::vector<std::string> parts;

        for (std::size_t start = 0; start <= text.size();)
        {
            const auto slash = std::min (text.find ('/', start), text.size());

            if (slash > start)
                parts.push_back (text.substr (start, slash - start));

            start = slash + 1;
        }

        return parts;
    }
} // namespace

PresetReachModel::PresetReachModel (const MachineModel& machineToWalk, const std::optional<std::string>& relative, const std::string& spelled)
    : machine (machineToWalk)
{
    if (! relative.has_value())
    {
        if (! machine.examinable (spelled))
            noteUnseen (spelled);

        return;
    }

    places.push_back (*relative);

    if (machine.listing.at (*relative).type == 'd')
        enter (*relative);

    while (! pending.empty())
    {
        const auto folder = pending.back();
        pending.pop_back();
        list (folder);
    }
}

void PresetReachModel::list (const std::string& folder)
{
    if (! machine.userMay (folder, MachineModel::read) || ! machine.userMay (folder, MachineModel::search))
    {
        noteUnseen (machine.paths.toSandbox (folder));
        return;
    }

    for (const auto& name : machine.namesIn (folder))
    {
        const auto path = folder + "/" + name;
        const auto type = machine.listing.at (path).type;

        if (type == 'd')
            enter (path);
        else if (type == 'l')
            follow (path);
    }
}

void PresetReachModel::follow (const std::string& link)
{
    // Part by part, so that each link on the way counts.
    std::vector<std::string> parts { Stress::nameOf (link) };
    auto done = parentOf (link);
    int hops = 0;

    while (! parts.empty())
    {
        const auto part = parts.back();
        parts.pop_back();

        if (part == ".")
            continue;

        if (part == "..")
        {
            // Above the sandbox's folders nothing the run removes lies.
            if (done.find ('/') == std::string::npos)
                return;

            done = parentOf (done);
            continue;
        }

        const auto next = done + "/" + part;
        const auto nowhere = [&] (bool unseen)
        {
            auto named = next;

            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                named += "/" + *it;

            places.push_back (named);

            if (unseen)
                noteUnseen (machine.paths.toSandbox (named));
        };

        if (! machine.userMay (done, MachineModel::search))
            return nowhere (true);

        const auto found = machine.listing.find (next);

        if (found == machine.listing.end())
            return nowhere (false);

        if (found->second.type == 'l')
        {
            if (next != link)
                places.push_back (next);

            if (++hops > 40)
                return nowhere (false);

            const auto& target = found->second.data;
            auto more = partsOf (target);

            if (! target.empty() && target.front() == '/')
            {
                const auto mapped = machine.paths.toRelative (target);

                if (! mapped.has_value())
                    return;

                more = partsOf (*mapped);
                done = more.front();
                more.erase (more.begin());
            }

            parts.insert (parts.end(), more.rbegin(), more.rend());
            continue;
        }

        if (! parts.empty() && found->second.type != 'd')
            return nowhere (false);

        done = next;
    }

    places.push_back (done);

    if (machine.listing.at (done).type == 'd')
        enter (done);
}

void PresetReachModel::enter (const std::string& folder)
{
    if (listed.insert (folder).second)
        pending.push_back (folder);
}

void PresetReachModel::noteUnseen (const std::string& sandboxPath)
{
    if (! firstUnseen.has_value() || sandboxPath < *firstUnseen)
        firstUnseen = sandboxPath;
}

std::optional<std::string> PresetReachModel::takenBy (const std::string& relative) const
{
    std::optional<std::string> inside;

    for (const auto& place : places)
    {
        if (relative == place || isWithin (relative, place))
            return relative;

        if (isWithin (place, relative) && (! inside.has_value() || machine.paths.toSandbox (place) < machine.paths.toSandbox (*inside)))
            inside = place;
    }

    return inside;
}
} // namespace Sweep
