#include "SweepPresetCopy.h"

#include <algorithm>
#include <map>
#include <set>

namespace Sweep
{
namespace
{
    bool overlapping (const std::string& a, const std::string& b)
    {
        return a == b || isWithin (a, b) || isWithin (b, a);
    }

    const std::string differentPreset (LogTexts::nameTaken);
    const std::string stillInICloud (LogTexts::stillInICloud);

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

        void run (ModelledCopy& move)
        {
            realSource = *machine.resolve (source, true);
            realTarget = plannedReal (target);

            if (overlapping (realSource, realTarget))
            {
                move.overlap = true;
                return;
            }

            clearUnfinished (source, target);
            copyFolder (source, target, {});

            // Links to folders inside the old presets, after the walk: named when their folder was copied as itself.
            for (std::size_t i = 0; i < linkedFolders.size(); ++i)
            {
                const auto link = linkedFolders[i];

                if (const auto first = copiedAt.find (link.real); first != copiedAt.end())
                    notCopied (link.relative, sameFolderAs (first->second));
                else
                    copyFolder (link.from, link.to, link.relative);
            }
        }

        std::vector<std::string> failures, kept;
        std::size_t unfinishedCleared = 0;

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

        std::string sameFolderAs (const std::string& relative) const
        {
            return LogTexts::sameFolderAs + (relative.empty() ? target : target + "/" + relative) + ")";
        }

        /** What killed copies left in the new folders of the old ones (as the folders themselves stand), cleared first. */
        void clearUnfinished (const std::string& from, const std::string& to)
        {
            const auto real = *machine.resolve (from, true);

            if (! surveyed.insert (real).second || ! machine.userMay (real, MachineModel::read) || ! machine.userMay (real, MachineModel::search))
                return;

            if (const auto* folder = machine.find (to); folder != nullptr && folder->type == 'd' && machine.examinable (to))
            {
                const auto realTo = *machine.resolve (to, true);

                // One that leads into the old presets holds old presets.
                if (! overlapping (realTo, realSource) && machine.userMay (realTo, MachineModel::read) && machine.userMay (realTo, MachineModel::search))
                {
                    for (const auto& name : machine.namesIn (realTo))
                    {
                        if (isUnfinishedCopy (name) && machine.objectAt (to + "/" + name).type == 'f' && machine.userMay (realTo, MachineModel::write) && ! machine.blocked (realTo + "/" + name))
                        {
                            machine.erase (realTo + "/" + name);
                            ++unfinishedCleared;
                        }
                    }
                }
            }

            for (const auto& name : machine.namesIn (real))
            {
                const auto path = from + "/" + name;

                if (machine.objectAt (path).type != 'd')
                    continue;

                const auto inner = *machine.resolve (path, true);

                if (inner != realTarget && ! isWithin (realTarget, inner))
                    clearUnfinished (path, to + "/" + name);
            }
        }

        void copyFolder (const std::string& from, const std::string& to, const std::string& relative)
        {
            // A folder the user may not list is not an empty folder.
            const auto real = *machine.resolve (from, true);
            copiedAt.emplace (real, relative);
            const bool listable = machine.userMay (real, MachineModel::read) && machine.userMay (real, MachineModel::search);
            const auto names = machine.namesIn (real);

            if (! listable || ! (relative.empty() ? makeTarget() : makeFolder (to)))
                return notCopied (relative);

            const auto childOf = [&] (const std::string& name)
            { return relative.empty() ? name : relative + "/" + name; };
            std::vector<std::string> presets, placeholders;

            const auto stands = [&] (const std::string& name)
            { return std::find (names.begin(), names.end(), name) != names.end(); };

            for (const auto& name : names)
            {
                if (isNoPreset (name, stands))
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
                copyEntry (from + "/" + name, to + "/" + name, childOf (name));
        }

        void copyEntry (const std::string& from, const std::string& to, const std::string& relative)
        {
            const bool isLink = machine.objectAt (from).type == 'l';
            const auto* entry = machine.find (from);

            if (entry == nullptr)
                return notCopied (relative);

            if (entry->type == 'd')
            {
                // Each folder once; a linked one only inside the old presets, after the walk.
                const auto real = *machine.resolve (from, true);

                if (const auto first = copiedAt.find (real); first != copiedAt.end())
                    return notCopied (relative, sameFolderAs (first->second));

                if (isLink && (real == realSource || ! isWithin (real, realSource) || overlapping (real, realTarget)))
                    return notCopied (relative);

                if (! isLink && overlapping (real, realTarget))
                    return notCopied (relative);

                if (isLink)
                    return linkedFolders.push_back ({ from, to, relative, real });

                return copyFolder (from, to, relative);
            }

            // Pipes and devices are never opened.
            if (entry->type != 'f')
                return notCopied (relative);

            // The next run would take it for what a killed copy left.
            if (isUnfinishedCopy (Stress::nameOf (from)))
                return notCopied (relative, unfinishedNamed);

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

        struct LinkedFolder
        {
            std::string from, to, relative, real;
        };

        MachineModel& machine;
        const std::string source, target;
        std::string realSource, realTarget;
        std::map<std::string, std::string> copiedAt; // each folder copied, by its real name, with where it went
        std::set<std::string> surveyed;
        std::vector<LinkedFolder> linkedFolders;
    };
} // namespace

bool isNoPreset (const std::string& name, const std::function<bool (const std::string&)>& stands)
{
    if (name == ".DS_Store" || name == "Icon\r")
        return true;

    if (name.size() <= 2 || name.compare (0, 2, "._") != 0)
        return false;

    const auto described = name.substr (2);
    return stands (described) || stands ("." + described + ".icloud");
}

bool isUnfinishedCopy (const std::string& name)
{
    const std::string prefix (".lumeno-uninstaller-unfinished-");

    if (name.size() <= prefix.size() || name.compare (0, prefix.size(), prefix) != 0)
        return false;

    const auto rest = name.substr (prefix.size());
    const auto dash = rest.find ('-');
    const auto digits = [] (const std::string& part)
    { return ! part.empty() && part.find_first_not_of ("0123456789") == std::string::npos; };
    return dash != std::string::npos && digits (rest.substr (0, dash)) && digits (rest.substr (dash + 1));
}

std::optional<std::string> presetOfPlaceholder (const std::string& name)
{
    const std::string suffix (".icloud");

    if (name.size() <= suffix.size() + 1 || name[0] != '.' || name.compare (name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;

    return name.substr (1, name.size() - suffix.size() - 1);
}

ModelledCopy modelCopy (MachineModel& machine, const std::string& home)
{
    ModelledCopy move;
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
        move.lines.push_back (LogBuilder::morePresets (copy.failures.size() - presetsNamedAtMost, LogTexts::morePresetsNotTransferred));

    for (std::size_t i = 0; i < copy.kept.size() && i < presetsNamedAtMost; ++i)
        move.lines.push_back (keptPrefix + Stress::shownInLog (copy.kept[i]));

    if (copy.kept.size() > presetsNamedAtMost)
        move.lines.push_back (LogBuilder::morePresets (copy.kept.size() - presetsNamedAtMost, LogTexts::morePresetsKept));

    if (copy.unfinishedCleared > 0)
        move.lines.push_back (LogBuilder::unfinishedCopiesRemoved (copy.unfinishedCleared));

    return move;
}
} // namespace Sweep
