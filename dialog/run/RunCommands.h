#pragma once

#include <juce_core/juce_core.h>

// The privileged command list of an uninstall run and its wrapping for the
// AppleScript runner. Pure text: nothing here runs anything.
namespace RunCommands
{
/** The path in double quotes, with \ " $ and ` escaped, so sh passes it to rm unchanged. */
juce::String quoteForShell (const juce::String& path);

/** "sudo rm -rf <quoted path>; " */
juce::String removalLine (const juce::String& path);

/** For a real path whose way from / passes a folder that others than root may
    write: root first holds the parent folder as its working folder, checks that
    it is still the folder the scan resolved, and only then removes the name in
    it, a link there included without following it. A parent changed meanwhile
    removes nothing. The list then goes on from /:
    cd -P -- "<parent>" && [ "$(pwd -P)" = "<parent>" ] && rm -rf -- "<name>"; cd /; */
juce::String pinnedRemovalLine (const juce::String& realPath);

/** One location root is to remove, and whether its way must be pinned. */
struct Removal
{
    juce::String path;
    bool pinned = false;
};

/** Each removal's line in order, then all forget lines in order. */
juce::String commandListOf (const juce::Array<Removal>& removals, const juce::StringArray& identifiers);

/** "sudo pkgutil --forget <identifier>; " */
juce::String forgetLine (const juce::String& identifier);

/** All removal lines in order, then all forget lines in order. */
juce::String commandList (const juce::StringArray& paths, const juce::StringArray& identifiers);

/** The command list as an AppleScript string literal body: \ and " escaped. */
juce::String escapeForAppleScript (const juce::String& commandList);

/** The whole text handed to system(): osascript running the list with administrator rights. */
juce::String administratorCommand (const juce::String& commandList);
} // namespace RunCommands
