#include "dialog/FreshPress.h"

FreshPress::FreshPress (juce::Component& buttonToWatch, juce::Component& keyboardScope, juce::Array<int> keysThatPress)
    : button (buttonToWatch)
    , scope (keyboardScope)
    , pressingKeys (std::move (keysThatPress))
{
    button.addMouseListener (this, false);
    scope.addKeyListener (this);
}

FreshPress::~FreshPress()
{
    scope.removeKeyListener (this);
    button.removeMouseListener (this);
}

void FreshPress::runEnded()
{
    endOfRun = juce::Time::getCurrentTime();
    waitingInputHandled = false;
    keysHeldSinceTheRun.clear();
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

bool FreshPress::isFreshKey (const juce::KeyPress& key) const
{
    return waitingInputHandled && ! keysHeldSinceTheRun.contains (key.getKeyCode());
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

bool FreshPress::keyStateChanged (bool isKeyDown, juce::Component*)
{
    // On X11 a repeat is a release and a press, and the library takes the
    // release for a real one when the press comes a moment late, as it now
    // and then does. A key that stays up a while was really released.
    if (! isKeyDown && ! keysHeldSinceTheRun.isEmpty())
        startTimer (releaseSettlesMs);

    return false;
}

void FreshPress::timerCallback()
{
    stopTimer();
    keysHeldSinceTheRun.removeIf ([] (int keyCode)
                                  { return ! juce::KeyPress::isKeyCurrentlyDown (keyCode); });
}

void FreshPress::handleAsyncUpdate()
{
    waitingInputHandled = true;

    // Everything that waited through the run is handled: a key down now was
    // pressed before the run ended, and its repeats are no press of the user's.
    for (const auto keyCode : pressingKeys)
        if (juce::KeyPress::isKeyCurrentlyDown (keyCode))
            keysHeldSinceTheRun.add (keyCode);
}
