#pragma once

#include "cli/ToolOptions.h"
#include "dialog/run/UninstallRun.h"

/** The tool's JSON document: the choices, each component (found, decided, and
    what became of it), the guard's "left alone" decisions, the presets and the summary. */
namespace ToolReport
{
struct Facts
{
    const ToolOptions& options;
    const juce::OwnedArray<Payload>& payloads;
    const UninstallRun::Outcome* outcome; ///< none for a dry run
    const UninstallRun::Plan* plan; ///< the dry run's
    juce::String presetsOwner;
    juce::String log; ///< with LF line ends
    bool promptCancelled = false;
    int exitStatus = 0;
};

juce::String json (const Facts& facts);

/** The document of a run that did not get to its report: a usage error, a busy lock, a stop by signal. */
juce::String errorDocument (const juce::String& error, int exitStatus);

/** The dry run's text: every component found, the lists, what would happen to the presets. */
juce::String dryRunText (const ToolOptions& options, const juce::OwnedArray<Payload>& payloads, const UninstallRun::Plan& plan);

/** Where the old presets would be copied from and to, as the run itself takes them. */
juce::String presetCopyFolders();
} // namespace ToolReport

namespace ToolReport
{
/** The document of --check: each component, whether it is installed, and the status. */
juce::String checkJson (const juce::OwnedArray<Payload>& payloads, const juce::String& scanFailure, int exitStatus);
} // namespace ToolReport
