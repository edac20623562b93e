#include "UserInput.h"

#include <stdexcept>

UserInput::UserInput (const Desktop& desktopToUse)
    : desktop (desktopToUse)
{
}

void UserInput::xdotool (const juce::StringArray& arguments) const
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);

    const auto result = desktop.run (command);

    if (! result.succeeded())
        throw std::runtime_error ("xdotool " + arguments.joinIntoString (" ").toStdString() + " failed: " + result.errors.toStdString());
}

// The server handles the fake events in the order they are sent, so a click
// after a move lands where the move went without waiting in between.
void UserInput::moveTo (juce::Point<int> screenPosition) const
{
    xdotool ({ "mousemove", juce::String (screenPosition.x), juce::String (screenPosition.y) });
}

void UserInput::click (juce::Point<int> screenPosition) const
{
    xdotool ({ "mousemove", juce::String (screenPosition.x), juce::String (screenPosition.y), "click", "1" });
    nudgePointer();
}

void UserInput::doubleClick (juce::Point<int> screenPosition) const
{
    xdotool ({ "mousemove", juce::String (screenPosition.x), juce::String (screenPosition.y), "click", "--repeat", "2", "--delay", "40", "1" });
    nudgePointer();
}

// JUCE on X11 reads its events when its connection has new data. An event that
// arrived while it waited for a reply to something else sits in its queue
// until the next input comes, as it always soon does from a person's hand.
void UserInput::nudgePointer() const
{
    xdotool ({ "mousemove_relative", "1", "0", "mousemove_relative", "--", "-1", "0" });
}

void UserInput::pressKeys (const juce::StringArray& keys) const
{
    juce::StringArray arguments { "key" };
    arguments.addArray (keys);
    xdotool (arguments);
}

void UserInput::holdKey (const juce::String& key) const
{
    xdotool ({ "keydown", key });
}

void UserInput::releaseKey (const juce::String& key) const
{
    xdotool ({ "keyup", key });
}

std::optional<juce::String> UserInput::readClipboard() const
{
    const auto paste = desktop.run ({ "xclip", "-o", "-selection", "clipboard" }, 10000);

    if (! paste.succeeded())
        return std::nullopt;

    return paste.output;
}
