#pragma once

#include "cli/ToolOptions.h"
#include "dialog/run/UninstallRun.h"

#include <optional>
#include <string>

/** The tool's JSON document (the choices, each component found, decided and
    what became of it, the guard's "left alone" decisions, the presets and the
    summary) and the dry run's text. Every name either shows goes through the
    one escaping (escapedForLog); the JSON carries each name exactly, and one
    that is not UTF-8 as its escaped text beside its bytes. */
namespace ToolReport
{
/** The document's layout; 1 was the document before the ids and the versions. */
inline constexpr int schemaVersion = 2;

/** Whose presets the run handles: names as the system's bytes. */
struct Owner
{
    std::string user, home;
};

struct Facts
{
    const ToolOptions& options;
    const juce::OwnedArray<Payload>& payloads;
    const UninstallRun::Outcome* outcome; ///< none for a dry run
    const UninstallRun::Plan* plan; ///< the dry run's
    std::optional<Owner> owner; ///< none when nobody's presets are handled
    juce::String log; ///< with LF line ends
    bool promptCancelled = false;
    int exitStatus = 0;
};

juce::String json (const Facts& facts);

/** The document of a run that did not get to its report: a usage error, a busy lock, a stop by signal. */
juce::String errorDocument (const juce::String& error, int exitStatus);

/** The dry run's text: every component found, the lists, what would happen to the presets. */
juce::String dryRunText (const ToolOptions& options, const juce::OwnedArray<Payload>& payloads, const UninstallRun::Plan& plan);
} // namespace ToolReport

namespace ToolReport
{
/** The document of --check: each component, whether it is installed, and the status. */
juce::String checkJson (const juce::OwnedArray<Payload>& payloads, const juce::String& scanFailure, int exitStatus);
} // namespace ToolReport
