#pragma once

#include "dialog/run/RunFindings.h"

#include <optional>
#include <string>
#include <vector>

/** What the child that acts as a user answers: its part of the run in its own
    home, as one JSON document on its standard output. Each text is a JSON
    string when it is UTF-8, else {"bytes": hex}, so that no name changes on
    the way (bytes that are not UTF-8 are read back as the log escapes them); lists are read in one pass, so the answer costs time in
    proportion to its size. */
struct PresetOwnerAnswer
{
    /** A preset folder the child removed, as its check found it afterwards. */
    struct Component
    {
        juce::String name;
        juce::StringArray pathsLeft; ///< what still stands, was left alone, or could not be examined

        bool failed() const { return ! pathsLeft.isEmpty(); }
    };

    bool scanned = false;
    std::optional<bool> allSucceeded; ///< when any preset folder was to be removed and was there
    juce::String log; ///< the child's log, with the run's own line ends
    std::optional<PresetOutcome> presets; ///< when old presets were to be copied
    std::vector<Component> components;

    std::string toJson() const;

    /** Nothing when the text is not an answer of this form. */
    static std::optional<PresetOwnerAnswer> fromJson (const std::string& text);
};
