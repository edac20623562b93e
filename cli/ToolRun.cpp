#include "cli/ToolRun.h"

#include "catalogue/FolderPayloads.h"
#include "catalogue/PackageReceipt.h"
#include "catalogue/PathCheck.h"
#include "catalogue/PresetHome.h"
#include "cli/AdministratorRunner.h"
#include "cli/ToolOptions.h"
#include "cli/ToolReport.h"
#include "cli/UserAccount.h"
#include "dialog/run/RunLock.h"
#include "dialog/run/RunReport.h"
#include "dialog/run/UninstallRun.h"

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

bool hasPresetFailure (const UninstallRun::Outcome& outcome)
{
    return outcome.presets.has_value() && (! outcome.presets->notTransferred.isEmpty() || outcome.presets->nothingTransferred.isNotEmpty());
}

juce::var presetOutcomeToVar (const PresetOutcome& presets)
{
    auto* object = new juce::DynamicObject();

    const auto list = [] (const juce::StringArray& texts)
    {
        juce::Array<juce::var> items;

        for (const auto& text : texts)
            items.add (text);

        return items;
    };

    object->setProperty ("copied", list (presets.copied));
    object->setProperty ("kept", list (presets.kept));
    object->setProperty ("notTransferred", list (presets.notTransferred));
    object->setProperty ("reasons", list (presets.reasons));
    object->setProperty ("nothingTransferred", presets.nothingTransferred);
    return juce::var (object);
}

PresetOutcome presetOutcomeFromVar (const juce::var& value)
{
    PresetOutcome presets;
    presets.nothingTransferred = value["nothingTransferred"].toString();

    for (auto [name, list] : { std::pair<const char*, juce::StringArray*> { "copied", &presets.copied }, { "kept", &presets.kept }, { "notTransferred", &presets.notTransferred }, { "reasons", &presets.reasons } })
        if (const auto* items = value[name].getArray())
            for (const auto& item : *items)
                list->add (item.toString());

    return presets;
}

/** The copy as its owner: a child that dropped to them, or, when that fails, a copy of nothing. */
PresetOutcome copyAs (const UserAccount& owner, const std::function<PresetOutcome()>& copy)
{
    const auto answer = owner.runAs ([&]
                                     { return juce::JSON::toString (presetOutcomeToVar (copy()), true).toStdString(); });

    if (answer.has_value())
        return presetOutcomeFromVar (juce::JSON::parse (juce::String::fromUTF8 (answer->data(), static_cast<int> (answer->size()))));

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

    const bool asRoot = geteuid() == 0;
    std::optional<UserAccount> owner;
    bool presetChoiceRefused = false;

    if (options.user.has_value())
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
        const auto presets = owner.has_value() ? copyAs (*owner, copy) : copy();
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
        const auto plan = run.plan (options.oldPresets, options.newPresets);
        const auto status = presetChoiceRefused ? refused : plan.scanned ? removed
                                                                         : failed;

        if (options.json)
            print (ToolReport::json ({ options, payloads, nullptr, &plan, ownerText, log.withLineFeeds(), false, status }) + "\n");
        else
            print (plan.scanned ? ToolReport::dryRunText (options, payloads, plan) : log.withLineFeeds());

        return status;
    }

    run.run (options.oldPresets, options.newPresets);
    const auto& outcome = run.getOutcome();

    const auto status = presetChoiceRefused                                                                  ? refused
                        : cancelled                                                                          ? promptCancelled
                        : (! outcome.scanned || outcome.allSucceeded == false || hasPresetFailure (outcome)) ? failed
                                                                                                             : removed;

    if (options.json)
        print (ToolReport::json ({ options, payloads, &outcome, nullptr, ownerText, log.withLineFeeds(), cancelled, status }) + "\n");
    else
        print (log.withLineFeeds());

    return status;
}
