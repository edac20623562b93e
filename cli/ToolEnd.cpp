#include "cli/ToolEnd.h"

#include "cli/StopSignals.h"
#include "cli/ToolOptions.h"
#include "cli/ToolReport.h"

#include <cstdio>

namespace ToolEnd
{
const char* const programName = "lumeno-uninstall";

void sayOnStandardError (const juce::String& line) { std::fprintf (stderr, "%s: %s\n", programName, line.toRawUTF8()); }

int endBefore (ToolOutput& output, bool json, const juce::String& line, int status, bool withUsage)
{
    sayOnStandardError (line);

    if (withUsage)
        std::fprintf (stderr, "%s\n", ToolOptions::usage);

    if (json)
        output.document (ToolReport::errorDocument (line, status) + "\n");

    return status;
}

juce::String stoppedText (int signalNumber)
{
    return "stopped by " + StopSignals::nameOf (signalNumber) + " (signal " + juce::String (signalNumber) + ")";
}
} // namespace ToolEnd
