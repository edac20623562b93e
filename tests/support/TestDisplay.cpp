#include "TestDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
    #include "Desktop.h"

    #include <cstdlib>
#endif

bool TestSupport::useTestDisplay()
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
