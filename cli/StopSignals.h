#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** SIGINT, SIGTERM and SIGHUP ask the tool to stop, they do not end it: the
    handler notes the signal and wakes whoever waits on wakeDescriptor() (a
    self-pipe, which SIGCHLD wakes too). SIGPIPE is ignored, so a closed
    output is a write error (EPIPE) the tool reports. */
namespace StopSignals
{
void install();

/** The first stop signal that came, if any. */
std::optional<int> caught();

/** Readable after any stop signal or SIGCHLD; drain() empties it. */
int wakeDescriptor();
void drain();

/** "SIGTERM", "SIGINT", "SIGHUP", or "signal N". */
juce::String nameOf (int signalNumber);

/** Blocks the signals the handlers take, for a fork: a child must not run our handlers. */
struct Blocked
{
    Blocked();
    ~Blocked();

    /** In the child: default actions back, the self-pipe closed, nothing blocked. */
    void restoreDefaultsInChild();

private:
    sigset_t previous;

    JUCE_DECLARE_NON_COPYABLE (Blocked)
};
} // namespace StopSignals
