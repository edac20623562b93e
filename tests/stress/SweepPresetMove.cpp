#include "SweepPresetMove.h"

#include <algorithm>
#include <set>

namespace Sweep
{
namespace
{
    bool overlapping (const std::string& a, const std::string& b)
    {
        return a == b || isWithin (a, b) || isWithin (b, a);
    }

    const std::string differentPreset (" (a different preset is already there under this name)");
    const std::string stillInICloud (" (still in iCloud, not downloaded)");

    std::string more (std::size_t count, const char* what)
    {
        return "    ... and " + std::to_string (count) + " more preset" + (count == 1 ? "" : "s") + " " + what;
    }

    /** Every regular file below the old Presets folder is copied to the same
        place below the new one, kept (something of its name stood there) or
        named as not copied. Folders are read in the order of their names. */
    class Copy
    {
    public:
        Copy (MachineModel& m, std::string from, std::string to)
            : machine (m)
            , source (std::move (from))
            , target (std::move (to))
        {
        }

        void run (PresetMove& move)
        {
            realSource = *machine.resolve (source, true);
            realTarget = plannedReal (target);

            if (overlapping (realSource, realTarget))
            {
                move.overlap = true;
                return;
            }

            copyFolder (source, target, {}, { realSource });
        }

        std::vector<std::string> failures, kept;

    private:
        /** The real path of a folder that may not be there yet: its deepest ancestor that is, with the rest added. */
        std::string plannedReal (const std::string& path) const
        {
            if (machine.find (path) != nullptr)
                return *machine.resolve (path, true);

            return plannedReal (parentOf (path)) + "/" + Stress::nameOf (path);
        }

        void notCopied (const std::string& relative, const std::string& reason = {})
        {
            failures.push_back (Stress::shownInLog (relative.empty() ? target : target + "/" + relative) + reason);
        }

        bool makeTarget()
        {
            if (const auto* entry = machine.find (target))
                return entry->type == 'd';

            // A link that leads nowhere is not replaced.
            return machine.objectAt (target).type == 0 && machine.makeFolders (target);
        }

        bool makeFolder (const std::string& to)
        {
            if (const auto* entry = machine.find (to); entry != nullptr && entry->type == 'd')
                return ! overlapping (*machine.resolve (to, true), realSource);

            if (machine.objectAt (to).type != 0)
                return false;

            const auto place = machine.placeFor (to);

            if (! place.has_value())
                return false;

            machine.make (*place, { 'd', {} });
            return true;
        }

        void copyFolder (const std::string& from, const std::string& to, const std::string& relative, std::set<std::string> chain)
        {
            // A folder the user may not list is not an empty folder.
            const auto real = *machine.resolve (from, true);
            const bool listable = machine.userMay (real, MachineModel::read) && machine.userMay (real, MachineModel::search);
            const auto names = machine.namesIn (real);

            if (! listable || ! (relative.empty() ? makeTarget() : makeFolder (to)))
                return notCopied (relative);

            const auto childOf = [&] (const std::string& name)
            { return relative.empty() ? name : relative + "/" + name; };
            std::vector<std::string> presets, placeholders;

            for (const auto& name : names)
            {
                if (isNoPreset (name))
                    continue;

                if (const auto preset = presetOfPlaceholder (name))
                    placeholders.push_back (*preset);
                else
                    presets.push_back (name);
            }

            std::sort (placeholders.begin(), placeholders.end());

            // A placeholder beside the downloaded preset is not what counts.
            for (const auto& preset : placeholders)
                if (std::find (presets.begin(), presets.end(), preset) == presets.end())
                    notCopied (childOf (preset), stillInICloud);

            for (const auto& name : presets)
                copyEntry (from + "/" + name, to + "/" + name, childOf (name), chain);
        }

        void copyEntry (const std::string& from, const std::string& to, const std::string& relative, const std::set<std::string>& chain)
        {
            const bool isLink = machine.objectAt (from).type == 'l';
            const auto* entry = machine.find (from);

            if (entry == nullptr)
                return notCopied (relative);

            if (entry->type == 'd')
            {
                // A linked folder is followed only inside the old presets, and never up.
                const auto real = *machine.resolve (from, true);

                if (chain.count (real) > 0 || (isLink && ! isWithin (real, realSource)) || overlapping (real, realTarget))
                    return notCopied (relative);

                auto longer = chain;
                longer.insert (real);
                return copyFolder (from, to, relative, longer);
            }

            // Pipes and devices are never opened.
            if (entry->type != 'f')
                return notCopied (relative);

            if (const auto standing = machine.objectAt (to); standing.type != 0)
                return nameTaken (from, to, relative, *entry, standing);

            if (! machine.userMay (*machine.resolve (from, true), MachineModel::read))
                return notCopied (relative);

            const auto place = machine.placeFor (to);

            if (! place.has_value())
                return notCopied (relative);

            machine.make (*place, *entry);
        }

        /** Kept only when the same preset, byte for byte, stands there as a file. */
        void nameTaken (const std::string& from, const std::string& to, const std::string& relative, const Entry& preset, const Entry& standing)
        {
            if (standing.type != 'f')
                return notCopied (relative, differentPreset);

            if (! machine.userMay (*machine.resolve (from, true), MachineModel::read) || ! machine.userMay (*machine.resolve (to, false), MachineModel::read))
                return notCopied (relative);

            if (standing.data == preset.data)
                kept.push_back (relative);
            else
                notCopied (relative, differentPreset);
        }

        MachineModel& machine;
        const std::string source, target;
        std::string realSource, realTarget;
    };
} // namespace

bool isNoPreset (const std::string& name)
{
    return name == ".DS_Store" || name.rfind ("._", 0) == 0 || name == "Icon\r" || name.rfind (".lumeno-uninstaller-unfinished-", 0) == 0;
}

std::optional<std::string> presetOfPlaceholder (const std::string& name)
{
    const std::string suffix (".icloud");

    if (name.size() <= suffix.size() + 1 || name[0] != '.' || name.compare (name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;

    return name.substr (1, name.size() - suffix.size() - 1);
}

PresetMove movePresets (MachineModel& machine, const std::string& home)
{
    PresetMove move;
    const auto oldFolder = expandHome (locations[presetsOld].path, home);
    const auto source = oldFolder + "/Presets";
    move.target = expandHome (locations[presetsNew].path, home) + "/Presets";
    const auto* oldEntry = machine.find (oldFolder);
    const auto* sourceEntry = machine.find (source);
    Copy copy (machine, source, move.target);

    if (oldEntry != nullptr && oldEntry->type == 'd' && sourceEntry != nullptr && sourceEntry->type == 'd')
    {
        move.copied = true;
        copy.run (move);
    }
    else if (oldEntry != nullptr && oldEntry->type == 'd' && ! machine.examinable (source))
    {
        // Old presets the user cannot reach are not there for the copy, but they are there.
        copy.failures.push_back (Stress::shownInLog (source));
    }

    if (move.overlap)
    {
        move.headline = overlapText;
        return move;
    }

    move.headline = copy.failures.empty() ? transferredText : notAllTransferredText;

    for (std::size_t i = 0; i < copy.failures.size() && i < presetsNamedAtMost; ++i)
        move.lines.push_back ("    " + copy.failures[i]);

    if (copy.failures.size() > presetsNamedAtMost)
        move.lines.push_back (more (copy.failures.size() - presetsNamedAtMost, "not transferred"));

    for (std::size_t i = 0; i < copy.kept.size() && i < presetsNamedAtMost; ++i)
        move.lines.push_back (keptPrefix + Stress::shownInLog (copy.kept[i]));

    if (copy.kept.size() > presetsNamedAtMost)
        move.lines.push_back (more (copy.kept.size() - presetsNamedAtMost, "kept in the new location"));

    return move;
}
} // namespace Sweep
