#include "dialog/run/RemovalGuard.h"

#include "catalogue/FolderPayloads.h"
#include "catalogue/PathCheck.h"
#include "catalogue/PresetHome.h"
#include "catalogue/ProductNames.h"

#include <algorithm>
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <type_traits>

namespace
{
using Reason = Payload::Untouched::Reason;

std::string bytesOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

/** Where a preset folder lives, through JUCE while it can name the home folder. */
std::string presetFolderPath (bool old)
{
    if (const auto home = homeThatIsNotUtf8())
        return ProductNames::presetFolderIn (*home, old);

    return bytesOf (old ? LocalOldPayload::location() : LocalNewPayload::location());
}

std::optional<std::string> realHomeFolder()
{
    if (const auto home = homeThatIsNotUtf8())
        return realPathOf (*home);

    return realPathOf (bytesOf (PresetHome::homeFolder()));
}

/** Every home folder of the machine, resolved: the user's, each account's, and each folder in /Users. */
std::vector<std::string> allHomes (const std::optional<std::string>& realHome)
{
    std::vector<std::string> homes;

    const auto add = [&homes] (const std::string& path)
    {
        const auto real = realPathOf (path);

        if (real.has_value() && *real != "/" && std::find (homes.begin(), homes.end(), *real) == homes.end())
            homes.push_back (*real);
    };

    if (realHome.has_value())
        add (*realHome);

    setpwent();

    while (const auto* entry = getpwent())
        if (entry->pw_dir != nullptr)
            add (entry->pw_dir);

    endpwent();

    for (const auto& folder : juce::File ("/Users").findChildFiles (juce::File::findDirectories, false))
        add (bytesOf (folder));

    return homes;
}

/** True when every folder on the way from / to the folder is root's and nobody
    else may write it, so that only root could change where the way leads. */
bool onlyRootCanChangeTheWayTo (const std::string& realFolder)
{
    for (auto folder = realFolder;;)
    {
        struct stat info;

        if (lstat (folder.c_str(), &info) != 0 || info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return false;

        if (folder == "/")
            return true;

        const auto slash = folder.find_last_of ('/');
        folder = slash == 0 || slash == std::string::npos ? std::string ("/") : folder.substr (0, slash);
    }
}

/** The device as the system's stat tool prints it: unsigned, in the width of dev_t. */
juce::uint64 deviceNumber (const struct stat& info)
{
    return static_cast<juce::uint64> (static_cast<std::make_unsigned_t<dev_t>> (info.st_dev));
}

bool isLink (const std::string& path)
{
    struct stat info;
    return lstat (path.c_str(), &info) == 0 && S_ISLNK (info.st_mode);
}

/** The folder the catalogue names a bundle or the common files under, which they may not lead out of. */
juce::File catalogueFolderOf (const Payload& payload, const juce::File& location)
{
    return payload.kind() == Payload::Kind::commonFiles ? location.getParentDirectory().getParentDirectory() : location.getParentDirectory();
}
} // namespace

RemovalGuard::RemovalGuard (PresetChoice oldPresetsChoice, PresetChoice newPresetsChoice)
    // Old presets stay unless deleted (moving copies from them); new ones stay
    // unless deleted, and the move's target is the new folder in any case.
    : oldPresets { true, oldPresetsChoice != PresetChoice::remove, oldPresetsChoice != PresetChoice::leave, {}, oldPresetsChoice != PresetChoice::remove && newPresetsChoice == PresetChoice::remove }
    , newPresets { false, newPresetsChoice != PresetChoice::remove || oldPresetsChoice == PresetChoice::copy, newPresetsChoice == PresetChoice::remove || oldPresetsChoice == PresetChoice::copy, {}, newPresetsChoice != PresetChoice::remove && oldPresetsChoice == PresetChoice::remove }
    , realHome (realHomeFolder())
    , homes (allHomes (realHome))
{
}

const std::optional<std::string>& RemovalGuard::realPathOf (PresetFolder& folder)
{
    // Looking into the Documents folder may make the system ask the user, so
    // it is done once, and only when needed.
    if (! folder.realPath.has_value())
        folder.realPath = ::realPathOf (presetFolderPath (folder.old));

    return *folder.realPath;
}

const PresetReach* RemovalGuard::reachOf (PresetFolder& folder)
{
    if (! folder.looksInside)
        return nullptr;

    // Walked once, on first need. A folder that cannot be resolved is handed
    // over as it is named: the walk tells nothing there from one it may not see.
    if (folder.reach == nullptr)
        folder.reach = std::make_unique<PresetReach> (realPathOf (folder).value_or (presetFolderPath (folder.old)));

    return folder.reach.get();
}

bool RemovalGuard::mayLeadIntoPresets (const std::string& target) const
{
    // A location in the home may be presets; a folder elsewhere may hold them,
    // reached through a link among the presets. A link there is removed as
    // itself, so it cannot.
    struct stat info;
    return ! realHome.has_value() || isWithin (target, *realHome) || (lstat (target.c_str(), &info) == 0 && S_ISDIR (info.st_mode));
}

std::optional<Payload::Untouched> RemovalGuard::reasonToLeave (const Payload& payload, const juce::File& location, const std::string& target)
{
    const auto leave = [&] (Reason reason, const std::string& leadsTo, int error = 0)
    {
        return Payload::Untouched { escapedForLog (location.getFullPathName()), escapedForLog (leadsTo), reason, error };
    };

    const bool isPresets = payload.kind() == Payload::Kind::presets;
    const bool isOldPresets = isPresets && payload.isOld();
    const bool isNewPresets = isPresets && ! payload.isOld();

    // A preset folder that stays is never removed through another location;
    // one that both choices delete may go through either.
    const auto guards = [&] (PresetFolder& folder, bool own)
    {
        if (own || ! folder.stays || ! (folder.neededByTheChoices || mayLeadIntoPresets (target)))
            return false;

        const auto& real = realPathOf (folder);
        return real.has_value() && foldersOverlap (target, *real);
    };

    if (guards (oldPresets, isOldPresets) || guards (newPresets, isNewPresets))
        return leave (Reason::leadsIntoPresetsThatStay, target);

    // Nor is what a kept folder reaches through links: the log names what of it
    // the removal would take.
    for (auto* folder : { &oldPresets, &newPresets })
        if (const auto* reach = reachOf (*folder))
            if (const auto taken = reach->takenBy (target))
                return leave (Reason::leadsIntoPresetsThatStay, *taken);

    if (isPresets)
    {
        // What a kept folder reaches behind a place nobody could look into is
        // unknown: the presets that go may be among it, so they stay.
        for (auto* folder : { &oldPresets, &newPresets })
            if (const auto* reach = reachOf (*folder); reach != nullptr && reach->unseen().has_value())
                return leave (Reason::presetsNotAllSeen, reach->unseen()->path, reach->unseen()->error);

        if (! realHome.has_value() || target == *realHome || ! isWithin (target, *realHome))
            return leave (Reason::leadsOutOfHome, target);

        return std::nullopt;
    }

    // A home that holds the catalogue's own folder (such as /) says nothing.
    const auto folder = bytesOf (catalogueFolderOf (payload, location));

    for (const auto& home : homes)
        if (isWithin (target, home) && ! isWithin (folder, home))
            return leave (Reason::leadsIntoAHome, target);

    if (! isWithin (target, folder) || target == folder)
        return leave (Reason::leadsOutOfItsFolder, target);

    return std::nullopt;
}

juce::Array<RunCommands::Removal> RemovalGuard::admit (Payload& payload)
{
    juce::Array<juce::File> admitted;
    juce::Array<RunCommands::Removal> removals;
    const bool isPresets = payload.kind() == Payload::Kind::presets;

    for (const auto& file : payload.files)
    {
        const auto path = file.getFullPathName();

        // What rm -rf deletes: the location in its real parent folder. A link on
        // the way is resolved now; a link at the location itself keeps its name
        // and is removed as a link.
        const auto parent = file.getParentDirectory().getFullPathName().toStdString();
        const auto realParent = ::realPathOf (parent);

        if (! realParent.has_value())
        {
            payload.leftAlone.add ({ escapedForLog (path), {}, Reason::cannotExamine });
            continue;
        }

        const auto target = *realParent + (*realParent == "/" ? "" : "/") + file.getFileName().toStdString();

        if (! isValidUtf8 (target))
        {
            payload.leftAlone.add ({ escapedForLog (path), escapedForLog (target), Reason::notUtf8 });
            continue;
        }

        const auto targetText = juce::String::fromUTF8 (target.data(), static_cast<int> (target.size()));

        if (const auto untouched = reasonToLeave (payload, file, target))
        {
            payload.leftAlone.add (*untouched);
            continue;
        }

        // Where others than root may change the way, a rename or swap made
        // while the prompt is open must not send root elsewhere: the line
        // removes the very entry examined here, by device and inode, or nothing.
        const bool pinned = ! onlyRootCanChangeTheWayTo (*realParent);
        struct stat examined;
        const bool stands = lstat (target.c_str(), &examined) == 0;
        const int lstatError = stands ? 0 : errno;

        if (pinned && ! stands && lstatError != ENOENT)
        {
            payload.leftAlone.add ({ escapedForLog (path), {}, Reason::cannotExamine, lstatError });
            continue;
        }

        admitted.add (file);

        if (isLink (target))
            payload.links.add ({ path, escapedForLog (::realPathOf (target).value_or (target)) });

        // Both generations' presets in one folder: it is removed once.
        if (isPresets && std::find (presetTargets.begin(), presetTargets.end(), target) != presetTargets.end())
            continue;

        if (isPresets)
            presetTargets.push_back (target);

        if (! pinned)
            removals.add ({ *realParent == parent ? path : targetText, false });
        else if (stands) // gone since the scan: nothing to remove
            removals.add ({ targetText, true, deviceNumber (examined), static_cast<juce::uint64> (examined.st_ino) });
    }

    payload.files = admitted;
    return removals;
}
