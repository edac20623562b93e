#include "cli/ToolRun.h"

#include "catalogue/FolderPayloads.h"
#include "catalogue/PackageReceipt.h"
#include "catalogue/PathCheck.h"
#include "catalogue/PresetHome.h"
#include "cli/AccountList.h"
#include "cli/AdministratorRunner.h"
#include "cli/ConsoleUser.h"
#include "cli/EveryUser.h"
#include "cli/InstallCheck.h"
#include "cli/PresetOwnerChild.h"
#include "cli/StopSignals.h"
#include "cli/ToolOptions.h"
#include "cli/ToolOutput.h"
#include "cli/ToolReport.h"
#include "cli/UserAccount.h"
#include "dialog/run/RunLock.h"
#include "dialog/run/RunReport.h"
#include "dialog/run/UninstallRun.h"

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

namespace
{
const char* const programName = "lumeno-uninstall";

/** Collects the log as the window shows it, and sends each line on as soon as it is complete. */
class TextLog final : public UninstallRun::Log
{
public:
    explicit TextLog (ToolOutput& outputToUse)
        : output (outputToUse)
    {
    }

    // Whatever went out has gone out: only the text kept for the JSON starts afresh.
    void start() override { text.clear(); }

    void insert (const juce::String& piece) override
    {
        text << piece;
        pending << piece.replace (RunReport::lineEnd, "\n");

        if (const auto end = pending.lastIndexOfChar ('\n'); end >= 0)
        {
            output.log (pending.substring (0, end + 1));
            pending = pending.substring (end + 1);
        }
    }

    /** Sends the last line on, ended by a line feed. */
    void finish()
    {
        if (pending.isNotEmpty())
            output.log (pending + "\n");

        pending.clear();
    }

    /** The log with LF line ends, ending in one. */
    juce::String withLineFeeds() const
    {
        const auto lines = text.replace (RunReport::lineEnd, "\n");
        return lines.endsWith ("\n") || lines.isEmpty() ? lines : lines + "\n";
    }

private:
    ToolOutput& output;
    juce::String text, pending;

    JUCE_DECLARE_NON_COPYABLE (TextLog)
};

/** What the run is at, on standard error, for a person at a terminal only. */
class Progress final
{
public:
    explicit Progress (bool quiet)
        : shown (! quiet && isatty (STDERR_FILENO) == 1)
    {
    }

    void say (const juce::String& what) const
    {
        if (shown)
            std::fprintf (stderr, "%s: %s\n", programName, what.toRawUTF8());
    }

private:
    bool shown;
};

void sayOnStandardError (const juce::String& line) { std::fprintf (stderr, "%s: %s\n", programName, line.toRawUTF8()); }

/** A run that ends before it began: the line on standard error, and with --json the document. */
int endBefore (ToolOutput& output, bool json, const juce::String& line, int status, bool withUsage = false)
{
    sayOnStandardError (line);

    if (withUsage)
        std::fprintf (stderr, "%s\n", ToolOptions::usage);

    if (json)
        output.document (ToolReport::errorDocument (line, status) + "\n");

    return status;
}

/** Whose presets a user's own run handles: their own, in the home the run looks in. */
ToolReport::Owner thisUser()
{
    const auto* entry = getpwuid (getuid());
    const auto home = homeThatIsNotUtf8().value_or (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString());
    return { entry != nullptr ? std::string (entry->pw_name) : std::to_string (getuid()), home };
}

juce::String stoppedText (int signalNumber)
{
    return "stopped by " + StopSignals::nameOf (signalNumber) + " (signal " + juce::String (signalNumber) + ")";
}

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

juce::String describeChoice (PresetChoice choice)
{
    return choice == PresetChoice::copy ? juce::String ("copy to the new location, replacing none already there") : ToolOptions::nameOf (choice);
}

juce::String choicesText (const ToolOptions& options, const juce::String& owner, bool rootKeepsPresets)
{
    juce::String text;
    text << "Old presets (1.0.7 or earlier): " << describeChoice (options.oldPresets) << " (--old-presets " << ToolOptions::nameOf (options.oldPresets) << ")\n"
         << "New presets (1.1.0 and later): " << describeChoice (options.newPresets) << " (--new-presets " << ToolOptions::nameOf (options.newPresets) << ")\n";

    if (owner.isNotEmpty())
        text << "Presets of: " << owner << "\n";
    else if (rootKeepsPresets)
        text << "Presets of: no user named (run as root without --user NAME): every preset is kept\n";

    return text << "\n";
}

// A preset whose name a different one has in the new folder stays where it is, named: that is no failure.
bool presetsFailed (const PresetOutcome& presets) { return presets.failedForAnError(); }

bool hasPresetFailure (const UninstallRun::Outcome& outcome) { return outcome.presets.has_value() && presetsFailed (*outcome.presets); }

/** The copy as its owner (in a dry run only the look for taken names): this program
    started afresh as them, or, when that fails, a copy of nothing. */
PresetOutcome copyAs (const UserAccount& owner, bool onlyLook)
{
    if (auto answer = PresetOwnerChild::runAs (owner, PresetChoice::copy, PresetChoice::leave, onlyLook); answer.has_value() && answer->presets.has_value())
        return std::move (*answer->presets);

    if (onlyLook)
        return {};

    const auto source = homeThatIsNotUtf8() ? escapedForLog (*homeThatIsNotUtf8()) : escapedForLog (LocalOldPayload::location().getChildFile ("Presets").getFullPathName());
    PresetOutcome presets;
    presets.notCopied.add (source);
    return presets;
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

/** Whose presets the run handles. */
struct PresetOwners
{
    std::optional<UserAccount> owner; ///< the user root acts for, when one is named
    std::vector<UserAccount> everyone; ///< with --all-users
    bool rootKeepsPresets = false; ///< root without a user: every preset stays
};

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

// Once a stop signal came, nothing more is started; what runs is waited for or ended (ChildGroup).
bool stopped() { return StopSignals::caught().has_value(); }

/** What the run asks of this machine: the prompt, or as root the shell and the
    presets' owner; the copy of presets as their owner. */
UninstallRun::Platform platformFor (const ToolOptions& options, const std::optional<UserAccount>& presetOwner, const Progress& runProgress, bool& wasCancelled)
{
    UninstallRun::Platform platform;
    platform.isPackageInstalled = isPackageInstalled;
    platform.runPrivileged = [&progress = runProgress, &cancelled = wasCancelled] (const juce::String& commandText)
    {
        if (stopped())
            return;

        progress.say ("waiting for the administrator prompt");
        cancelled = AdministratorRunner::run (commandText) == AdministratorRunner::Result::cancelled;
        progress.say (cancelled ? "the prompt was cancelled; checking" : "checking what is gone");
    };

    if (geteuid() == 0)
    {
        platform.runLists = [&progress = runProgress, &owner = presetOwner] (const juce::String& rootList, const juce::String& ownerList)
        {
            if (stopped())
                return;

            progress.say ("removing");

            if (rootList.isNotEmpty())
                runShell (rootList.toStdString());

            if (ownerList.isNotEmpty() && owner.has_value() && ! stopped())
                owner->runShellAs (ownerList.toStdString());

            progress.say ("checking what is gone");
        };
    }

    platform.asPresetOwner = [&progress = runProgress, &owner = presetOwner, dryRun = options.dryRun] (const std::function<PresetOutcome()>& copy)
    {
        if (const auto signalNumber = StopSignals::caught())
        {
            PresetOutcome notBegun;
            notBegun.nothingCopied = "the run was " + stoppedText (*signalNumber) + " before the copy";
            return notBegun;
        }

        progress.say (dryRun ? "looking for preset names already taken" : "copying presets");
        const auto presets = owner.has_value() ? copyAs (*owner, dryRun) : copy();

        if (dryRun)
            progress.say (juce::String (presets.notCopied.size()) + " preset names already taken by a different preset");
        else
            progress.say ("copied " + juce::String (presets.copied.size()) + " presets, kept " + juce::String (presets.kept.size()) + ", " + juce::String (presets.notCopied.size()) + " not transferred");
        return presets;
    };

    return platform;
}

/** When a stop signal came: the log so far, then the line that names the
    signal; with --json, the document of the stop. */
std::optional<int> stopStatus (TextLog& log, ToolOutput& output, bool json)
{
    const auto signalNumber = StopSignals::caught();

    if (! signalNumber.has_value())
        return std::nullopt;

    log.finish();
    const auto line = stoppedText (*signalNumber) + ": the run did not finish; the log above says what was done";
    output.log ("\n" + line.substring (0, 1).toUpperCase() + line.substring (1) + ".\n");
    return endBefore (output, json, stoppedText (*signalNumber), 128 + *signalNumber);
}

int exitStatusOf (bool cancelled, const UninstallRun::Outcome& outcome, bool anySectionFailed)
{
    return cancelled                                                                            ? ToolRun::promptCancelled
           : (! outcome.scanned || outcome.allSucceeded == false || hasPresetFailure (outcome)) ? ToolRun::failed
           : anySectionFailed                                                                   ? ToolRun::failed
                                                                                                : ToolRun::removed;
}

/** The run with the lock held: the choices, the scan and what follows, the log and the document. */
class ToolUninstall final
{
public:
    ToolUninstall (const ToolOptions& optionsToUse, ToolOutput& outputToUse, const PresetOwners& ownersToUse)
        : options (optionsToUse)
        , output (outputToUse)
        , owners (ownersToUse)
        , progress (options.json || options.quiet)
        , log (output)
    {
    }

    int run()
    {
        juce::String ownerText;

        if (owners.owner.has_value())
        {
            PresetHome::actFor (owners.owner->home);
            ownerText = escapedForLog (owners.owner->name) + " (" + escapedForLog (owners.owner->home) + ")";
            presetsOwner = ToolReport::Owner { owners.owner->name, owners.owner->home };
        }
        else if (geteuid() != 0)
        {
            presetsOwner = thisUser();
        }

        if (options.allUsers)
            ownerText = "each user: " + EveryUser::ownersText (owners.everyone);

        // For every user root removes the product once, keeping every preset; each
        // user's child then carries the choices out in that user's home.
        const auto rootOldPresets = options.allUsers ? PresetChoice::leave : options.oldPresets;
        const auto rootNewPresets = options.allUsers ? PresetChoice::leave : options.newPresets;

        UninstallRun uninstall (payloads, log, platformFor (options, owners.owner, progress, cancelled));

        output.log (choicesText (options, ownerText, owners.rootKeepsPresets));
        progress.say ("scanning");

        return options.dryRun ? dryRun (uninstall.plan (rootOldPresets, rootNewPresets)) : carryOut (uninstall, rootOldPresets, rootNewPresets);
    }

private:
    int dryRun (const UninstallRun::Plan& plan)
    {
        if (const auto status = stopStatus (log, output, options.json))
            return *status;

        const auto status = plan.scanned ? ToolRun::removed : ToolRun::failed;

        if (options.json)
            output.document (ToolReport::json ({ options, payloads, nullptr, &plan, presetsOwner, log.withLineFeeds(), false, status }) + "\n");
        else if (plan.scanned)
            output.log (ToolReport::dryRunText (options, payloads, plan));

        if (options.allUsers && ! options.json)
            output.log ("Each user's presets, " + EveryUser::ownersText (owners.everyone) + ": as above, each in that home by a child that has become that user.\n");

        log.finish();
        return status;
    }

    int carryOut (UninstallRun& uninstall, PresetChoice rootOldPresets, PresetChoice rootNewPresets)
    {
        uninstall.run (rootOldPresets, rootNewPresets);
        log.finish();

        if (const auto status = stopStatus (log, output, options.json))
            return *status;

        const auto& outcome = uninstall.getOutcome();
        std::vector<EveryUser::Section> sections;

        if (options.allUsers && ! stopped() && (options.oldPresets != PresetChoice::leave || options.newPresets != PresetChoice::leave))
            sections = EveryUser::carryOut (owners.everyone, options.oldPresets, options.newPresets, [this] (const juce::String& name)
                                            { progress.say ("the presets of " + name); });

        const auto sectionFailed = [] (const EveryUser::Section& section)
        { return EveryUser::failed (section, presetsFailed); };

        const auto status = exitStatusOf (cancelled, outcome, std::any_of (sections.begin(), sections.end(), sectionFailed));

        if (! sections.empty())
            output.log (EveryUser::logText (sections));

        if (options.json)
        {
            const auto document = ToolReport::json ({ options, payloads, &outcome, nullptr, presetsOwner, log.withLineFeeds(), cancelled, status });
            output.document (options.allUsers ? juce::String (EveryUser::withSections (document, sections, [&] (const EveryUser::Section& section)
                                                                                       { return sectionFailed (section) ? ToolRun::failed : ToolRun::removed; }))
                                                    + "\n"
                                              : document + "\n");
        }

        return status;
    }

    const ToolOptions& options;
    ToolOutput& output;
    const PresetOwners& owners;
    const Progress progress;
    std::optional<ToolReport::Owner> presetsOwner;
    bool cancelled = false;
    juce::OwnedArray<Payload> payloads;
    TextLog log;

    JUCE_DECLARE_NON_COPYABLE (ToolUninstall)
};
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

    return finishedWith (output, ToolUninstall (options, output, owners).run());
}
