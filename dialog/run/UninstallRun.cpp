#include "dialog/run/UninstallRun.h"

#include "catalogue/FolderPayloads.h"
#include "catalogue/PackageReceipt.h"
#include "catalogue/PathCheck.h"
#include "catalogue/PluginPayloads.h"
#include "catalogue/ProductNames.h"
#include "dialog/run/PresetCopy.h"
#include "dialog/run/RemovalGuard.h"
#include "dialog/run/RunCommands.h"
#include "dialog/run/RunReport.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace
{
bool isPresent (const Payload& payload)
{
    return ! payload.files.isEmpty() || ! payload.packages.isEmpty() || ! payload.leftAlone.isEmpty();
}

bool isPresetFolder (const Payload& payload)
{
    return dynamic_cast<const LocalOldPayload*> (&payload) != nullptr || dynamic_cast<const LocalNewPayload*> (&payload) != nullptr;
}
} // namespace

UninstallRun::Platform UninstallRun::thisPlatform()
{
    return { isPackageInstalled,
             [] (const juce::String& commandText)
             {
                 // What is gone is found out afterwards, so the status is not needed.
                 [[maybe_unused]] const auto status = std::system (commandText.toRawUTF8());
             },
             {},
             {} };
}

UninstallRun::UninstallRun (juce::OwnedArray<Payload>& payloadList, Log& runLog, Platform platformToUse)
    : payloads (payloadList)
    , log (runLog)
    , platform (std::move (platformToUse))
{
}

void UninstallRun::run (PresetChoice oldPresetsChoice, PresetChoice newPresetsChoice)
{
    outcome = {};
    makeComponentList (oldPresetsChoice, newPresetsChoice);

    // A failed scan removes nothing; the copy of old presets removes nothing
    // either, so the user's choice still holds for it.
    if (! scan())
    {
        if (oldPresetsChoice == PresetChoice::copy)
            copyOldPresetsAndReport();

        return;
    }

    outcome.scanned = true;
    RemovalGuard guard (oldPresetsChoice, newPresetsChoice);
    const auto commands = commandList (guard);

    if (commands.isEmpty() && ! std::any_of (payloads.begin(), payloads.end(), [] (const Payload* p)
                                             { return isPresent (*p); }))
    {
        log.clear();
        log.useBodyFont();

        if (! platform.presetFoldersOnly)
            log.insert (RunReport::nothingFound);
    }
    else
    {
        // Only locations left alone: there is nothing to ask root for.
        runCommands (commands);

        log.clear();
        log.useBodyFont();
        checkAndReport();
    }

    if (oldPresetsChoice == PresetChoice::copy)
        copyOldPresetsAndReport();
}

UninstallRun::Plan UninstallRun::plan (PresetChoice oldPresetsChoice, PresetChoice newPresetsChoice)
{
    outcome = {};
    makeComponentList (oldPresetsChoice, newPresetsChoice);

    if (! scan())
        return {};

    RemovalGuard guard (oldPresetsChoice, newPresetsChoice);
    const auto commands = commandList (guard);
    Plan plan { true, commands, outcome.ownerList, {} };

    if (oldPresetsChoice == PresetChoice::copy)
    {
        const auto look = [this]
        { return copyOldPresets (true); };
        plan.presets = platform.asPresetOwner ? platform.asPresetOwner (look) : look();
    }

    return plan;
}

void UninstallRun::runCommands (const juce::String& rootList)
{
    if (platform.runLists)
    {
        if (rootList.isNotEmpty() || outcome.ownerList.isNotEmpty())
            platform.runLists (rootList, outcome.ownerList);
    }
    else if (rootList.isNotEmpty())
    {
        platform.runPrivileged (RunCommands::administratorCommand (rootList));
    }
}

void UninstallRun::makeComponentList (PresetChoice oldPresetsChoice, PresetChoice newPresetsChoice)
{
    payloads.clear();

    if (! platform.presetFoldersOnly)
        addProductComponents();

    if (oldPresetsChoice == PresetChoice::remove)
        payloads.add (std::make_unique<LocalOldPayload>());

    if (newPresetsChoice == PresetChoice::remove)
        payloads.add (std::make_unique<LocalNewPayload>());
}

void UninstallRun::addProductComponents()
{
    payloads.add (std::make_unique<AaxOldPayload>());
    payloads.add (std::make_unique<AuOldPayload>());
    payloads.add (std::make_unique<Vst2OldPayload>());
    payloads.add (std::make_unique<CommonOldPayload>());
    payloads.add (std::make_unique<AaxNewPayload>());
    payloads.add (std::make_unique<AuNewPayload>());
    payloads.add (std::make_unique<Vst2NewPayload>());
    payloads.add (std::make_unique<Vst3Payload>());
    payloads.add (std::make_unique<CommonNewPayload>());
}

bool UninstallRun::scan()
{
    try
    {
        for (auto* payload : payloads)
        {
            payload->findFiles();
            payload->findPackages();
        }
    }
    catch (const std::exception& error)
    {
        // Without knowing what is installed nothing may be removed.
        log.clear();
        log.useBodyFont();
        log.insert (RunReport::scanFailed (error.what()));
        return false;
    }

    return true;
}

juce::String UninstallRun::commandList (RemovalGuard& guard)
{
    juce::Array<RunCommands::Removal> removals, ownerRemovals;
    juce::StringArray identifiers;

    for (auto* payload : payloads)
    {
        // Run without the prompt, root removes nothing in a folder its owner
        // could change after the scan: the owner removes their own presets.
        (platform.runLists && isPresetFolder (*payload) ? ownerRemovals : removals).addArray (guard.admit (*payload));
        identifiers.addArray (payload->packages);
    }

    for (const auto& removal : ownerRemovals)
        outcome.ownerList << (removal.pinned ? RunCommands::pinnedRemovalLine (removal.path, removal.device, removal.inode) : "rm -rf " + RunCommands::quoteForShell (removal.path) + "; ");

    outcome.rootList = RunCommands::commandListOf (removals, identifiers);
    return outcome.rootList;
}

void UninstallRun::checkAndReport()
{
    // The old layout's components first, in the order the log names them.
    for (const auto old : { true, false })
        for (auto* payload : payloads)
            if (isPresent (*payload) && payload->isOld() == old)
                outcome.checks.add (RemovalCheck::of (*payload, platform.isPackageInstalled));

    for (const auto& piece : RunReport::removalReport (outcome.checks))
        log.insert (piece);

    outcome.allSucceeded = std::none_of (outcome.checks.begin(), outcome.checks.end(), [] (const ComponentCheck& check)
                                         { return check.failed(); });
}

const ComponentCheck* UninstallRun::Outcome::checkOf (const Payload& payload) const
{
    for (const auto& check : checks)
        if (check.name == payload.getName())
            return &check;

    return nullptr;
}

void UninstallRun::copyOldPresetsAndReport()
{
    const auto presets = platform.asPresetOwner ? platform.asPresetOwner ([this]
                                                                          { return copyOldPresets (false); })
                                                : copyOldPresets (false);
    log.insert (RunReport::presetAccount (presets));
    outcome.presets = presets;
}

PresetOutcome UninstallRun::copyOldPresets (bool onlyLook) const
{
    if (const auto home = homeThatIsNotUtf8())
    {
        // JUCE cannot name a folder in this home, so nothing there is touched.
        PresetOutcome presets;

        if (onlyLook)
            return presets;

        presets.notCopied.add (escapedForLog (ProductNames::presetFolderIn (*home, true) + "/Presets"));
        return presets;
    }

    LocalOldPayload oldPresets;
    oldPresets.findFiles();

    // Only the product's own preset folders are ever read or written. A folder
    // the user may not look into is handed to the copy, which names it, rather
    // than taken for a missing one.
    const auto found = ! oldPresets.files.isEmpty() || ! oldPresets.leftAlone.isEmpty();
    const auto source = found ? LocalOldPayload::location().getChildFile ("Presets") : juce::File();
    const auto target = LocalNewPayload::location().getChildFile ("Presets");

    PresetCopy transfer (source, target, onlyLook);
    transfer.run();
    return transfer.outcome();
}
