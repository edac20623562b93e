#include "dialog/run/RunReport.h"

#include "catalogue/PathCheck.h"

#include <cstring>
#include <stdexcept>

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

    juce::String withWhereItLeads (const Payload::Untouched& untouched)
    {
        if (untouched.leadsTo.isEmpty() || untouched.leadsTo == untouched.path)
            return shown (untouched.path);

        return shown (untouched.path) + " -> " + shown (untouched.leadsTo);
    }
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
            return juce::String ("Unable to remove:") + lineEnd + "    " + shown (untouched.path);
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
            return "Could not look into " + shown (untouched.path) + ": " + juce::String (std::strerror (untouched.error));
    }

    return {};
}

juce::String linkRemovedText (const Payload::Link& link)
{
    return "Only a link was removed: " + shown (link.path) + "; what it led to is still at " + shown (link.leadsTo);
}

juce::String scanFailed (const juce::String& reason)
{
    return juce::String ("Could not check which components are installed: ") + shown (reason) + lineEnd
           + lineEnd + "Nothing was removed.";
}

Outcome appendSection (Payload& payload, const ReceiptQuery& isStillRegistered)
{
    auto& report = payload.report;
    report << sectionHeading (payload.getName());

    bool failed = false;
    bool pathRemains = false;

    // A link left standing counts, even one that leads nowhere now.
    for (const auto& file : payload.files)
    {
        if (! (standsAt (file) || cannotExamine (file)))
            continue;

        if (! pathRemains)
            report << "Unable to remove:" << lineEnd << "    " << shown (file.getFullPathName()) << lineEnd;

        pathRemains = true;
    }

    if (pathRemains)
    {
        report << lineEnd;
        failed = true;
    }

    for (const auto& untouched : payload.leftAlone)
        report << leftAloneText (untouched) << lineEnd << lineEnd;

    if (! payload.leftAlone.isEmpty())
        failed = true;

    for (const auto& identifier : payload.packages)
    {
        try
        {
            if (isStillRegistered (identifier))
            {
                report << "Unable to remove installation package" << lineEnd;
                failed = true;
            }
        }
        catch (const std::exception& error)
        {
            report << "Unable to check installation package: " << escapedForLog (error.what()) << lineEnd;
            failed = true;
        }
    }

    if (! failed)
        report << "Component uninstalled succesfully" << lineEnd;

    for (const auto& link : payload.links)
        if (! standsAt (juce::File (link.path)))
            report << linkRemovedText (link) << lineEnd;

    report << lineEnd << lineEnd;
    return failed ? Outcome::failed : Outcome::uninstalled;
}
} // namespace RunReport
