#include "dialog/UninstallRun.h"

#include "catalogue/FolderPayloads.h"
#include "catalogue/PackageReceipt.h"
#include "catalogue/PathCheck.h"
#include "catalogue/PluginPayloads.h"
#include "catalogue/ProductNames.h"
#include "dialog/PresetTransfer.h"
#include "dialog/RemovalGuard.h"
#include "dialog/RunCommands.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace
{
bool isPresent (const Payload& payload)
{
    return ! payload.files.isEmpty() || ! payload.packages.isEmpty() || ! payload.leftAlone.isEmpty();
}
} // namespace

UninstallRun::Platform UninstallRun::thisPlatform()
{
    return { isPackageInstalled,
             [] (const juce::String& commandText)
             {
                 // What is gone is found out afterwards, so the status is not needed.
                 [[maybe_unused]] const auto status = std::system (commandText.toRawUTF8());
             } };
}

UninstallRun::UninstallRun (juce::OwnedArray<Payload>& payloadList, Log& runLog, Platform platformToUse)
    : payloads (payloadList)
    , log (runLog)
    , platform (std::move (platformToUse))
{
}

void UninstallRun::run (PresetChoice oldPresetsChoice, PresetChoice newPresetsChoice)
{
    makeComponentList (oldPresetsChoice, newPresetsChoice);

    // A failed scan removes nothing; the copy of old presets removes nothing
    // either, so the user's choice still holds for it.
    if (! scan())
    {
        if (oldPresetsChoice == PresetChoice::move)
            transferOldPresets();

        return;
    }

    RemovalGuard guard (oldPresetsChoice, newPresetsChoice);
    const auto commands = commandList (guard);

    if (commands.isEmpty() && ! std::any_of (payloads.begin(), payloads.end(), [] (const Payload* p)
                                             { return isPresent (*p); }))
    {
        log.clear();
        log.useReportFont();
        log.insert (RunReport::nothingFound);
    }
    else
    {
        // Only locations left alone: there is nothing to ask root for.
        if (commands.isNotEmpty())
            platform.runPrivileged (RunCommands::administratorCommand (commands));

        log.clear();
        log.useReportFont();
        checkAndReport();
    }

    if (oldPresetsChoice == PresetChoice::move)
        transferOldPresets();
}

void UninstallRun::makeComponentList (PresetChoice oldPresetsChoice, PresetChoice newPresetsChoice)
{
    payloads.clear();

    payloads.add (std::make_unique<AaxOldPayload>());
    payloads.add (std::make_unique<AuOldPayload>());
    payloads.add (std::make_unique<Vst2OldPayload>());
    payloads.add (std::make_unique<CommonOldPayload>());
    payloads.add (std::make_unique<AaxNewPayload>());
    payloads.add (std::make_unique<AuNewPayload>());
    payloads.add (std::make_unique<Vst2NewPayload>());
    payloads.add (std::make_unique<Vst3Payload>());
    payloads.add (std::make_unique<CommonNewPayload>());

    if (oldPresetsChoice == PresetChoice::remove)
        payloads.add (std::make_unique<LocalOldPayload>());

    if (newPresetsChoice == PresetChoice::remove)
        payloads.add (std::make_unique<LocalNewPayload>());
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
        log.useReportFont();
        log.insert (RunReport::scanFailed (error.what()));
        return false;
    }

    return true;
}

juce::String UninstallRun::commandList (RemovalGuard& guard)
{
    juce::Array<RunCommands::Removal> removals;
    juce::StringArray identifiers;

    for (auto* payload : payloads)
    {
        removals.addArray (guard.admit (*payload));
        identifiers.addArray (payload->packages);
    }

    return RunCommands::commandListOf (removals, identifiers);
}

void UninstallRun::checkAndReport()
{
    juce::Array<Payload*> oldLayout, newLayout;

    for (auto* payload : payloads)
        if (isPresent (*payload))
            (payload->isOld() ? oldLayout : newLayout).add (payload);

    bool allSucceeded = true;

    const auto report = [&] (const juce::Array<Payload*>& components)
    {
        for (auto* payload : components)
        {
            if (RunReport::appendSection (*payload, platform.isPackageInstalled) == RunReport::Outcome::failed)
                allSucceeded = false;

            log.insert (payload->report);
        }
    };

    if (! oldLayout.isEmpty())
        log.insert (RunReport::banner (RunReport::oldLayoutTitle));

    report (oldLayout);

    if (! oldLayout.isEmpty() && ! newLayout.isEmpty())
        log.insert (RunReport::banner (RunReport::newLayoutTitle));

    report (newLayout);

    log.insert (RunReport::summary (allSucceeded));
}

void UninstallRun::transferOldPresets()
{
    if (const auto home = homeThatIsNotUtf8())
    {
        // JUCE cannot name a folder in this home, so nothing there is touched.
        log.insert (juce::String (RunReport::lineEnd) + RunReport::lineEnd + "Unable to transfer all old presets to new location:" + RunReport::lineEnd + "    "
                    + escapedForLog (ProductNames::presetFolderIn (*home, true) + "/Presets"));
        return;
    }

    LocalOldPayload oldPresets;
    oldPresets.findFiles();

    // Only the product's own preset folders are ever read or written. A folder
    // the user may not look into is handed to the copy, which names it, rather
    // than taken for a missing one.
    const auto found = ! oldPresets.files.isEmpty() || ! oldPresets.leftAlone.isEmpty();
    const auto source = found ? LocalOldPayload::location().getChildFile ("Presets") : juce::File();
    const auto target = LocalNewPayload::location().getChildFile ("Presets");

    PresetTransfer transfer (source, target);
    transfer.run();
    log.insert (transfer.describe());
}
