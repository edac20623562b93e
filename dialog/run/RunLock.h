#pragma once

#include <juce_core/juce_core.h>

/** The one lock that keeps two uninstall runs apart: the window holds it while
    it is open, the command-line tool while it runs. It is an advisory lock
    (flock) on a fixed file in /var/tmp that any user and root share; the file
    is only ever read, never followed through a link, and must be a plain file. */
class RunLock final
{
public:
    enum class State
    {
        taken,
        heldElsewhere, ///< the window is open, or another run goes on
        unusable ///< the file cannot be opened as a plain file: someone put something else there
    };

    static const char* const path;

    RunLock() = default;
    ~RunLock();

    /** Tries once, without waiting. */
    State take();

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RunLock)
};
