#include "MachineSnapshot.h"

#include "MachineListing.h"

namespace
{
/** The GUI toolkit asks the desktop's settings tool for its theme at start-up,
    which leaves a settings cache in the home folder; that is not the
    uninstaller's doing and says nothing about what it removed. */
bool isToolkitCache (const juce::String& relativePath)
{
    return relativePath == "home/.cache" || relativePath.startsWith ("home/.cache/");
}
} // namespace

MachineSnapshot::Entry MachineSnapshot::folderEntry()
{
    return { "folder", {} };
}

MachineSnapshot::Entry MachineSnapshot::fileEntry (const juce::String& text)
{
    return { "file", TestSupport::hashOf (text.toStdString()) };
}

MachineSnapshot::MachineSnapshot (const juce::File& machineFolder)
{
    for (const auto& [path, entry] : TestSupport::listTree (machineFolder.getFullPathName().toStdString()))
    {
        const auto relativePath = juce::String (path);

        if (isToolkitCache (relativePath))
            continue;

        switch (entry.type)
        {
            case 'd':
                entries[relativePath] = folderEntry();
                break;
            case 'f':
                entries[relativePath] = { "file", juce::String (entry.data) };
                break;
            case 'l':
                entries[relativePath] = { "symlink", juce::String (entry.data) };
                break;
            default:
                entries[relativePath] = { "other", {} };
                break;
        }
    }
}

MachineSnapshot MachineSnapshot::without (const juce::String& relativePath) const
{
    MachineSnapshot result;

    for (const auto& [path, entry] : entries)
        if (path != relativePath && ! path.startsWith (relativePath + "/"))
            result.entries[path] = entry;

    return result;
}

MachineSnapshot MachineSnapshot::with (const juce::String& relativePath, const Entry& entry) const
{
    auto result = *this;
    result.entries[relativePath] = entry;
    return result;
}

juce::String MachineSnapshot::describeDifferences (const MachineSnapshot& expected, const MachineSnapshot& actual)
{
    juce::StringArray lines;

    for (const auto& [path, entry] : expected.entries)
    {
        const auto found = actual.entries.find (path);

        if (found == actual.entries.end())
            lines.add ("missing: " + path + " (" + entry.toString() + ")");
        else if (found->second != entry)
            lines.add ("changed: " + path + " is " + found->second.toString() + ", expected " + entry.toString());
    }

    for (const auto& [path, entry] : actual.entries)
        if (expected.entries.count (path) == 0)
            lines.add ("unexpected: " + path + " (" + entry.toString() + ")");

    return lines.joinIntoString ("\n");
}
