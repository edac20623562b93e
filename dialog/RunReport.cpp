#include "dialog/RunReport.h"

#include "catalogue/PathCheck.h"

#include <stdexcept>

namespace RunReport
{
const char* const lineEnd = "\r\n";
const char* const nothingFound = "Could not find any components to uninstall, so I guess everything is in order.";
const char* const oldLayoutTitle = "# pre-1.1.0 version";
const char* const newLayoutTitle = "# Current version";

namespace
{
    const char* const bannerLine = "###########################################";
}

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

juce::String scanFailed (const juce::String& reason)
{
    return juce::String ("Could not check which components are installed: ") + reason + lineEnd
           + lineEnd + "Nothing was removed.";
}

bool appendSection (Payload& payload, const ReceiptQuery& isStillRegistered)
{
    auto& report = payload.report;
    report << sectionHeading (payload.getName());

    bool failed = false;
    bool pathRemains = false;

    for (const auto& file : payload.files)
    {
        if (file.getFullPathName().isEmpty() || ! (file.exists() || cannotExamine (file)))
            continue;

        if (! pathRemains)
            report << "Unable to remove:" << lineEnd << "    " << file.getFullPathName() << lineEnd;

        pathRemains = true;
    }

    if (pathRemains)
    {
        report << lineEnd;
        failed = true;
    }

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
        catch (const std::runtime_error& error)
        {
            report << "Unable to check installation package: " << error.what() << lineEnd;
            failed = true;
        }
    }

    if (! failed)
        report << "Component uninstalled succesfully" << lineEnd;

    report << lineEnd << lineEnd;
    return failed;
}
} // namespace RunReport
