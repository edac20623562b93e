#pragma once

#include "SweepState.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Sweep
{
/** The sandbox's machine as the model sees it: the listing, changed the way the
    run changes it, and what the run may and may not do to it. Paths are the
    sandbox's own ("/Library/...", the home folder); objects in the listing are
    named relative to the launcher's root ("Library/...", "home/..."). The program
    runs as the user (uid 501): what it looks up, lists, reads and makes goes by
    the user's rights. Only the removal list runs as root. */
class MachineModel final
{
public:
    MachineModel (const State& state, Listing before);

    /** The object File::exists() would find as the user, links followed. */
    const Entry* find (const std::string& path) const;

    /** The object standing at the path itself as the user sees it, a last link not followed (lstat). */
    Entry objectAt (const std::string& path) const;

    /** False when the user cannot tell what stands at the path: a folder on the way may not be searched. */
    bool examinable (const std::string& path) const;

    enum Right
    {
        search = 1,
        write = 2,
        read = 4
    };

    /** What the user may do with an object of the listing. */
    bool userMay (const std::string& relative, Right right) const;

    /** Records an object the run makes as the user. */
    void make (const std::string& relative, const Entry& entry);

    /** The listing's name for the path, links followed; the last one only when asked. */
    std::optional<std::string> resolve (const std::string& path, bool followLast) const;

    /** Where a new object at this path would go, when its folder is there and the user may write it. */
    std::optional<std::string> placeFor (const std::string& path) const;

    /** Makes the folder and its missing parents, as File::createDirectory does. */
    bool makeFolders (const std::string& path);

    /** Removes an object of the listing and all it holds. */
    void erase (const std::string& relative);

    /** True when this object cannot be made or removed: its folder is mounted read-only. */
    bool blocked (const std::string& relative) const;

    /** The names in a folder of the listing, sorted as bytes. */
    std::vector<std::string> namesIn (const std::string& relative) const;

    Listing listing;
    const Stress::SandboxPaths paths;

private:
    bool searchableWay (const std::string& relative) const;

    struct Rights
    {
        bool userOwns;
        int mode;
    };

    std::vector<std::string> readonly;
    std::map<std::string, Rights> rights; ///< set by the state's access lines, and for what the run makes
};
} // namespace Sweep
