#include "InstalledState.h"

#include <stdexcept>

StateLine folder (const juce::String& path) { return { "folder", path, {} }; }
StateLine file (const juce::String& path, const juce::String& text) { return { "file", path, text }; }
StateLine symlink (const juce::String& path, const juce::String& target) { return { "symlink", path, target }; }
StateLine receipt (const juce::String& identifier) { return { "receipt", identifier, {} }; }
StateLine readOnly (const juce::String& path) { return { "readonly", path, {} }; }
StateLine fifo (const juce::String& path) { return { "fifo", path, {} }; }
StateLine access (const juce::String& path, const juce::String& owner, const juce::String& mode) { return { "access", path, owner + "\t" + mode }; }

InstalledState operator+ (InstalledState first, const InstalledState& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

juce::String toStateFileText (const InstalledState& state)
{
    juce::String text;

    for (const auto& line : state)
    {
        // A file line always carries its text field, so an empty file is still said to be one.
        text << line.kind << "\t" << line.path;

        if (line.kind == "file" || line.argument.isNotEmpty())
            text << "\t" << line.argument;

        text << "\n";
    }

    return text;
}

juce::String machineRelativePath (const juce::String& programPath)
{
    if (programPath.startsWith ("/Library/"))
        return "Library/" + programPath.fromFirstOccurrenceOf ("/Library/", false, false);

    // The sandbox shows its Library folder at /opt too.
    if (programPath.startsWith ("/opt/"))
        return "Library/" + programPath.fromFirstOccurrenceOf ("/opt/", false, false);

    if (programPath.startsWith ("~/"))
        return "home/" + programPath.substring (2);

    throw std::invalid_argument ("not a sandbox path: " + programPath.toStdString());
}

juce::String receiptRelativePath (const juce::String& identifier)
{
    return "receipts/" + identifier + ".plist";
}
