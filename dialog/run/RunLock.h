#pragma once

#include <juce_core/juce_core.h>

/** The one lock that keeps two uninstall runs apart: the window holds it for
    its run (from the press on), the command-line tool while it runs. It is an advisory lock
    (flock) on a fixed file in /var/tmp that any user and root share; the file
    is only ever read, never followed through a link, and must be a plain file. */
class RunLock final
{
public:
    enum class State
    {
        taken,
        heldElsewhere, ///< another run goes on (the window's or the tool's)
        unusable ///< the file cannot be opened as a plain file: someone put something else there
    };

    static const char* const path;

    RunLock() = default;
    ~RunLock();

    /** Tries once, without waiting. */
    State take();

    /** Gives the lock back, so that the next run may take it. */
    void release();

    /** For an unusable lock: what lies at the path, or why it cannot be opened. */
    juce::String problem() const { return whyUnusable; }

private:
    State unusable (const juce::String& why);

    int descriptor = -1;
    juce::String whyUnusable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RunLock)
};
