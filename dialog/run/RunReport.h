#pragma once

#include "dialog/run/RunFindings.h"

// Every line of the uninstall run's log, written from what the run found and
// did. Nothing here looks at the machine. CR LF ends every line.
namespace RunReport
{
extern const char* const lineEnd;
extern const char* const nothingFound;
/** The titles of the two banners, over each version's sections. */
extern const char* const oldVersionBanner;
extern const char* const currentVersionBanner;

/** Banner line, title, banner line, then two empty lines. */
juce::String banner (const juce::String& title);

/** The name underlined with as many hyphens as it has characters, then an empty line. */
juce::String sectionHeading (const juce::String& name);

/** The all-removed text when everything went, else the errors text. */
juce::String summary (bool allSucceeded);

/** The line (or, for a path that cannot be examined, the two lines) that names a
    location the run left alone, without the last line end. */
juce::String leftAloneText (const Payload::Untouched& untouched);

/** The line that says a location was a link, and that what it led to stays, without the line end. */
juce::String linkRemovedText (const Payload::Link& link);

/** What the log says when the receipt tool could not be asked before removing anything. */
juce::String scanFailed (const juce::String& reason);

/** One present component's section, written from what the check found:
    its heading, what is still there or was left alone, and the verdict. */
juce::String section (const ComponentCheck& check);

/** The log after a removal, piece by piece: the old version's banner and
    sections, the current version's banner (only after old sections) and
    sections, then the summary. */
juce::StringArray removalReport (const juce::Array<ComponentCheck>& checks);

/** How many kept and how many failed presets presetAccount() names one by one. */
inline constexpr int presetsNamedAtMost = 20;

/** The log's account of the preset copy, starting with an empty line. */
juce::String presetAccount (const PresetOutcome& presets);
} // namespace RunReport
