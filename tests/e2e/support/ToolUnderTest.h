#pragma once

#include "SandboxLaunch.h"

#include <juce_core/juce_core.h>

/** lumeno-uninstall, run to its end inside the sandbox launcher on an
    installed state of its own: as the sandbox's user, or as root (through the
    root side, as device management or sudo starts it). */
class ToolUnderTest
{
public:
    struct Options : SandboxOptions
    {
        bool asRoot = false;
    };

    struct Result
    {
        int exitCode = -1;
        juce::String out, err;
    };

    /** Writes the state file into the emptied work folder. */
    explicit ToolUnderTest (const Options& options);

    /** Lays the state out in a fresh machine folder and runs the tool once on it. */
    Result run (const juce::StringArray& arguments);

    /** Lays the state out in a fresh machine folder and runs the shell script
        there instead, as the tool would run, as the user or as root ("$@" is
        the tool with its arguments). */
    Result runScript (const juce::String& script, const juce::StringArray& arguments);

    /** The same state laid out in a folder of its own, nothing run: the machine before. */
    juce::File layOutTwin();

    juce::File getMachineFolder() const;

    /** The path of the tool. */
    static juce::String program();

private:
    Result launch (const juce::File& machine, const std::vector<std::string>& inside);
    std::vector<std::string> asCaller (const std::vector<std::string>& command) const;

    Options options;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolUnderTest)
};
