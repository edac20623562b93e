#include "cli/InstallCheck.h"

#include "catalogue/PackageReceipt.h"
#include "catalogue/PathCheck.h"
#include "cli/ToolReport.h"
#include "cli/ToolRun.h"
#include "dialog/run/RunReport.h"
#include "dialog/run/UninstallRun.h"

#include <algorithm>
#include <cstdio>

namespace
{
juce::String shown (const juce::String& text) { return escapedForLog (text.toStdString()); }
} // namespace

namespace InstallCheck
{

juce::String text (const juce::OwnedArray<Payload>& payloads)
{
    if (std::none_of (payloads.begin(), payloads.end(), [] (const Payload* payload)
                      { return payload->isPresent(); }))
        return "lumeno is not installed: no component of it was found.\n";

    juce::String text ("lumeno is installed:\n");

    for (const auto* payload : payloads)
    {
        if (! payload->isPresent())
            continue;

        text << "  " << payload->getName() << "\n";

        for (const auto& file : payload->files)
            text << "    path: " << shown (file.getFullPathName()) << "\n";

        for (const auto& identifier : payload->packages)
            text << "    receipt: " << shown (identifier) << "\n";

        for (const auto& untouched : payload->leftAlone)
            text << "    " << RunReport::leftAloneText (untouched).replace (RunReport::lineEnd, "\n    ") << "\n";
    }

    return text;
}

int run (bool json)
{
    juce::OwnedArray<Payload> payloads;
    UninstallRun::KeptLog log; // only a failed scan writes to it
    UninstallRun::Platform platform;
    platform.isPackageInstalled = isPackageInstalled;
    platform.runPrivileged = [] (const juce::String&) {};

    // The scan and the decisions of a run that keeps every preset: nothing runs.
    UninstallRun scan (payloads, log, platform);
    const auto plan = scan.plan (PresetChoice::leave, PresetChoice::leave);

    const auto status = plan.scanned && std::any_of (payloads.begin(), payloads.end(), [] (const Payload* payload)
                                                     { return payload->isPresent(); })
                            ? ToolRun::installed
                            : ToolRun::notInstalled;

    const auto scanFailure = plan.scanned ? juce::String() : log.text.replace (RunReport::lineEnd, "\n").trim();
    const auto output = json ? ToolReport::checkJson (payloads, scanFailure, status) + "\n" : plan.scanned ? text (payloads)
                                                                                                           : scanFailure + "\n";
    std::fputs (output.toRawUTF8(), stdout);
    return status;
}
} // namespace InstallCheck
