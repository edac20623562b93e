#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

/** What a kept preset folder reaches: the folder itself and, through links at
    any depth, whatever they lead to, every link on their way included. Each
    real folder is listed once (by device and inode), so cycles end; a link that
    leads nowhere still counts for the place it names. Removing a location that
    holds or lies in any of it would lose presets that stay. */
class PresetReach final
{
public:
    /** Listing more entries than this counts as not seeing all. */
    static constexpr std::size_t entryLimit = 1000000;

    /** Walks the folder, given as its real path. */
    explicit PresetReach (const std::string& realFolder, std::size_t limit = entryLimit);

    /** What removing the location (resolved) would take of the reach: the
        location itself when it lies in a reached place, otherwise the reached
        place inside it that sorts first; nothing when it takes none of it. */
    std::optional<std::string> takenBy (const std::string& target) const;

    /** A place the walk could not look into (the first by its bytes), and the
        system's error number (0 when the walk stopped at the limit): what lies
        behind it is unknown. */
    struct Unseen
    {
        std::string path;
        int error;
    };

    const std::optional<Unseen>& unseen() const { return firstUnseen; }

private:
    using Identity = std::pair<dev_t, ino_t>;

    void list (const std::string& folder);
    void follow (const std::string& link);
    void reached (const std::string& place);
    void enter (const std::string& folder);
    void noteUnseen (const std::string& path, int error);

    std::size_t limit, entries = 0;
    std::vector<std::string> places, pending;
    std::set<Identity> listed;
    std::map<Identity, std::string> placeOf; ///< each reached place by its identity
    std::map<Identity, std::string> heldBy; ///< each folder holding a reached place, with the first such place
    std::optional<Unseen> firstUnseen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetReach)
};
