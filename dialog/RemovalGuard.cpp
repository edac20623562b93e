#include "dialog/RemovalGuard.h"

#include "catalogue/FolderPayloads.h"
#include "catalogue/PathCheck.h"
#include "catalogue/PresetHome.h"
#include "catalogue/ProductNames.h"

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
} // namespace

RemovalGuard::RemovalGuard (PresetChoice oldPresetsChoice, PresetChoice newPresetsChoice)
    // Old presets stay unless deleted (moving copies from them); new ones stay
    // unless deleted, and the move's target is the new folder in any case.
    : oldPresets { realPathOf (presetFolderPath (true)), oldPresetsChoice != PresetChoice::remove }
    , newPresets { realPathOf (presetFolderPath (false)), newPresetsChoice != PresetChoice::remove || oldPresetsChoice == PresetChoice::move }
    , realHome (realHomeFolder())
{
}

std::optional<Payload::Untouched::Reason> RemovalGuard::reasonToLeave (const Payload& payload, const std::string& target) const
{
    const bool isOldPresets = dynamic_cast<const LocalOldPayload*> (&payload) != nullptr;
    const bool isNewPresets = dynamic_cast<const LocalNewPayload*> (&payload) != nullptr;
    const bool isPresets = isOldPresets || isNewPresets;

    // A preset component's own folder is the one the user chose to delete; the
    // other generation's folder is never removed through it.
    const auto guards = [&] (const PresetFolder& folder, bool own)
    { return ! own && folder.realPath.has_value() && (folder.stays || isPresets) && foldersOverlap (target, *folder.realPath); };

    if (guards (oldPresets, isOldPresets) || guards (newPresets, isNewPresets))
        return Reason::leadsIntoPresetsThatStay;

    if (isPresets && (! realHome.has_value() || target == *realHome || ! isWithin (target, *realHome)))
        return Reason::leadsOutOfHome;

    return std::nullopt;
}

juce::StringArray RemovalGuard::admit (Payload& payload) const
{
    juce::Array<juce::File> admitted;
    juce::StringArray removals;

    for (const auto& file : payload.files)
    {
        const auto path = file.getFullPathName();

        // What rm -rf deletes: the location in its real parent folder. A link on
        // the way is resolved now, so that one swapped in while the prompt is
        // open cannot send root elsewhere; a link at the location itself keeps
        // its name and is removed as a link.
        const auto parent = file.getParentDirectory().getFullPathName().toStdString();
        const auto realParent = realPathOf (parent);

        if (! realParent.has_value())
        {
            payload.leftAlone.add ({ path, {}, Reason::cannotExamine });
            continue;
        }

        const auto target = *realParent + (*realParent == "/" ? "" : "/") + file.getFileName().toStdString();

        if (! isValidUtf8 (target))
        {
            payload.leftAlone.add ({ path, escapedForLog (target), Reason::notUtf8 });
            continue;
        }

        const auto targetText = juce::String::fromUTF8 (target.data(), static_cast<int> (target.size()));

        if (const auto reason = reasonToLeave (payload, target))
        {
            payload.leftAlone.add ({ path, targetText, *reason });
            continue;
        }

        admitted.add (file);
        removals.add (*realParent == parent ? path : targetText);
    }

    payload.files = admitted;
    return removals;
}
