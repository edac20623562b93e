#include "cli/ToolReport.h"

#include "catalogue/FolderPayloads.h"
#include "catalogue/PathCheck.h"
#include "catalogue/ProductNames.h"
#include "cli/JsonNames.h"
#include "dialog/run/RunReport.h"

namespace
{
using JsonNames::Json;
using JsonNames::nameOf;
using JsonNames::nameOfShown;

const char* const programName = "lumeno-uninstall";

Json namesOfShown (const juce::StringArray& shownNames)
{
    auto list = Json::array();

    for (const auto& name : shownNames)
        list.push_back (nameOfShown (name));

    return list;
}

Json textsOf (const juce::StringArray& texts)
{
    auto list = Json::array();

    for (const auto& text : texts)
        list.push_back (text.toStdString());

    return list;
}

std::string layoutOf (const Payload& payload) { return payload.isOld() ? "pre-1.1.0" : "current"; }

std::string outcomeOf (const Payload& payload, const UninstallRun::Outcome* outcome)
{
    if (! payload.isPresent())
        return "absent";

    if (outcome == nullptr)
        return "found";

    if (! outcome->allSucceeded.has_value())
        return "not removed";

    const auto* check = outcome->checkOf (payload);
    return check != nullptr && check->failed() ? "failed" : "uninstalled";
}

Json whatIsLeft (const Payload& payload, const UninstallRun::Outcome& outcome)
{
    auto paths = Json::array(), receipts = Json::array();

    // Without a check nothing was removed: all it found is still there.
    if (const auto* check = outcome.checkOf (payload))
    {
        for (const auto& path : check->pathsLeft)
            paths.push_back (nameOf (path));

        for (const auto& receipt : check->receiptsLeft)
            receipts.push_back (receipt.identifier.toStdString());
    }
    else
    {
        for (const auto& file : payload.files)
            paths.push_back (nameOf (file.getFullPathName()));

        receipts = textsOf (payload.packages);
    }

    for (const auto& untouched : payload.leftAlone)
        paths.push_back (nameOfShown (untouched.path));

    return Json { { "paths", std::move (paths) }, { "receipts", std::move (receipts) } };
}

/** Where the old presets are copied from and to, as the system's bytes. */
std::pair<std::string, std::string> copyFolders()
{
    if (const auto home = homeThatIsNotUtf8())
        return { ProductNames::presetFolderIn (*home, true) + "/Presets", ProductNames::presetFolderIn (*home, false) + "/Presets" };

    return { LocalOldPayload::location().getChildFile ("Presets").getFullPathName().toStdString(),
             LocalNewPayload::location().getChildFile ("Presets").getFullPathName().toStdString() };
}

Json notTransferredOf (const PresetOutcome& copy)
{
    auto list = Json::array();

    for (int i = 0; i < copy.notCopied.size(); ++i)
    {
        const auto reason = copy.reasonAt (i);
        list.push_back (Json { { "path", nameOfShown (copy.notCopied[i]) },
                               { "reason", reason.isEmpty() ? std::string ("could not be copied") : reason.toStdString() } });
    }

    if (copy.nothingCopied.isNotEmpty())
        list.push_back (Json { { "path", "" }, { "reason", copy.nothingCopied.toStdString() } });

    return list;
}

Json presetsOf (const ToolReport::Facts& facts)
{
    Json presets { { "oldPresets", ToolOptions::nameOf (facts.options.oldPresets).toStdString() },
                   { "newPresets", ToolOptions::nameOf (facts.options.newPresets).toStdString() } };

    presets["owner"] = facts.owner.has_value() ? Json { { "user", nameOf (facts.owner->user) }, { "home", nameOf (facts.owner->home) } } : Json();

    if (facts.options.oldPresets == PresetChoice::copy)
    {
        const auto [from, to] = copyFolders();
        presets["copy"] = Json { { "from", nameOf (from) }, { "to", nameOf (to) } };
    }

    if (facts.plan != nullptr && facts.plan->presets.has_value())
    {
        auto taken = Json::array();

        for (const auto& path : facts.plan->presets->notCopied)
            taken.push_back (nameOfShown (path));

        presets["taken"] = std::move (taken);
    }

    if (facts.outcome != nullptr && facts.outcome->presets.has_value())
    {
        const auto& copy = *facts.outcome->presets;
        presets["transferred"] = namesOfShown (copy.copied);
        presets["kept"] = namesOfShown (copy.kept);
        presets["notTransferred"] = notTransferredOf (copy);
    }

    return presets;
}

std::string dumped (const Json& document)
{
    // Every name that is not UTF-8 goes in as its escaped text; replacing is
    // only there so that a text that slipped through cannot end the tool.
    return document.dump (2, ' ', false, Json::error_handler_t::replace);
}

Json heading()
{
    return Json { { "schemaVersion", ToolReport::schemaVersion }, { "toolVersion", LUMENO_UNINSTALL_VERSION }, { "program", programName } };
}

/** The text shown for a command list: escaped as every name, and said so when that changed it. */
juce::String shownList (const juce::String& list)
{
    const auto shown = escapedForLog (list.trimEnd());
    juce::String text = "  " + shown + "\n";

    if (shown != list.trimEnd())
        text << "  (shown escaped: \\\\ is a backslash; \\n, \\r, \\t and \\xNN a control character or a byte"
                " that is not UTF-8. --json gives the list exactly.)\n";

    return text;
}

juce::String takenText (const PresetOutcome& look)
{
    const auto& taken = look.notCopied;

    if (taken.isEmpty())
        return {};

    juce::String text = "  Names a different preset already takes in the new location (these stay in the old location):\n";

    for (int i = 0; i < juce::jmin (taken.size(), RunReport::presetsNamedAtMost); ++i)
        text << "    " << taken[i] << "\n";

    if (const auto more = taken.size() - RunReport::presetsNamedAtMost; more > 0)
        text << "    ... and " << more << " more preset" << (more == 1 ? "" : "s") << "\n";

    return text;
}
} // namespace

namespace ToolReport
{
juce::String json (const Facts& facts)
{
    auto document = heading();
    document["dryRun"] = facts.options.dryRun;
    document["scanned"] = facts.outcome != nullptr ? facts.outcome->scanned : (facts.plan != nullptr && facts.plan->scanned);

    auto components = Json::array(), leftAlone = Json::array();

    for (const auto* payload : facts.payloads)
    {
        Json component { { "id", payload->getId() },
                         { "name", payload->getName().toStdString() },
                         { "layout", layoutOf (*payload) },
                         { "present", payload->isPresent() } };
        auto paths = Json::array();

        for (const auto& file : payload->files)
            paths.push_back (nameOf (file.getFullPathName()));

        component["paths"] = std::move (paths);
        component["receipts"] = textsOf (payload->packages);
        component["outcome"] = outcomeOf (*payload, facts.outcome);

        if (facts.outcome != nullptr)
            component["left"] = whatIsLeft (*payload, *facts.outcome);

        components.push_back (std::move (component));

        for (const auto& untouched : payload->leftAlone)
            leftAlone.push_back (Json { { "component", payload->getId() },
                                        { "path", nameOfShown (untouched.path) },
                                        { "leadsTo", nameOfShown (untouched.leadsTo) },
                                        { "reason", RunReport::leftAloneText (untouched).replace (RunReport::lineEnd, "\n").toStdString() } });
    }

    document["components"] = std::move (components);
    document["leftAlone"] = std::move (leftAlone);

    if (facts.plan != nullptr)
    {
        document["rootList"] = facts.plan->rootList.toStdString();
        document["ownerList"] = facts.plan->ownerList.toStdString();
    }
    else if (facts.outcome != nullptr)
    {
        document["rootList"] = facts.outcome->rootList.toStdString();
        document["ownerList"] = facts.outcome->ownerList.toStdString();
    }

    document["presets"] = presetsOf (facts);

    Json summary;

    if (facts.outcome != nullptr)
    {
        const auto& outcome = *facts.outcome;
        summary["result"] = ! outcome.scanned                    ? "scan failed"
                            : ! outcome.allSucceeded.has_value() ? "nothing found"
                            : *outcome.allSucceeded              ? "all uninstalled"
                                                                 : "errors";
        summary["promptCancelled"] = facts.promptCancelled;
    }
    else
    {
        summary["result"] = "dry run";
    }

    summary["exitStatus"] = facts.exitStatus;
    document["summary"] = std::move (summary);
    document["log"] = facts.log.toStdString();

    return juce::String::fromUTF8 (dumped (document).c_str());
}

juce::String errorDocument (const juce::String& error, int exitStatus)
{
    auto document = heading();
    document["error"] = error.toStdString();
    document["exitStatus"] = exitStatus;
    return juce::String::fromUTF8 (document.dump (-1, ' ', false, Json::error_handler_t::replace).c_str());
}

juce::String dryRunText (const ToolOptions& options, const juce::OwnedArray<Payload>& payloads, const UninstallRun::Plan& plan)
{
    juce::String text;
    text << "Found:\n";
    bool any = false;

    for (const auto* payload : payloads)
    {
        if (! payload->isPresent())
            continue;

        any = true;
        text << "  " << payload->getName() << "\n";

        for (const auto& file : payload->files)
            text << "    path: " << escapedForLog (file.getFullPathName()) << "\n";

        for (const auto& identifier : payload->packages)
            text << "    receipt: " << identifier << "\n";

        for (const auto& untouched : payload->leftAlone)
            text << "    " << RunReport::leftAloneText (untouched).replace (RunReport::lineEnd, "\n    ") << "\n";
    }

    if (! any)
        text << "  nothing\n";

    text << "\nRoot would run:\n"
         << (plan.rootList.isEmpty() ? juce::String ("  nothing\n") : shownList (plan.rootList));

    if (plan.ownerList.isNotEmpty())
        text << "\nThe presets' owner would run:\n"
             << shownList (plan.ownerList);

    const auto [from, to] = copyFolders();
    const auto copyText = "copied, none already there replaced: "
                          + (homeThatIsNotUtf8() ? juce::String ("(a home folder whose path is not UTF-8: nothing is copied)") : escapedForLog (from) + " -> " + escapedForLog (to));
    text << "\nPresets:\n";
    text << "  old (1.0.7 or earlier): "
         << (options.oldPresets == PresetChoice::copy     ? copyText
             : options.oldPresets == PresetChoice::remove ? juce::String ("deleted with the rest")
                                                          : juce::String ("kept"))
         << "\n";

    if (plan.presets.has_value())
        text << takenText (*plan.presets);

    text << "  new (1.1.0 and later): " << (options.newPresets == PresetChoice::remove ? "deleted with the rest" : "kept") << "\n";
    text << "\nNothing was changed (dry run).\n";
    return text;
}
} // namespace ToolReport
