#include "dialog/run/RunCommands.h"

#include <cstring>

namespace
{
juce::String backslashBefore (const juce::String& text, const char* specials)
{
    juce::String escaped;
    escaped.preallocateBytes (text.getNumBytesAsUTF8() + 8);

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c < 128 && std::strchr (specials, static_cast<int> (c)) != nullptr)
            escaped << '\\';

        escaped << juce::String::charToString (c);
    }

    return escaped;
}
} // namespace

namespace RunCommands
{
juce::String quoteForShell (const juce::String& path)
{
    return "\"" + backslashBefore (path, "\\\"$`") + "\"";
}

juce::String removalLine (const juce::String& path)
{
    return "sudo rm -rf " + quoteForShell (path) + "; ";
}

juce::String pinnedRemovalLine (const juce::String& realPath)
{
    const auto slash = realPath.lastIndexOfChar ('/');
    const auto parent = quoteForShell (slash <= 0 ? juce::String ("/") : realPath.substring (0, slash));
    const auto name = quoteForShell (realPath.substring (slash + 1));

    // cd is the shell's own, so it cannot go through sudo; the list runs as root anyway.
    return "cd -P -- " + parent + " && [ \"$(pwd -P)\" = " + parent + " ] && rm -rf -- " + name + "; cd /; ";
}

juce::String forgetLine (const juce::String& identifier)
{
    return "sudo pkgutil --forget " + identifier + "; ";
}

juce::String commandList (const juce::StringArray& paths, const juce::StringArray& identifiers)
{
    juce::Array<Removal> removals;

    for (const auto& path : paths)
        removals.add ({ path, false });

    return commandListOf (removals, identifiers);
}

juce::String commandListOf (const juce::Array<Removal>& removals, const juce::StringArray& identifiers)
{
    juce::String list;

    for (const auto& removal : removals)
        list << (removal.pinned ? pinnedRemovalLine (removal.path) : removalLine (removal.path));

    for (const auto& identifier : identifiers)
        list << forgetLine (identifier);

    return list;
}

juce::String escapeForAppleScript (const juce::String& commandList)
{
    return backslashBefore (commandList, "\\\"");
}

juce::String administratorCommand (const juce::String& commandList)
{
    // The script is one single-quoted word for the shell that system() starts.
    const auto script = escapeForAppleScript (commandList).replace ("'", "'\\''");
    return "osascript -e 'do shell script \"" + script + "\" with administrator privileges'";
}
} // namespace RunCommands
