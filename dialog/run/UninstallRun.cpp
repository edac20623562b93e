#include "dialog/run/UninstallRun.h"

#include "catalogue/ComponentList.h"
#include "catalogue/FolderPayloads.h"
#include "catalogue/PackageReceipt.h"
#include "catalogue/PathCheck.h"
#include "catalogue/ProductNames.h"
#include "dialog/run/PresetCopy.h"
#include "dialog/run/RemovalGuard.h"
#include "dialog/run/RunCommands.h"
#include "dialog/run/RunReport.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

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

UninstallRun::Plan UninstallRun::decide (PresetChoice oldPresetsChoice, PresetChoice newPresetsChoice)
{
    outcome = {};
    makeComponentList (oldPresetsChoice, newPresetsChoice);

    if (! scan())
        return {};

    RemovalGuard guard (oldPresetsChoice, newPresetsChoice);
    makeCommandLists (guard);
    return { true, outcome.rootList, outcome.ownerList, {} };
}

UninstallRun::Plan UninstallRun::plan (PresetChoice oldPresetsChoice, PresetChoice newPresetsChoice)
{
    auto plan = decide (oldPresetsChoice, newPresetsChoice);

    if (plan.scanned && oldPresetsChoice == PresetChoice::copy)
    {
        const auto look = [this]
        { return copyOldPresets (true); };
        plan.presets = platform.asPresetOwner ? platform.asPresetOwner (look) : look();
    }

    return plan;
}

void UninstallRun::run (PresetChoice oldPresetsChoice, PresetChoice newPresetsChoice)
{
    const auto plan = decide (oldPresetsChoice, newPresetsChoice);

    // A failed scan removes nothing; the copy of old presets removes nothing
    // either, so the user's choice still holds for it.
    if (plan.scanned)
    {
        outcome.scanned = true;

        if (plan.rootList.isEmpty() && ! std::any_of (payloads.begin(), payloads.end(), [] (const Payload* p)
                                                      { return p->isPresent(); }))
        {
            log.start();

            if (! platform.presetFoldersOnly)
                log.insert (RunReport::nothingFound);
        }
        else
        {
            // Only locations left alone: there is nothing to ask root for.
            runCommands (plan.rootList);

            log.start();
            checkAndReport();
        }
    }

    if (oldPresetsChoice == PresetChoice::copy)
        copyOldPresetsAndReport();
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
    ComponentList::add (payloads, ! platform.presetFoldersOnly, oldPresetsChoice == PresetChoice::remove, newPresetsChoice == PresetChoice::remove);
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
        log.start();
        log.insert (RunReport::scanFailed (error.what()));
        return false;
    }

    return true;
}

void UninstallRun::makeCommandLists (RemovalGuard& guard)
{
    juce::Array<RunCommands::Removal> removals, ownerRemovals;
    juce::StringArray identifiers;

    for (auto* payload : payloads)
    {
        // Run without the prompt, root removes nothing in a folder its owner
        // could change after the scan: the owner removes their own presets.
        (platform.runLists && payload->kind() == Payload::Kind::presets ? ownerRemovals : removals).addArray (guard.admit (*payload));
        identifiers.addArray (payload->packages);
    }

    outcome.ownerList = RunCommands::ownerListOf (ownerRemovals);
    outcome.rootList = RunCommands::commandListOf (removals, identifiers);
}

void UninstallRun::checkAndReport()
{
    // The old layout's components first, in the order the log names them.
    for (const auto old : { true, false })
        for (auto* payload : payloads)
            if (payload->isPresent() && payload->isOld() == old)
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
    const auto found = oldPresets.isPresent();
    const auto source = found ? LocalOldPayload::location().getChildFile ("Presets") : juce::File();
    const auto target = LocalNewPayload::location().getChildFile ("Presets");

    PresetCopy transfer (source, target, onlyLook);
    transfer.run();
    return transfer.outcome();
}
