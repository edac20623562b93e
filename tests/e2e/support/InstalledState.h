#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One line of the sandbox launcher's state file. Paths are written as the
    program sees them: "/Library/...", "/opt/..." or "~/...". */
struct StateLine
{
    juce::String kind, path, argument;
};

StateLine folder (const juce::String& path);
StateLine file (const juce::String& path, const juce::String& text = {});
StateLine symlink (const juce::String& path, const juce::String& target);
StateLine receipt (const juce::String& identifier);

/** The folder is mounted read-only, so nothing in it can be removed, not even by root. */
StateLine readOnly (const juce::String& path);

/** A named pipe. */
StateLine fifo (const juce::String& path);

/** Gives an entry laid out before to "root" or "user", with an octal mode such as "000". */
StateLine access (const juce::String& path, const juce::String& owner, const juce::String& mode);

/** An installed machine as the launcher lays it out, line by line in order. */
using InstalledState = std::vector<StateLine>;

InstalledState operator+ (InstalledState first, const InstalledState& second);

/** The state file's text: tab-separated fields, one line each. */
juce::String toStateFileText (const InstalledState& state);

/** Where a program's path lies in the sandbox folder, relative to it:
    "/Library/x" is "Library/x", "~/x" is "home/x". */
juce::String machineRelativePath (const juce::String& programPath);

/** Where the receipt tool keeps an identifier, relative to the sandbox folder. */
juce::String receiptRelativePath (const juce::String& identifier);
