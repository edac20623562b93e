#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** Tells a press of the button that began after the run from input that
    reached the window while the run blocked it: a second click of a double
    click, or a key pressed during the run, must not act on what the button
    has become since.

    A mouse press carries the time it began. A key press carries none, but
    input waits in order: whatever reached the window during the run is
    handled right after it, before a message posted at its end. A press
    counts as fresh only when it is handled after that message, and for the
    mouse, when it also began after the run ended. */
class FreshPress final : private juce::MouseListener
    , private juce::AsyncUpdater
{
public:
    explicit FreshPress (juce::Component& buttonToWatch);
    ~FreshPress() override;

    /** Call as the run's last step: presses that began earlier are stale from now on. */
    void runEnded();

    /** For a click the button reports: false for a mouse press that began before the run ended
        or waited through it. */
    bool isFreshClick() const;

    /** For a key press on the button: true once the input that waited through the run is handled. */
    bool isFreshKey() const { return waitingInputHandled; }

private:
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void handleAsyncUpdate() override;

    struct MousePress
    {
        juce::Time time;
        bool afterWaitingInput;
    };

    juce::Component& button;
    juce::Time endOfRun;
    std::optional<MousePress> mousePressBegan;
    bool waitingInputHandled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreshPress)
};
