#pragma once

#include "catalogue/Payload.h"

#include <functional>

// The texts of the uninstall run's log. CR LF ends every line.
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

using ReceiptQuery = std::function<bool (juce::String)>;

/** How a component came out of the check after the removal. */
enum class Outcome
{
    uninstalled,
    failed ///< something of it is still there, was left alone, or could not be checked
};

/** Checks a present component again after the removal and appends its section
        to its report. */
Outcome appendSection (Payload& payload, const ReceiptQuery& isStillRegistered);
} // namespace RunReport
