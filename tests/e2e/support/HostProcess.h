#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What a short-lived command printed and how it ended. */
struct CommandResult
{
    int exitCode = -1;
    bool timedOut = false;
    juce::String output;
    juce::String errors;

    /** The output exactly as printed, for binary data such as images. */
    juce::MemoryBlock outputBytes;

    bool succeeded() const { return ! timedOut && exitCode == 0; }
};

/** A process on the host machine, started in a process group of its own so
    that whatever it starts can be ended with it. */
class HostProcess
{
public:
    struct Options
    {
        juce::StringArray arguments;

        /** "NAME=value" entries that replace or add to this process's environment. */
        juce::StringArray environment;

        /** Variables left out of the child's environment. */
        juce::StringArray removedVariables;

        /** Where standard output and error go; empty means /dev/null. */
        juce::File outputFile, errorFile;

        /** A descriptor handed to the child as its descriptor 3, or -1. */
        int descriptor3 = -1;
    };

    explicit HostProcess (const Options& options);

    /** Ends the process group if it is still running. */
    ~HostProcess();

    bool isRunning();

    /** The exit status (128 + signal for a killed process), or nothing on time-out. */
    std::optional<int> waitForExit (int timeoutMs);

    /** Ends the whole process group at once. */
    void kill();

    /** Asks the process group to stop, and ends it if it has not within the time. */
    void terminate (int timeoutMs);

    int getProcessId() const noexcept { return processId; }

    /** Runs a command to its end, collecting what it prints. */
    static CommandResult run (const Options& options, int timeoutMs);

private:
    bool reap (bool block);

    int processId = -1;
    std::optional<int> exitStatus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostProcess)
};
