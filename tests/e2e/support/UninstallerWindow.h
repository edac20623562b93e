#pragma once

#include "Desktop.h"
#include "Screenshot.h"
#include "UserInput.h"

/** The uninstaller's window as a user works it: by looking at it and by
    clicking and typing at places in its 700 by 600 content. */
class UninstallerWindow
{
public:
    /** Where the dialog puts its widgets, in content coordinates, before the run. */
    static const juce::Rectangle<int> logArea;
    static const juce::Rectangle<int> newPresetsBox;
    static const juce::Rectangle<int> oldPresetsBox;
    static const juce::Rectangle<int> buttonRow;

    static constexpr juce::uint32 backgroundColour = 0xff3f3f3f;

    UninstallerWindow (const Desktop& desktop, juce::uint32 window);

    juce::uint32 getId() const noexcept { return window; }

    /** The window's position and size on the screen. */
    juce::Rectangle<int> getGeometry() const;

    Screenshot takeScreenshot() const;

    /** One X property of the window as xprop prints it, e.g. "_NET_WM_ALLOWED_ACTIONS(ATOM) = ...". */
    juce::String readProperty (const juce::String& name) const;

    /** Waits until the first picture of the dialog is on the screen. */
    void waitUntilDrawn();

    /** Opens the list with a click and picks the item at that position (0 is
        the top one) with the arrow keys and Return, as the highlight shows it. */
    void chooseNewPresets (int position);
    void chooseOldPresets (int position);

    void pressButton();

    /** Two clicks on the button, close together, as an impatient hand gives them. */
    void doubleClickButton();

    /** Gives the window the keyboard focus, as a window manager does when it is raised. */
    void takeKeyboardFocus();

    /** xdotool key names, pressed one after the other at the focused widget. */
    void pressKeys (const juce::StringArray& keys);

    /** A key held down at the focused widget until it is released. */
    void holdKey (const juce::String& key);
    void releaseKey (const juce::String& key);

    /** Waits for the stand-in's administrator prompt, which holds the run, and
        presses its OK button. */
    void allowAtThePrompt();

    /** The close button of the window's title bar, as a window manager passes it on. */
    void pressTitleBarCloseButton();

    /** Waits until the run has ended: the wide start button has given way to "close". */
    void waitUntilFinished();

    /** The log's text as a user copies it: click into it, select all, copy, paste. */
    juce::String readLog();

    /** Leaves a picture of the window in the folder, for when something went wrong. */
    void keepScreenshot (const juce::File& file) const;

private:
    juce::Rectangle<int> getGeometryOf (juce::uint32 someWindow) const;
    juce::Point<int> toScreen (juce::Point<int> contentPosition) const;
    juce::Array<juce::uint32> findPopups() const;
    void chooseItem (juce::Rectangle<int> box, int position, int itemCount);
    int findHighlightedItem (juce::uint32 popup, juce::Rectangle<int> bounds, int itemCount) const;
    int findButtonLeftEdge (const Screenshot& shot) const;

    const Desktop& desktop;
    const juce::uint32 window;
    UserInput user;
    juce::Point<int> origin;
    int readyButtonLeft = -1;
};
