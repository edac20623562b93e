#include "cli/PresetOwnerChild.h"

#include "catalogue/FolderPayloads.h"
#include "catalogue/PackageReceipt.h"
#include "catalogue/PathCheck.h"
#include "catalogue/PresetHome.h"
#include "cli/ToolOptions.h"
#include "dialog/run/UninstallRun.h"

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::string ownHome()
{
    if (const auto* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
        return home;

    const auto* entry = getpwuid (getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}
} // namespace

namespace PresetOwnerChild
{
const char* const option = "--as-preset-owner";

std::optional<PresetOwnerAnswer> runAs (const UserAccount& account, PresetChoice oldPresets, PresetChoice newPresets, bool onlyLook)
{
    std::vector<std::string> arguments { option, "--old-presets", ToolOptions::nameOf (oldPresets).toStdString(), "--new-presets", ToolOptions::nameOf (newPresets).toStdString() };

    if (onlyLook)
        arguments.push_back ("--dry-run");

    const auto answer = account.runThisProgramAs (arguments);

    if (answer.status == -1)
    {
        std::fprintf (stderr,
                      "lumeno-uninstall: cannot start the child that acts as %s: %s\n",
                      escapedForLog (account.name).toRawUTF8(),
                      thisProgramFile().has_value() ? "fork or pipe failed" : "this program's file, or a folder it lies in, may be changed by others than root");
        return std::nullopt;
    }

    if (! WIFEXITED (answer.status) || WEXITSTATUS (answer.status) != 0)
        return std::nullopt;

    return PresetOwnerAnswer::fromJson (answer.output);
}

PresetOutcome copyAs (const UserAccount& account, bool onlyLook)
{
    if (auto answer = runAs (account, PresetChoice::copy, PresetChoice::leave, onlyLook); answer.has_value() && answer->presets.has_value())
        return std::move (*answer->presets);

    if (onlyLook)
        return {};

    const auto source = homeThatIsNotUtf8() ? escapedForLog (*homeThatIsNotUtf8()) : escapedForLog (LocalOldPayload::location().getChildFile ("Presets").getFullPathName());
    PresetOutcome presets;
    presets.notCopied.add (source);
    return presets;
}

int serve (PresetChoice oldPresets, PresetChoice newPresets, bool onlyLook)
{
    if (geteuid() == 0)
    {
        std::fprintf (stderr, "lumeno-uninstall: %s is for the child that acts as a user, never for root\n", option);
        return 2;
    }

    PresetHome::actFor (ownHome());

    UninstallRun::Platform platform;
    platform.isPackageInstalled = isPackageInstalled;
    platform.runPrivileged = [] (const juce::String&) {};
    platform.presetFoldersOnly = true;

    // Only this user's preset folders are in the run: their removal is the owner's list, run as we are.
    platform.runLists = [] (const juce::String&, const juce::String& ownerList)
    {
        if (ownerList.isNotEmpty())
            runShell (ownerList.toStdString());
    };

    juce::OwnedArray<Payload> payloads;
    UninstallRun::KeptLog log;
    UninstallRun run (payloads, log, platform);
    PresetOwnerAnswer answer;

    const auto send = [&]
    {
        const auto text = answer.toJson();
        return std::fwrite (text.data(), 1, text.size(), stdout) == text.size() && std::fflush (stdout) == 0 ? 0 : 1;
    };

    if (onlyLook)
    {
        const auto plan = run.plan (oldPresets, newPresets);
        answer.scanned = plan.scanned;
        answer.log = log.text;
        answer.presets = plan.presets;
        return send();
    }

    run.run (oldPresets, newPresets);

    const auto& outcome = run.getOutcome();
    answer.scanned = outcome.scanned;
    answer.allSucceeded = outcome.allSucceeded;
    answer.log = log.text;
    answer.presets = outcome.presets;

    for (const auto& check : outcome.checks)
    {
        // As the log names them, as what was left alone comes already.
        PresetOwnerAnswer::Component component { check.name, {} };

        for (const auto& path : check.pathsLeft)
            component.pathsLeft.add (escapedForLog (path));

        for (const auto& untouched : check.leftAlone)
            component.pathsLeft.add (untouched.path);

        answer.components.push_back (component);
    }

    return send();
}
} // namespace PresetOwnerChild
