#include "SweepPresetMove.h"

#include <set>

namespace Sweep
{
namespace
{
    bool overlapping (const std::string& a, const std::string& b)
    {
        return a == b || isWithin (a, b) || isWithin (b, a);
    }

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

            if (overlapping (realSource, plannedReal (target)))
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

        void notCopied (const std::string& relative) { failures.push_back (relative.empty() ? target : target + "/" + relative); }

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

            for (const auto& name : names)
                copyEntry (from + "/" + name, to + "/" + name, relative.empty() ? name : relative + "/" + name, chain);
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

                if (chain.count (real) > 0 || (isLink && ! isWithin (real, realSource)))
                    return notCopied (relative);

                auto longer = chain;
                longer.insert (real);
                return copyFolder (from, to, relative, longer);
            }

            // Pipes and devices are never opened.
            if (entry->type != 'f')
                return notCopied (relative);

            if (machine.objectAt (to).type != 0)
            {
                kept.push_back (relative);
                return;
            }

            if (! machine.userMay (*machine.resolve (from, true), MachineModel::read))
                return notCopied (relative);

            const auto place = machine.placeFor (to);

            if (! place.has_value())
                return notCopied (relative);

            machine.make (*place, *entry);
        }

        MachineModel& machine;
        const std::string source, target;
        std::string realSource;
    };
} // namespace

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
        copy.failures.push_back (source);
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
        move.lines.push_back (keptPrefix + copy.kept[i]);

    if (copy.kept.size() > presetsNamedAtMost)
        move.lines.push_back (more (copy.kept.size() - presetsNamedAtMost, "kept in the new location"));

    return move;
}
} // namespace Sweep
