#include "dialog/run/RunReport.h"

#include "catalogue/PathCheck.h"

#include <algorithm>
#include <cstring>

namespace RunReport
{
const char* const lineEnd = "\r\n";
const char* const nothingFound = "Could not find any components to uninstall, so I guess everything is in order.";
const char* const oldVersionBanner = "# pre-1.1.0 version";
const char* const currentVersionBanner = "# Current version";

namespace
{
    const char* const bannerLine = "###########################################";

    /** A path or text from the machine as the log shows it: no control character
        in it can start a line of its own. */
    juce::String shown (const juce::String& text) { return escapedForLog (text.toStdString()); }

    // A location left alone, and where a link leads, come escaped already.
    juce::String withWhereItLeads (const Payload::Untouched& untouched)
    {
        if (untouched.leadsTo.isEmpty() || untouched.leadsTo == untouched.path)
            return untouched.path;

        return untouched.path + " -> " + untouched.leadsTo;
    }

    juce::String more (int count) { return juce::String (count) + " more preset" + (count == 1 ? "" : "s"); }
} // namespace

juce::String banner (const juce::String& title)
{
    return juce::String() + bannerLine + lineEnd + title + lineEnd + bannerLine + lineEnd + lineEnd + lineEnd;
}

juce::String sectionHeading (const juce::String& name)
{
    return name + lineEnd + juce::String::repeatedString ("-", name.length()) + lineEnd + lineEnd;
}

juce::String summary (bool allSucceeded)
{
    juce::String text;
    text << bannerLine << lineEnd << lineEnd;

    if (allSucceeded)
        text << "Hoorraah! All components were uninstalled succesfully!" << lineEnd;
    else
        text << "There was errors in uninstallation!" << lineEnd
             << "Please check the log above for more information." << lineEnd;

    return text << lineEnd << lineEnd;
}

juce::String leftAloneText (const Payload::Untouched& untouched)
{
    using Reason = Payload::Untouched::Reason;

    switch (untouched.reason)
    {
        case Reason::cannotExamine:
            return juce::String ("Unable to remove:") + lineEnd + "    " + untouched.path;
        case Reason::leadsIntoPresetsThatStay:
            return "Left alone, as it leads to presets that stay: " + withWhereItLeads (untouched);
        case Reason::leadsOutOfHome:
            return "Left alone, as it leads out of the home folder: " + withWhereItLeads (untouched);
        case Reason::notUtf8:
            return "Left alone, as its path is not valid UTF-8: " + withWhereItLeads (untouched);
        case Reason::leadsIntoAHome:
            return "Left alone, as it leads into a home folder: " + withWhereItLeads (untouched);
        case Reason::leadsOutOfItsFolder:
            return "Left alone, as it leads out of the folder it belongs in: " + withWhereItLeads (untouched);
        case Reason::refused:
            return "Could not look into " + untouched.path + ": " + juce::String (std::strerror (untouched.error));
        case Reason::presetsNotAllSeen:
            return "Left alone, as the presets that stay could not all be looked into: " + untouched.path + " (" + untouched.leadsTo + ": "
                   + (untouched.error != 0 ? juce::String (std::strerror (untouched.error)) : juce::String ("too many files to look through")) + ")";
    }

    return {};
}

juce::String linkRemovedText (const Payload::Link& link)
{
    return "Only a link was removed: " + shown (link.path) + "; what it led to is still at " + link.leadsTo;
}

juce::String scanFailed (const juce::String& reason)
{
    return juce::String ("Could not check which components are installed: ") + shown (reason) + lineEnd
           + lineEnd + "Nothing was removed.";
}

juce::String section (const ComponentCheck& check)
{
    auto text = sectionHeading (check.name);

    // The first location still there stands for the others.
    if (! check.pathsLeft.isEmpty())
        text << "Unable to remove:" << lineEnd << "    " << shown (check.pathsLeft[0]) << lineEnd << lineEnd;

    for (const auto& untouched : check.leftAlone)
        text << leftAloneText (untouched) << lineEnd << lineEnd;

    for (const auto& receipt : check.receiptsLeft)
    {
        if (receipt.checkFailed.has_value())
            text << "Unable to check installation package: " << escapedForLog (*receipt.checkFailed) << lineEnd;
        else
            text << "Unable to remove installation package" << lineEnd;
    }

    if (! check.failed())
        text << "Component uninstalled succesfully" << lineEnd;

    for (const auto& link : check.linksRemoved)
        text << linkRemovedText (link) << lineEnd;

    return text << lineEnd << lineEnd;
}

juce::StringArray removalReport (const juce::Array<ComponentCheck>& checks)
{
    juce::StringArray pieces;
    const auto sectionsOf = [&] (bool old)
    {
        for (const auto& check : checks)
            if (check.old == old)
                pieces.add (section (check));
    };

    const auto anyOld = std::any_of (checks.begin(), checks.end(), [] (const ComponentCheck& c)
                                     { return c.old; });
    const auto anyNew = std::any_of (checks.begin(), checks.end(), [] (const ComponentCheck& c)
                                     { return ! c.old; });

    if (anyOld)
        pieces.add (banner (oldVersionBanner));

    sectionsOf (true);

    if (anyOld && anyNew)
        pieces.add (banner (currentVersionBanner));

    sectionsOf (false);

    pieces.add (summary (std::none_of (checks.begin(), checks.end(), [] (const ComponentCheck& c)
                                       { return c.failed(); })));
    return pieces;
}

juce::String presetAccount (const PresetOutcome& presets)
{
    juce::String text;
    text << lineEnd << lineEnd;

    // Said after the account: what killed runs had left is cleared before the copy, also one that copies nothing.
    const auto withUnfinishedRemoved = [&presets] (juce::String account)
    {
        if (presets.unfinishedRemoved > 0)
            account << lineEnd << "    Removed " << presets.unfinishedRemoved << " unfinished cop" << (presets.unfinishedRemoved == 1 ? "y" : "ies")
                    << " an interrupted earlier run had left in the new location";

        return account;
    };

    if (presets.nothingCopied.isNotEmpty())
        return withUnfinishedRemoved (text << "Old presets not transferred: " << presets.nothingCopied);

    const auto& failures = presets.notCopied;
    const auto& kept = presets.kept;
    text << (failures.isEmpty() ? "Old presets transferred to new location" : "Unable to transfer all old presets to new location:");

    for (int i = 0; i < juce::jmin (failures.size(), presetsNamedAtMost); ++i)
    {
        text << lineEnd << "    " << failures[i];

        if (const auto reason = presets.reasonAt (i); reason.isNotEmpty())
            text << " (" << reason << ")";
    }

    if (failures.size() > presetsNamedAtMost)
        text << lineEnd << "    ... and " << more (failures.size() - presetsNamedAtMost) << " not transferred";

    for (int i = 0; i < juce::jmin (kept.size(), presetsNamedAtMost); ++i)
        text << lineEnd << "    Kept the preset already in the new location: " << kept[i];

    if (kept.size() > presetsNamedAtMost)
        text << lineEnd << "    ... and " << more (kept.size() - presetsNamedAtMost) << " kept in the new location";

    return withUnfinishedRemoved (text);
}
} // namespace RunReport
