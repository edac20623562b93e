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
#include "cli/ToolOptions.h"
#include "cli/ToolReport.h"
#include "cli/UserAccount.h"
#include "dialog/run/RunLock.h"
#include "dialog/run/RunReport.h"
#include "dialog/run/UninstallRun.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace
{
const char* const programName = "lumeno-uninstall";

/** Collects the log as the window shows it. */
class TextLog final : public UninstallRun::Log
{
public:
    TextLog() = default;

    void clear() override { text.clear(); }
    void useBodyFont() override {}
    void insert (const juce::String& piece) override { text << piece; }

    /** The log with LF line ends, ending in one. */
    juce::String withLineFeeds() const
    {
        const auto lines = text.replace (RunReport::lineEnd, "\n");
        return lines.endsWith ("\n") || lines.isEmpty() ? lines : lines + "\n";
    }

private:
    juce::String text;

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

int complain (const juce::String& line, bool withUsage)
{
    std::fprintf (stderr, "%s: %s\n", programName, line.toRawUTF8());

    if (withUsage)
        std::fprintf (stderr, "%s\n", ToolOptions::usage);

    return ToolRun::refused;
}

void print (const juce::String& text) { std::fputs (text.toRawUTF8(), stdout); }

juce::String describeChoice (PresetChoice choice)
{
    return choice == PresetChoice::copy ? juce::String ("copy to the new location, replacing none already there") : ToolOptions::nameOf (choice);
}

juce::String choicesText (const ToolOptions& options, const juce::String& owner)
{
    juce::String text;
    text << "Old presets (1.0.7 or earlier): " << describeChoice (options.oldPresets) << " (--old-presets " << ToolOptions::nameOf (options.oldPresets) << ")\n"
         << "New presets (1.1.0 and later): " << describeChoice (options.newPresets) << " (--new-presets " << ToolOptions::nameOf (options.newPresets) << ")\n";

    if (owner.isNotEmpty())
        text << "Presets of: " << owner << "\n";

    return text << "\n";
}

bool presetsFailed (const PresetOutcome& presets) { return ! presets.notTransferred.isEmpty() || presets.nothingTransferred.isNotEmpty(); }

bool hasPresetFailure (const UninstallRun::Outcome& outcome) { return outcome.presets.has_value() && presetsFailed (*outcome.presets); }

/** The copy as its owner: this program started afresh as them, or, when that fails, a copy of nothing. */
PresetOutcome copyAs (const UserAccount& owner)
{
    if (auto answer = PresetOwnerChild::runAs (owner, PresetChoice::copy, PresetChoice::leave); answer.has_value() && answer->presets.has_value())
        return std::move (*answer->presets);

    const auto source = homeThatIsNotUtf8() ? escapedForLog (*homeThatIsNotUtf8()) : LocalOldPayload::location().getChildFile ("Presets").getFullPathName();
    PresetOutcome presets;
    presets.notTransferred.add (source);
    return presets;
}
} // namespace

int ToolRun::run (const juce::StringArray& arguments)
{
    const auto parsed = ToolOptions::parse (arguments);

    if (parsed.error.isNotEmpty())
        return complain (parsed.error, true);

    auto options = parsed.options;

    if (options.asPresetOwner)
        return PresetOwnerChild::serve (options.oldPresets, options.newPresets);

    if (options.help)
    {
        print (ToolOptions::helpText());
        return removed;
    }

    if (options.version)
    {
        print (juce::String (programName) + " " + LUMENO_UNINSTALL_VERSION + "\n");
        return removed;
    }

    if (options.check)
        return InstallCheck::run (options.json);

    const bool asRoot = geteuid() == 0;
    std::optional<UserAccount> owner;
    std::vector<UserAccount> everyone;
    bool presetChoiceRefused = false;

    if (options.allUsers || options.user == juce::String (ToolOptions::consoleUser))
    {
        if (! asRoot)
            return complain (juce::String (options.allUsers ? "--all-users" : "--user console") + " is for root: run as a user, the presets are your own", true);

        const auto atConsole = ConsoleUser::find();

        if (options.allUsers)
        {
            everyone = AccountList::everyUser (atConsole);
        }
        else if (atConsole.has_value())
        {
            owner = atConsole;
        }
        else
        {
            std::fprintf (stderr, "%s: nobody is at the console (no user, or root, loginwindow or _mbsetupuser): the presets are kept.\n", programName);
            options.oldPresets = PresetChoice::leave;
            options.newPresets = PresetChoice::leave;
        }
    }
    else if (options.user.has_value())
    {
        if (! asRoot)
            return complain ("--user is for root: run as a user, the presets are your own", true);

        owner = UserAccount::named (options.user->toStdString());

        if (! owner.has_value())
            return complain ("--user: there is no user named '" + *options.user + "' with a home folder", true);
    }
    else if (asRoot && (options.oldPresets != PresetChoice::leave || options.newPresets != PresetChoice::leave))
    {
        // Root cannot tell whose presets they are: they stay as they are, the
        // rest of the removal runs, and the exit status says the choice was refused.
        complain ("run as root, presets belong to a user: name whose with --user NAME. The presets are kept; the rest runs.", false);
        options.oldPresets = PresetChoice::leave;
        options.newPresets = PresetChoice::leave;
        presetChoiceRefused = true;
    }

    RunLock lock;

    switch (lock.take())
    {
        case RunLock::State::taken:
            break;
        case RunLock::State::heldElsewhere:
            return complain ("another uninstall of lumeno is running (the Uninstaller window is open, or another lumeno-uninstall runs). Nothing was done.", false);
        case RunLock::State::unusable:
            return complain (juce::String ("cannot take the lock ") + RunLock::path + ": it is not a plain file that can be read. Nothing was done.", false);
    }

    juce::String ownerText;

    if (owner.has_value())
    {
        PresetHome::actFor (owner->home);
        ownerText = juce::String (owner->name) + " (" + escapedForLog (owner->home) + ")";
    }

    // For every user root removes the product once, keeping every preset; each
    // user's child then carries the choices out in that user's home.
    const auto rootOldPresets = options.allUsers ? PresetChoice::leave : options.oldPresets;
    const auto rootNewPresets = options.allUsers ? PresetChoice::leave : options.newPresets;

    if (options.allUsers)
        ownerText = "each user: " + EveryUser::ownersText (everyone);

    const Progress progress (options.json);
    bool cancelled = false;

    UninstallRun::Platform platform;
    platform.isPackageInstalled = isPackageInstalled;
    platform.runPrivileged = [&] (const juce::String& commandText)
    {
        progress.say ("waiting for the administrator prompt");
        cancelled = AdministratorRunner::run (commandText) == AdministratorRunner::Result::cancelled;
        progress.say (cancelled ? "the prompt was cancelled; checking" : "checking what is gone");
    };

    if (asRoot)
    {
        platform.runLists = [&] (const juce::String& rootList, const juce::String& ownerList)
        {
            progress.say ("removing");

            if (rootList.isNotEmpty())
                runShell (rootList.toStdString());

            if (ownerList.isNotEmpty() && owner.has_value())
                owner->runShellAs (ownerList.toStdString());

            progress.say ("checking what is gone");
        };
    }

    platform.asPresetOwner = [&] (const std::function<PresetOutcome()>& copy)
    {
        progress.say ("copying presets");
        const auto presets = owner.has_value() ? copyAs (*owner) : copy();
        progress.say ("copied " + juce::String (presets.copied.size()) + " presets, kept " + juce::String (presets.kept.size()) + ", " + juce::String (presets.notTransferred.size()) + " not transferred");
        return presets;
    };

    juce::OwnedArray<Payload> payloads;
    TextLog log;
    UninstallRun run (payloads, log, platform);

    if (! options.json)
        print (choicesText (options, ownerText));

    progress.say ("scanning");

    if (options.dryRun)
    {
        const auto plan = run.plan (rootOldPresets, rootNewPresets);
        const auto status = presetChoiceRefused ? refused : plan.scanned ? removed
                                                                         : failed;

        if (options.json)
            print (ToolReport::json ({ options, payloads, nullptr, &plan, ownerText, log.withLineFeeds(), false, status }) + "\n");
        else
            print (plan.scanned ? ToolReport::dryRunText (options, payloads, plan) : log.withLineFeeds());

        if (options.allUsers && ! options.json)
            print ("Each user's presets, " + EveryUser::ownersText (everyone) + ": as above, each in that home by a child that has become that user.\n");

        return status;
    }

    run.run (rootOldPresets, rootNewPresets);
    const auto& outcome = run.getOutcome();

    std::vector<EveryUser::Section> sections;

    if (options.allUsers && (options.oldPresets != PresetChoice::leave || options.newPresets != PresetChoice::leave))
        sections = EveryUser::carryOut (everyone, options.oldPresets, options.newPresets, [&] (const juce::String& name)
                                        { progress.say ("the presets of " + name); });

    const auto sectionFailed = [] (const EveryUser::Section& section)
    { return EveryUser::failed (section, presetsFailed); };

    const auto status = presetChoiceRefused                                                                  ? refused
                        : cancelled                                                                          ? promptCancelled
                        : (! outcome.scanned || outcome.allSucceeded == false || hasPresetFailure (outcome)) ? failed
                        : std::any_of (sections.begin(), sections.end(), sectionFailed)                      ? failed
                                                                                                             : removed;

    if (options.json)
    {
        const auto document = ToolReport::json ({ options, payloads, &outcome, nullptr, ownerText, log.withLineFeeds(), cancelled, status });
        print (options.allUsers ? juce::String (EveryUser::withSections (document, sections, [&] (const EveryUser::Section& section)
                                                                         { return sectionFailed (section) ? failed : removed; }))
                                      + "\n"
                                : document + "\n");
    }
    else
    {
        print (log.withLineFeeds() + EveryUser::logText (sections));
    }

    return status;
}
