#pragma once

#include "ChildProcess.h"

#include <juce_core/juce_core.h>

#include <memory>

/** What an X client tool printed and how it ended. */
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

/** A private X display: its own Xvfb on a free display number, with the window
    manager's atoms in place before any program starts, so a program registers
    for the close message as it would under a real desktop. */
class Desktop
{
public:
    enum class Sockets
    {
        /** The socket file in /tmp/.X11-unix too, which the sandbox shows to the program inside. */
        fileAndAbstract,

        /** Only the abstract socket, which lives in the network namespace: for a
            display of a test's own, also inside a sandbox whose /tmp/.X11-unix
            is the machine's, shown read-only. */
        abstractOnly
    };

    explicit Desktop (Sockets sockets = Sockets::fileAndAbstract);
    ~Desktop();

    /** ":N" */
    juce::String getDisplayName() const { return displayName; }

    /** A launch of an X client that reaches this display and nothing of the
        machine's own session, and that ends if the test process dies. */
    TestSupport::Launch launchFor (const juce::StringArray& command) const;

    /** Runs an X client tool (xdotool, import, xclip...) against this display. */
    CommandResult run (const juce::StringArray& command, int timeoutMs = 20000) const;

    /** What the window manager sends when the user presses a window's close button. */
    void sendCloseRequest (juce::uint32 window) const;

private:
    std::unique_ptr<TestSupport::RunningProcess> server;
    juce::String displayName;

    struct Connection;
    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Desktop)
};
