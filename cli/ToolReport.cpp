#include "cli/ToolReport.h"

#include "catalogue/FolderPayloads.h"
#include "catalogue/PathCheck.h"
#include "dialog/run/RunReport.h"

namespace
{
juce::var listOf (const juce::StringArray& texts)
{
    juce::Array<juce::var> list;

    for (const auto& text : texts)
        list.add (text);

    return list;
}

juce::StringArray pathsOf (const juce::Array<juce::File>& files)
{
    juce::StringArray paths;

    for (const auto& file : files)
        paths.add (file.getFullPathName());

    return paths;
}

bool isPresent (const Payload& payload)
{
    return ! payload.files.isEmpty() || ! payload.packages.isEmpty() || ! payload.leftAlone.isEmpty();
}

juce::String layoutOf (const Payload& payload) { return payload.isOld() ? "pre-1.1.0" : "current"; }

juce::var leftAloneOf (const Payload& payload)
{
    juce::Array<juce::var> list;

    for (const auto& untouched : payload.leftAlone)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("component", payload.getName());
        entry->setProperty ("path", untouched.path);
        entry->setProperty ("leadsTo", untouched.leadsTo);
        entry->setProperty ("reason", RunReport::leftAloneText (untouched).replace (RunReport::lineEnd, "\n"));
        list.add (juce::var (entry));
    }

    return list;
}

juce::String outcomeOf (const Payload& payload, const UninstallRun::Outcome* outcome)
{
    if (! isPresent (payload))
        return "absent";

    if (outcome == nullptr)
        return "found";

    if (! outcome->allSucceeded.has_value())
        return "not removed";

    const auto* check = outcome->checkOf (payload);
    return check != nullptr && check->failed() ? "failed" : "uninstalled";
}

juce::var whatIsLeft (const Payload& payload, const UninstallRun::Outcome& outcome)
{
    juce::StringArray paths, receipts;

    // Without a check nothing was removed: all it found is still there.
    if (const auto* check = outcome.checkOf (payload))
    {
        paths = check->pathsLeft;

        for (const auto& receipt : check->receiptsLeft)
            receipts.add (receipt.identifier);
    }
    else
    {
        for (const auto& file : payload.files)
            paths.add (file.getFullPathName());

        receipts = payload.packages;
    }

    for (const auto& untouched : payload.leftAlone)
        paths.add (untouched.path);

    auto* left = new juce::DynamicObject();
    left->setProperty ("paths", listOf (paths));
    left->setProperty ("receipts", listOf (receipts));
    return juce::var (left);
}

juce::var presetsOf (const ToolReport::Facts& facts)
{
    auto* presets = new juce::DynamicObject();
    presets->setProperty ("oldPresets", ToolOptions::nameOf (facts.options.oldPresets));
    presets->setProperty ("newPresets", ToolOptions::nameOf (facts.options.newPresets));
    presets->setProperty ("owner", facts.presetsOwner);

    if (facts.options.oldPresets == PresetChoice::copy)
        presets->setProperty ("copy", ToolReport::presetCopyFolders());

    if (facts.outcome != nullptr && facts.outcome->presets.has_value())
    {
        const auto& copy = *facts.outcome->presets;
        presets->setProperty ("transferred", listOf (copy.copied));
        presets->setProperty ("kept", listOf (copy.kept));

        juce::Array<juce::var> notTransferred;

        for (int i = 0; i < copy.notTransferred.size(); ++i)
        {
            auto* entry = new juce::DynamicObject();
            const auto reason = copy.reasonAt (i);
            entry->setProperty ("path", copy.notTransferred[i]);
            entry->setProperty ("reason", reason.isEmpty() ? juce::String ("could not be copied") : reason);
            notTransferred.add (juce::var (entry));
        }

        if (copy.nothingTransferred.isNotEmpty())
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("path", juce::String());
            entry->setProperty ("reason", copy.nothingTransferred);
            notTransferred.add (juce::var (entry));
        }

        presets->setProperty ("notTransferred", notTransferred);
    }

    return juce::var (presets);
}
} // namespace

namespace ToolReport
{
juce::String presetCopyFolders()
{
    if (homeThatIsNotUtf8())
        return "(a home folder whose path is not UTF-8: nothing is copied)";

    return LocalOldPayload::location().getChildFile ("Presets").getFullPathName() + " -> " + LocalNewPayload::location().getChildFile ("Presets").getFullPathName();
}

juce::String json (const Facts& facts)
{
    auto* document = new juce::DynamicObject();
    document->setProperty ("program", "lumeno-uninstall");
    document->setProperty ("dryRun", facts.options.dryRun);
    document->setProperty ("scanned", facts.outcome != nullptr ? facts.outcome->scanned : (facts.plan != nullptr && facts.plan->scanned));

    juce::Array<juce::var> components, leftAlone;

    for (const auto* payload : facts.payloads)
    {
        auto* component = new juce::DynamicObject();
        component->setProperty ("name", payload->getName());
        component->setProperty ("layout", layoutOf (*payload));
        component->setProperty ("present", isPresent (*payload));
        component->setProperty ("paths", listOf (pathsOf (payload->files)));
        component->setProperty ("receipts", listOf (payload->packages));
        component->setProperty ("outcome", outcomeOf (*payload, facts.outcome));

        if (facts.outcome != nullptr)
            component->setProperty ("left", whatIsLeft (*payload, *facts.outcome));

        components.add (juce::var (component));

        for (const auto& entry : *leftAloneOf (*payload).getArray())
            leftAlone.add (entry);
    }

    document->setProperty ("components", components);
    document->setProperty ("leftAlone", leftAlone);

    if (facts.plan != nullptr)
    {
        document->setProperty ("rootList", facts.plan->rootList);
        document->setProperty ("ownerList", facts.plan->ownerList);
    }
    else if (facts.outcome != nullptr)
    {
        document->setProperty ("rootList", facts.outcome->rootList);
        document->setProperty ("ownerList", facts.outcome->ownerList);
    }

    document->setProperty ("presets", presetsOf (facts));

    auto* summary = new juce::DynamicObject();

    if (facts.outcome != nullptr)
    {
        const auto& outcome = *facts.outcome;
        summary->setProperty ("result", ! outcome.scanned ? "scan failed" : ! outcome.allSucceeded.has_value() ? "nothing found"
                                                                        : *outcome.allSucceeded                ? "all uninstalled"
                                                                                                               : "errors");
        summary->setProperty ("promptCancelled", facts.promptCancelled);
    }
    else
    {
        summary->setProperty ("result", "dry run");
    }

    summary->setProperty ("exitStatus", facts.exitStatus);
    document->setProperty ("summary", juce::var (summary));
    document->setProperty ("log", facts.log);

    return juce::JSON::toString (juce::var (document));
}

juce::String dryRunText (const ToolOptions& options, const juce::OwnedArray<Payload>& payloads, const UninstallRun::Plan& plan)
{
    juce::String text;
    text << "Found:\n";
    bool any = false;

    for (const auto* payload : payloads)
    {
        if (! isPresent (*payload))
            continue;

        any = true;
        text << "  " << payload->getName() << "\n";

        for (const auto& file : payload->files)
            text << "    path: " << file.getFullPathName() << "\n";

        for (const auto& identifier : payload->packages)
            text << "    receipt: " << identifier << "\n";

        for (const auto& untouched : payload->leftAlone)
            text << "    " << RunReport::leftAloneText (untouched).replace (RunReport::lineEnd, "\n    ") << "\n";
    }

    if (! any)
        text << "  nothing\n";

    text << "\nRoot would run:\n  " << (plan.rootList.isEmpty() ? juce::String ("nothing") : plan.rootList.trimEnd()) << "\n";

    if (plan.ownerList.isNotEmpty())
        text << "\nThe presets' owner would run:\n  " << plan.ownerList.trimEnd() << "\n";

    text << "\nPresets:\n";
    text << "  old (1.0.7 or earlier): "
         << (options.oldPresets == PresetChoice::copy     ? "copied, none already there replaced: " + presetCopyFolders()
             : options.oldPresets == PresetChoice::remove ? juce::String ("deleted with the rest")
                                                          : juce::String ("kept"))
         << "\n";
    text << "  new (1.1.0 and later): " << (options.newPresets == PresetChoice::remove ? "deleted with the rest" : "kept") << "\n";
    text << "\nNothing was changed (dry run).\n";
    return text;
}
} // namespace ToolReport

juce::String ToolReport::errorDocument (const juce::String& error, int exitStatus)
{
    auto* document = new juce::DynamicObject();
    document->setProperty ("program", "lumeno-uninstall");
    document->setProperty ("error", error);
    document->setProperty ("exitStatus", exitStatus);
    return juce::JSON::toString (juce::var (document), true);
}
