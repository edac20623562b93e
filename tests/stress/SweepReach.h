#pragma once

#include "SweepMachine.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Sweep
{
/** What a kept preset folder reaches in the listing, as the user looks: the
    folder, and through links at any depth whatever they lead to, each link on
    their way and each place a link names that is not there included. Each
    folder is listed once; the walk leaves the sandbox's folders nowhere. */
class PresetReachModel final
{
public:
    /** The walk from the folder's listing name (none when it cannot be
        resolved); spelled is its catalogue path, for when the user cannot
        look at it at all. */
    PresetReachModel (const MachineModel& machine, const std::optional<std::string>& relative, const std::string& spelled);

    /** What removing the object at the listing name takes of the reach, as a listing name. */
    std::optional<std::string> takenBy (const std::string& relative) const;

    /** The first (by sandbox path) place the user could not look into, when there is one. */
    const std::optional<std::string>& unseen() const { return firstUnseen; }

private:
    void list (const std::string& folder);
    void follow (const std::string& link);
    void enter (const std::string& folder);
    void noteUnseen (const std::string& sandboxPath);

    const MachineModel& machine;
    std::vector<std::string> places, pending;
    std::set<std::string> listed;
    std::optional<std::string> firstUnseen;
};
} // namespace Sweep
