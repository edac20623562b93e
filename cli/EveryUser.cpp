#include "cli/EveryUser.h"

#include "catalogue/PathCheck.h"
#include "cli/JsonNames.h"
#include "cli/PresetOwnerChild.h"
#include "dialog/run/RunReport.h"

#include <cstdio>

namespace
{
using JsonNames::Json;

/** Names kept as the log shows them, each exactly. */
Json namesOf (const juce::StringArray& shownNames)
{
    auto list = Json::array();

    for (const auto& name : shownNames)
        list.push_back (JsonNames::nameOfShown (name));

    return list;
}

Json presetsOf (const PresetOutcome& presets)
{
    auto notCopied = Json::array();

    for (int i = 0; i < presets.notCopied.size(); ++i)
    {
        const auto reason = presets.reasonAt (i);
        notCopied.push_back ({ { "path", JsonNames::nameOfShown (presets.notCopied[i]) }, { "reason", reason.isEmpty() ? "could not be copied" : reason.toStdString() } });
    }

    if (presets.nothingCopied.isNotEmpty())
        notCopied.push_back ({ { "path", "" }, { "reason", presets.nothingCopied.toStdString() } });

    return { { "transferred", namesOf (presets.copied) }, { "kept", namesOf (presets.kept) }, { "notTransferred", notCopied } };
}

Json sectionJson (const EveryUser::Section& section, int exitStatus)
{
    Json entry { { "owner", { { "user", JsonNames::nameOf (section.account.name) }, { "home", JsonNames::nameOf (section.account.home) } } },
                 { "uid", section.account.uid },
                 { "answered", section.answer.has_value() },
                 { "exitStatus", exitStatus } };

    if (! section.answer.has_value())
        return entry;

    const auto& answer = *section.answer;
    auto components = Json::array();

    for (const auto& component : answer.components)
        components.push_back ({ { "name", component.name.toStdString() }, { "outcome", component.failed() ? "failed" : "uninstalled" }, { "left", namesOf (component.pathsLeft) } });

    entry["scanned"] = answer.scanned;
    entry["components"] = components;
    entry["presets"] = answer.presets.has_value() ? presetsOf (*answer.presets) : Json();
    entry["log"] = answer.log.replace (RunReport::lineEnd, "\n").toStdString();
    return entry;
}
} // namespace

namespace EveryUser
{
juce::String Section::homeText() const { return escapedForLog (account.home); }

std::vector<Section> carryOut (const std::vector<UserAccount>& accounts, PresetChoice oldPresets, PresetChoice newPresets, const std::function<void (const juce::String&)>& said)
{
    std::vector<Section> sections;
    sections.reserve (accounts.size());

    for (const auto& account : accounts)
    {
        said (escapedForLog (account.name));
        sections.push_back ({ account, PresetOwnerChild::runAs (account, oldPresets, newPresets) });
    }

    return sections;
}

bool failed (const Section& section, const std::function<bool (const PresetOutcome&)>& presetsFailed)
{
    if (! section.answer.has_value())
        return true;

    const auto& answer = *section.answer;
    return ! answer.scanned || answer.allSucceeded == false || (answer.presets.has_value() && presetsFailed (*answer.presets));
}

juce::String ownersText (const std::vector<UserAccount>& accounts)
{
    juce::StringArray owners;

    for (const auto& account : accounts)
        owners.add (escapedForLog (account.name) + " (" + escapedForLog (account.home) + ")");

    return owners.isEmpty() ? juce::String ("nobody: no account has a home in /Users, and nobody is at the console") : owners.joinIntoString (", ");
}

juce::String logText (const std::vector<Section>& sections)
{
    juce::String text;

    for (const auto& section : sections)
    {
        text << "\n# Presets of " << escapedForLog (section.account.name) << " (" << section.homeText() << ")\n";

        if (! section.answer.has_value())
        {
            text << "Could not act as " << escapedForLog (section.account.name) << ": the child that acts as this user gave no answer, so what became of these presets is not known.\n";
            continue;
        }

        const auto log = section.answer->log.replace (RunReport::lineEnd, "\n").trim();
        text << (log.isEmpty() ? juce::String ("No preset folder of lumeno was there.") : log) << "\n";
    }

    return text;
}

std::string withSections (const juce::String& document, const std::vector<Section>& sections, const std::function<int (const Section&)>& exitStatusOf)
{
    try
    {
        auto parsed = Json::parse (document.toStdString());
        auto users = Json::array();

        for (const auto& section : sections)
            users.push_back (sectionJson (section, exitStatusOf (section)));

        parsed["users"] = users;
        return parsed.dump (2, ' ', false, Json::error_handler_t::replace);
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "lumeno-uninstall: the users' sections are left out of the JSON document: %s\n", error.what());
        return document.toStdString();
    }
}
} // namespace EveryUser
