#include "dialog/FreshPress.h"

FreshPress::FreshPress (juce::Component& buttonToWatch)
    : button (buttonToWatch)
{
    button.addMouseListener (this, false);
}

FreshPress::~FreshPress()
{
    button.removeMouseListener (this);
}

void FreshPress::runEnded()
{
    endOfRun = juce::Time::getCurrentTime();
    waitingInputHandled = false;
    triggerAsyncUpdate();
}

bool FreshPress::isFreshClick() const
{
    // A click with no mouse press behind it comes from the keyboard or a screen reader.
    if (! mousePressBegan.has_value())
        return true;

    // The event's time alone is not enough: on Linux the library counts it
    // from the first event it handled, which can make it later than the
    // clock by as long as that event waited.
    return mousePressBegan->afterWaitingInput && mousePressBegan->time > endOfRun;
}

// The button sees a press before its listeners do, and clicks on the release
// before they see it: in between, the press's start is known.
void FreshPress::mouseDown (const juce::MouseEvent& event)
{
    mousePressBegan = MousePress { event.eventTime, waitingInputHandled };
}

void FreshPress::mouseUp (const juce::MouseEvent&)
{
    mousePressBegan.reset();
}

void FreshPress::handleAsyncUpdate()
{
    waitingInputHandled = true;
}
