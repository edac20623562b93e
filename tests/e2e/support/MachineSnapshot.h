#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** Every path in a sandbox folder with its kind and a hash of its content,
    taken at one moment, to compare the machine before and after. */
class MachineSnapshot
{
public:
    struct Entry
    {
        juce::String kind;

        /** The content hash of a file, the target of a link, empty for a folder. */
        juce::String content;

        bool operator== (const Entry& other) const { return kind == other.kind && content == other.content; }
        bool operator!= (const Entry& other) const { return ! operator== (other); }

        juce::String toString() const { return content.isEmpty() ? kind : kind + " " + content; }
    };

    static Entry folderEntry();
    static Entry fileEntry (const juce::String& text);

    explicit MachineSnapshot (const juce::File& machineFolder);

    const std::map<juce::String, Entry>& getEntries() const { return entries; }
    bool contains (const juce::String& relativePath) const { return entries.count (relativePath) > 0; }

    /** The same listing without the path and everything below it. */
    MachineSnapshot without (const juce::String& relativePath) const;

    /** The same listing with one more entry, or with that entry replaced. */
    MachineSnapshot with (const juce::String& relativePath, const Entry& entry) const;

    /** One line per path that is missing, extra or different; empty when both agree. */
    static juce::String describeDifferences (const MachineSnapshot& expected, const MachineSnapshot& actual);

private:
    MachineSnapshot() = default;

    std::map<juce::String, Entry> entries;
};
