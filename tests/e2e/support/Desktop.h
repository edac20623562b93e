#pragma once

#include "HostProcess.h"

#include <memory>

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

    /** Environment entries that point an X client at this display. */
    juce::StringArray getEnvironment() const;

    /** Variables an X client must not inherit from the machine's own session. */
    static juce::StringArray getForeignVariables();

    /** Runs an X client tool (xdotool, import, xclip...) against this display. */
    CommandResult run (const juce::StringArray& command, int timeoutMs = 20000) const;

    /** What the window manager sends when the user presses a window's close button. */
    void sendCloseRequest (juce::uint32 window) const;

private:
    std::unique_ptr<HostProcess> server;
    juce::String displayName;

    struct Connection;
    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Desktop)
};
