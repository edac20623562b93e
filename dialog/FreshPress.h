#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** Tells a press of the button that began after the run from input that
    reached the window while the run blocked it: a second click of a double
    click, a key pressed or held during the run, or a close request given
    then, must not act on what the window has become since.

    A mouse press carries the time it began. A key press carries none, but
    input waits in order: whatever reached the window during the run is
    handled right after it, before a message posted at its end. A press
    counts as fresh only when it is handled after that message; for the
    mouse, when it also began after the run ended; and for a key, when the
    key has not been held down since then, as a key held across the run's
    end goes on repeating after it. */
class FreshPress final : private juce::MouseListener
    , private juce::KeyListener
    , private juce::AsyncUpdater
    , private juce::Timer
{
public:
    /** keysThatPress: the key codes that press the button. keyboardScope: the
        component holding every part of the window that can have the focus, so
        that a key's release is seen wherever the focus is. */
    FreshPress (juce::Component& buttonToWatch, juce::Component& keyboardScope, juce::Array<int> keysThatPress);
    ~FreshPress() override;

    /** Call as the run's last step: presses that began earlier are stale from now on. */
    void runEnded();

    /** For a click the button reports: false for a mouse press that began before the run ended
        or waited through it. */
    bool isFreshClick() const;

    /** For a key press on the button: true once the input that waited through
        the run is handled, unless the key has been held down since. */
    bool isFreshKey (const juce::KeyPress& key) const;

    /** For a request that carries neither a time nor a key (the title bar's
        close button, a quit from the system): false while it waited through the run. */
    bool isFreshRequest() const { return waitingInputHandled; }

private:
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    bool keyStateChanged (bool isKeyDown, juce::Component*) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** Longer than a repeat's press can lag behind its release, shorter than
        anyone takes to let go of a key and press it again. */
    static constexpr int releaseSettlesMs = 100;

    struct MousePress
    {
        juce::Time time;
        bool afterWaitingInput;
    };

    juce::Component& button;
    juce::Component& scope;
    const juce::Array<int> pressingKeys;
    juce::Array<int> keysHeldSinceTheRun;
    juce::Time endOfRun;
    std::optional<MousePress> mousePressBegan;
    bool waitingInputHandled = true; ///< no run has held the window yet

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreshPress)
};
