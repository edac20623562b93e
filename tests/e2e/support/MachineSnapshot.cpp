#include "MachineSnapshot.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace
{
namespace fs = std::filesystem;

juce::String describeContent (const std::string& bytes)
{
    const auto hash = std::hash<std::string_view>() (std::string_view (bytes));
    return juce::String (static_cast<juce::int64> (bytes.size())) + " bytes, hash " + juce::String::toHexString (static_cast<juce::int64> (hash));
}

std::string readBytes (const fs::path& path)
{
    std::ifstream stream (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}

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
    return { "file", describeContent (text.toStdString()) };
}

MachineSnapshot::MachineSnapshot (const juce::File& machineFolder)
{
    const fs::path root (machineFolder.getFullPathName().toStdString());

    for (auto it = fs::recursive_directory_iterator (root); it != fs::recursive_directory_iterator(); ++it)
    {
        const auto relativePath = juce::String (fs::relative (it->path(), root).generic_string());

        if (isToolkitCache (relativePath))
        {
            it.disable_recursion_pending();
            continue;
        }

        const auto status = it->symlink_status();

        if (fs::is_symlink (status))
            entries[relativePath] = { "symlink", juce::String (fs::read_symlink (it->path()).string()) };
        else if (fs::is_directory (status))
            entries[relativePath] = folderEntry();
        else if (fs::is_regular_file (status))
            entries[relativePath] = { "file", describeContent (readBytes (it->path())) };
        else
            entries[relativePath] = { "other", {} };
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
