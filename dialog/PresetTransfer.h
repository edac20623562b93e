#pragma once

#include <juce_core/juce_core.h>

/** Copies the old presets into the new preset folder without ever replacing a
    file that is already there; the old folder is left as it is. */
class PresetTransfer
{
public:
    PresetTransfer (juce::File sourceFolder, juce::File targetFolder);

    /** Copies what the target lacks. A source that is not a folder copies nothing. */
    void run();

    /** The log's account of the transfer, starting with an empty line. */
    juce::String describe() const;

    /** Presets left alone because the target already held one of that name, relative to the source. */
    const juce::StringArray& getKept() const { return kept; }

    /** What could not be made or copied, as full target paths. */
    const juce::StringArray& getFailures() const { return failures; }

private:
    void copyFolder (const juce::File& from, const juce::File& to);

    juce::File source, target;
    juce::StringArray kept, failures, visitedFolders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetTransfer)
};
