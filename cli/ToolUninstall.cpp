#include "cli/ToolUninstall.h"

#include "catalogue/PackageReceipt.h"
#include "catalogue/PathCheck.h"
#include "catalogue/PresetHome.h"
#include "cli/AdministratorRunner.h"
#include "cli/EveryUser.h"
#include "cli/PresetOwnerChild.h"
#include "cli/StopSignals.h"
#include "cli/ToolEnd.h"
#include "cli/ToolReport.h"
#include "cli/ToolRun.h"
#include "dialog/run/RunReport.h"
#include "dialog/run/UninstallRun.h"

#include <algorithm>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace
{
using ToolEnd::endBefore;
using ToolEnd::programName;
using ToolEnd::stoppedText;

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

/** Whose presets a user's own run handles: their own, in the home the run looks in. */
ToolReport::Owner thisUser()
{
    const auto* entry = getpwuid (getuid());
    const auto home = homeThatIsNotUtf8().value_or (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString());
    return { entry != nullptr ? std::string (entry->pw_name) : std::to_string (getuid()), home };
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
        const auto presets = owner.has_value() ? PresetOwnerChild::copyAs (*owner, dryRun) : copy();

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
class Uninstall final
{
public:
    Uninstall (const ToolOptions& optionsToUse, ToolOutput& outputToUse, const PresetOwners& ownersToUse)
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

    JUCE_DECLARE_NON_COPYABLE (Uninstall)
};
} // namespace

namespace ToolUninstall
{
int run (const ToolOptions& options, ToolOutput& output, const PresetOwners& owners)
{
    return Uninstall (options, output, owners).run();
}
} // namespace ToolUninstall
