#pragma once

#include "Desktop.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** The user's mouse, keyboard and clipboard, through xdotool and xclip: real
    input events that reach the program as a person's would. */
class UserInput
{
public:
    explicit UserInput (const Desktop& desktop);

    void moveTo (juce::Point<int> screenPosition) const;

    /** A left click at the place; the hand moves on a little afterwards. */
    void click (juce::Point<int> screenPosition) const;

    /** Two left clicks at the place, a moment apart. */
    void doubleClick (juce::Point<int> screenPosition) const;

    /** A pixel to the right and back, as a hand on a mouse is never quite still. */
    void nudgePointer() const;

    /** xdotool key names, pressed one after the other, e.g. "ctrl+a". */
    void pressKeys (const juce::StringArray& keys) const;

    /** Presses the key and keeps it down until releaseKey, as a resting hand
        does: the X server repeats it meanwhile. */
    void holdKey (const juce::String& key) const;
    void releaseKey (const juce::String& key) const;

    /** The text on the clipboard, or nothing when no program offers any. */
    std::optional<juce::String> readClipboard() const;

private:
    void xdotool (const juce::StringArray& arguments) const;

    const Desktop& desktop;
};
