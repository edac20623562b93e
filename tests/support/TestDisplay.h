#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
    #include "Desktop.h"
#endif

#include <cstdlib>

namespace TestSupport
{
/** An X display of this test process's own, with the window manager's atoms
    in place, for the few tests that need a real window: keyboard focus and
    accessibility handlers exist only for components on the desktop. It is
    made the first time a test asks and lives until the process ends, inside
    the sandbox too. True when the library reaches it. */
inline bool useTestDisplay()
{
#if ! JUCE_LINUX
    // A Mac's tests run in the user's own session, which has its window server.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
#else
    static const Desktop desktop { Desktop::Sockets::abstractOnly };
    static const auto pointedAtIt = setenv ("DISPLAY", desktop.getDisplayName().toRawUTF8(), 1) == 0;

    // The library opens the display once, when it first needs one: a test that
    // ran earlier in this process without a display leaves it without one.
    return pointedAtIt && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
#endif
}
} // namespace TestSupport
