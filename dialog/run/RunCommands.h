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
    write: root removes the entry the scan examined there (DEVICE and INODE, as
    lstat gave them, the link itself where it is one) or nothing. It holds the
    parent folder as its working folder and checks that it is still the folder
    the scan resolved; makes a folder of its own in it, on the same file system,
    that nobody else may change; moves the name into it with one rename (never
    replacing anything) and compares there, where nobody else can reach it. The
    examined entry is removed; anything else is put back under its name,
    replacing nothing, and so is what rm could not remove. The list then goes
    on from /. The text differs between a Mac's tools and GNU's. */
juce::String pinnedRemovalLine (const juce::String& realPath, juce::uint64 device, juce::uint64 inode);

/** One location root is to remove, and whether its way must be pinned; a
    pinned one names the entry the scan examined by device and inode. */
struct Removal
{
    juce::String path;
    bool pinned = false;
    juce::uint64 device = 0;
    juce::uint64 inode = 0;
};

/** Each removal's line in order, then all forget lines in order. */
juce::String commandListOf (const juce::Array<Removal>& removals, const juce::StringArray& identifiers);

/** "sudo pkgutil --forget <identifier>; " */
juce::String forgetLine (const juce::String& identifier);

/** "rm -rf <quoted path>; ", for a folder its owner removes as themselves. */
juce::String ownerRemovalLine (const juce::String& path);

/** The list the presets' owner runs: each removal's line in order, no sudo. */
juce::String ownerListOf (const juce::Array<Removal>& removals);

/** The command list as an AppleScript string literal body: \ and " escaped. */
juce::String escapeForAppleScript (const juce::String& commandList);

/** The whole text handed to system(): osascript running the list with administrator rights. */
juce::String administratorCommand (const juce::String& commandList);
} // namespace RunCommands
