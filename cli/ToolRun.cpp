#include "cli/ToolRun.h"

#include "catalogue/PathCheck.h"
#include "cli/AccountList.h"
#include "cli/ConsoleUser.h"
#include "cli/InstallCheck.h"
#include "cli/PresetOwnerChild.h"
#include "cli/StopSignals.h"
#include "cli/ToolEnd.h"
#include "cli/ToolOptions.h"
#include "cli/ToolOutput.h"
#include "cli/ToolUninstall.h"
#include "dialog/run/RunLock.h"

#include <poll.h>
#include <unistd.h>

namespace
{
using ToolEnd::endBefore;
using ToolEnd::programName;
using ToolEnd::sayOnStandardError;
using ToolEnd::stoppedText;

/** Waits for the lock as long as --wait says; a stop signal ends the wait. */
RunLock::State takeLock (RunLock& lock, std::optional<int> waitSeconds)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * waitSeconds.value_or (0);

    for (;;)
    {
        const auto state = lock.take();

        if (state != RunLock::State::heldElsewhere || StopSignals::caught().has_value() || juce::Time::getMillisecondCounterHiRes() >= deadline)
            return state;

        pollfd wake { StopSignals::wakeDescriptor(), POLLIN, 0 };
        poll (&wake, 1, 100);
        StopSignals::drain();
    }
}

/** Ends the run with its status; a failed write turns a success into a failure. */
int finishedWith (ToolOutput& output, int status)
{
    if (const auto error = output.writeError())
    {
        sayOnStandardError (*error);
        return status == ToolRun::removed ? ToolRun::failed : status;
    }

    return status;
}

/** The answers that need no run: --help, --version and --check. */
std::optional<int> answerWithoutRun (const ToolOptions& options, ToolOutput& output)
{
    if (options.help)
    {
        output.document (ToolOptions::helpText());
        return ToolRun::removed;
    }

    if (options.version)
    {
        output.document (juce::String (programName) + " " + LUMENO_UNINSTALL_VERSION + "\n");
        return ToolRun::removed;
    }

    if (options.check)
        return InstallCheck::run (options.json);

    return std::nullopt;
}

/** Decides whose presets the run handles, and may turn both choices into
    leave; the status of the refusal when the options cannot be carried out. */
std::optional<int> findOwners (ToolOptions& options, ToolOutput& output, PresetOwners& owners)
{
    const bool asRoot = geteuid() == 0;

    if (options.allUsers || options.user == juce::String (ToolOptions::consoleUser))
    {
        if (! asRoot)
            return endBefore (output, options.json, juce::String (options.allUsers ? "--all-users" : "--user console") + " is for root: run as a user, the presets are your own", ToolRun::refused, true);

        const auto atConsole = ConsoleUser::find();

        if (options.allUsers)
        {
            owners.everyone = AccountList::everyUser (atConsole);
        }
        else if (atConsole.has_value())
        {
            owners.owner = atConsole;
        }
        else
        {
            sayOnStandardError ("nobody is at the console (no user, or root, loginwindow or _mbsetupuser): the presets are kept.");
            options.oldPresets = PresetChoice::leave;
            options.newPresets = PresetChoice::leave;
        }
    }
    else if (options.user.has_value())
    {
        if (! asRoot)
            return endBefore (output, options.json, "--user is for root: run as a user, the presets are your own", ToolRun::refused, true);

        owners.owner = UserAccount::named (options.user->toStdString());

        if (! owners.owner.has_value())
            return endBefore (output, options.json, "--user: there is no user named '" + escapedForLog (*options.user) + "' with a home folder", ToolRun::refused, true);
    }
    else if (asRoot)
    {
        // Root cannot tell whose presets they are: asked for no choice, it keeps
        // them; asked to copy or delete them, it does nothing at all.
        if ((options.oldPresetsGiven && options.oldPresets != PresetChoice::leave) || (options.newPresetsGiven && options.newPresets != PresetChoice::leave))
            return endBefore (output, options.json, "run as root, presets belong to a user: name whose with --user NAME to copy or delete them. Nothing was done.", ToolRun::refused, true);

        options.oldPresets = PresetChoice::leave;
        options.newPresets = PresetChoice::leave;
        owners.rootKeepsPresets = true;
    }

    return std::nullopt;
}

/** Opens the --log file; the status of the refusal when it cannot be appended to. */
std::optional<int> openLogFile (const ToolOptions& options, ToolOutput& output, const juce::StringArray& arguments)
{
    if (options.logFile.has_value())
        if (const auto why = output.openLogFile (*options.logFile, ToolOutput::logHeader (LUMENO_UNINSTALL_VERSION, arguments)); why.isNotEmpty())
            return endBefore (output, options.json, "--log: cannot append to " + escapedForLog (options.logFile->toStdString()) + ": " + why + ". Nothing was done.", ToolRun::refused);

    return std::nullopt;
}

/** Takes the lock, waiting as --wait says; the status when the run cannot have it. */
std::optional<int> lockOrEnd (RunLock& lock, const ToolOptions& options, ToolOutput& output)
{
    switch (takeLock (lock, options.waitSeconds))
    {
        case RunLock::State::taken:
            break;
        case RunLock::State::heldElsewhere:
            if (const auto signalNumber = StopSignals::caught())
                return endBefore (output, options.json, stoppedText (*signalNumber) + " while waiting for the lock. Nothing was done.", 128 + *signalNumber);

            return endBefore (output, options.json, "another uninstall of lumeno is running (lumeno-uninstall, or the Uninstaller window's run). Nothing was done; try again later.", ToolRun::busy);
        case RunLock::State::unusable:
            return endBefore (output, options.json, juce::String ("cannot take the lock ") + RunLock::path + ": " + lock.problem() + ". Nothing was done.", ToolRun::busy);
    }

    return std::nullopt;
}
} // namespace

int ToolRun::run (const juce::StringArray& arguments)
{
    StopSignals::install();

    const auto parsed = ToolOptions::parse (arguments);
    auto options = parsed.options;
    ToolOutput output (! options.json && ! options.quiet);

    if (parsed.error.isNotEmpty())
        return finishedWith (output, endBefore (output, arguments.contains ("--json"), escapedForLog (parsed.error), refused, true)); // it may hold an argument

    if (options.asPresetOwner)
        return PresetOwnerChild::serve (options.oldPresets, options.newPresets, options.dryRun);

    if (const auto answered = answerWithoutRun (options, output))
        return finishedWith (output, *answered);

    PresetOwners owners;

    if (const auto refusal = findOwners (options, output, owners))
        return finishedWith (output, *refusal);

    if (const auto refusal = openLogFile (options, output, arguments))
        return finishedWith (output, *refusal);

    RunLock lock;

    if (const auto notTaken = lockOrEnd (lock, options, output))
        return finishedWith (output, *notTaken);

    return finishedWith (output, ToolUninstall::run (options, output, owners));
}
