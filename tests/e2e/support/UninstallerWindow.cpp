#include "UninstallerWindow.h"

#include "Wait.h"

#include <optional>
#include <stdexcept>

const juce::Rectangle<int> UninstallerWindow::logArea { 10, 10, 680, 430 };
const juce::Rectangle<int> UninstallerWindow::newPresetsBox { 10, 474, 680, 24 };
const juce::Rectangle<int> UninstallerWindow::oldPresetsBox { 10, 532, 680, 24 };
const juce::Rectangle<int> UninstallerWindow::buttonRow { 10, 566, 680, 24 };

namespace
{
constexpr int oldPresetsItems = 3;
constexpr int newPresetsItems = 2;

constexpr int uiTimeoutMs = 20000;
constexpr int runTimeoutMs = 180000;
constexpr int attempts = 3;

// Where the button is clicked: near the row's right end, inside the start
// button and the much narrower "close" button alike.
const juce::Point<int> buttonSpot { 680, 578 };

// A point in the log, clear of the scroll bar.
const juce::Point<int> logSpot { 300, 200 };
} // namespace

UninstallerWindow::UninstallerWindow (const Desktop& desktopToUse, juce::uint32 windowToUse)
    : desktop (desktopToUse)
    , window (windowToUse)
    , user (desktopToUse)
{
}

juce::Rectangle<int> UninstallerWindow::getGeometry() const
{
    return getGeometryOf (window);
}

juce::Rectangle<int> UninstallerWindow::getGeometryOf (juce::uint32 someWindow) const
{
    const auto query = desktop.run ({ "xdotool", "getwindowgeometry", "--shell", juce::String (someWindow) });

    if (! query.succeeded())
        throw std::runtime_error ("cannot ask for the window's geometry: " + query.errors.toStdString());

    juce::StringPairArray values;

    for (const auto& line : juce::StringArray::fromLines (query.output))
        values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

    return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
}

juce::String UninstallerWindow::readProperty (const juce::String& name) const
{
    const auto query = desktop.run ({ "xprop", "-id", juce::String (window), name });

    if (! query.succeeded())
        throw std::runtime_error ("cannot read the window's " + name.toStdString() + ": " + query.errors.toStdString());

    return query.output.trim();
}

Screenshot UninstallerWindow::takeScreenshot() const
{
    return Screenshot (desktop, window);
}

juce::Point<int> UninstallerWindow::toScreen (juce::Point<int> contentPosition) const
{
    return origin + contentPosition;
}

int UninstallerWindow::findButtonLeftEdge (const Screenshot& shot) const
{
    const auto y = buttonRow.getCentreY();
    auto x = buttonRow.getRight() - 1;

    while (x >= buttonRow.getX() && shot.argbAt (x, y) != backgroundColour)
        --x;

    return x + 1;
}

void UninstallerWindow::waitUntilDrawn()
{
    // Until the first paint the window shows nothing of the dialog; the start
    // button's left edge is kept to tell later when it has gone.
    const auto isDrawn = [this]
    {
        const auto shot = takeScreenshot();

        if (! shot.isValid() || shot.argbAt (2, 2) != backgroundColour)
            return false;

        readyButtonLeft = findButtonLeftEdge (shot);
        return readyButtonLeft < buttonRow.getRight() - 150;
    };

    if (! waitUntil (isDrawn, uiTimeoutMs, 100))
        throw std::runtime_error ("the dialog was never drawn with its start button");

    // Read any earlier, the window was once reported at 0, 0: its place is
    // taken once it is drawn and keeps still.
    auto previous = getGeometry();

    const auto keepsStill = [&]
    {
        const auto current = getGeometry();
        const auto same = current == previous;
        previous = current;
        return same;
    };

    if (! waitUntil (keepsStill, uiTimeoutMs, 100))
        throw std::runtime_error ("the window does not stay in one place");

    origin = previous.getPosition();
}

juce::Array<juce::uint32> UninstallerWindow::findPopups() const
{
    // The list's pop-up is a window of the program's own class beside the main one.
    juce::Array<juce::uint32> popups;
    const auto search = desktop.run ({ "xdotool", "search", "--onlyvisible", "--class", "^Uninstaller$" });

    for (const auto& line : juce::StringArray::fromLines (search.output))
    {
        const auto id = static_cast<juce::uint32> (line.trim().getLargeIntValue());

        if (line.trim().isNotEmpty() && id != window)
            popups.add (id);
    }

    return popups;
}

int UninstallerWindow::findHighlightedItem (juce::uint32 popup, juce::Rectangle<int> bounds, int itemCount) const
{
    const Screenshot shot (desktop, popup);

    if (! shot.isValid())
        return -1;

    // The items share the pop-up's height evenly and their right ends hold no
    // text. Just inside the pop-up's outline its plain background shows; the
    // highlighted item is the one coloured otherwise.
    const auto x = bounds.getWidth() - 8;
    const auto background = shot.argbAt (x, 1);
    auto highlighted = -1;

    for (int item = 0; item < itemCount; ++item)
    {
        if (shot.argbAt (x, bounds.getHeight() * (2 * item + 1) / (2 * itemCount)) == background)
            continue;

        if (highlighted >= 0)
            return -1;

        highlighted = item;
    }

    return highlighted;
}

void UninstallerWindow::chooseItem (juce::Rectangle<int> box, int position, int itemCount)
{
    jassert (position >= 0 && position < itemCount);

    const auto popupsGone = [this]
    { return findPopups().isEmpty(); };

    // The item is picked with the keyboard once the list is open. A click on
    // an item can make the menu act on the pointer's state before the click's
    // release reaches the program, which then takes the next pointer move for
    // a drag.
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        user.click (toScreen (box.getCentre()));

        juce::Array<juce::uint32> popups;

        const auto popupOpen = [&]
        {
            popups = findPopups();
            return popups.size() == 1;
        };

        if (! waitUntil (popupOpen, uiTimeoutMs))
            continue;

        const auto popup = popups.getFirst();
        const auto bounds = getGeometryOf (popup);
        auto highlighted = findHighlightedItem (popup, bounds, itemCount);

        for (int step = 0; step <= itemCount && highlighted != position; ++step)
        {
            user.pressKeys ({ highlighted < position ? "Down" : "Up" });

            const auto previous = highlighted;
            const auto moved = [&]
            {
                highlighted = findHighlightedItem (popup, bounds, itemCount);
                return highlighted != previous;
            };

            waitUntil (moved, uiTimeoutMs);
        }

        if (highlighted == position)
        {
            user.pressKeys ({ "Return" });

            if (waitUntil (popupsGone, uiTimeoutMs))
                return;
        }

        user.pressKeys ({ "Escape" });
        waitUntil (popupsGone, uiTimeoutMs);
    }

    throw std::runtime_error ("could not choose item " + std::to_string (position) + " of the list");
}

void UninstallerWindow::chooseNewPresets (int position)
{
    chooseItem (newPresetsBox, position, newPresetsItems);
}

void UninstallerWindow::chooseOldPresets (int position)
{
    chooseItem (oldPresetsBox, position, oldPresetsItems);
}

void UninstallerWindow::pressButton()
{
    user.click (toScreen (buttonSpot));
}

void UninstallerWindow::doubleClickButton()
{
    const auto spot = toScreen (buttonSpot);
    user.doubleClick (spot);
}

void UninstallerWindow::takeKeyboardFocus()
{
    const auto focus = desktop.run ({ "xdotool", "windowfocus", "--sync", juce::String (window) });

    if (! focus.succeeded())
        throw std::runtime_error ("cannot give the window the keyboard focus: " + focus.errors.toStdString());
}

void UninstallerWindow::pressKeys (const juce::StringArray& keys)
{
    user.pressKeys (keys);
}

void UninstallerWindow::holdKey (const juce::String& key)
{
    user.holdKey (key);
}

void UninstallerWindow::releaseKey (const juce::String& key)
{
    user.releaseKey (key);
}

void UninstallerWindow::allowAtThePrompt()
{
    // The stand-in shows its question with xmessage, buttons "Cancel" then
    // "OK" in one row at the bottom: OK is the right-most window of that row.
    juce::uint32 prompt = 0;

    const auto promptShown = [&]
    {
        const auto search = desktop.run ({ "xdotool", "search", "--onlyvisible", "--name", "^xmessage$" });
        prompt = static_cast<juce::uint32> (search.output.trim().getLargeIntValue());
        return search.succeeded() && prompt != 0;
    };

    if (! waitUntil (promptShown, uiTimeoutMs))
        throw std::runtime_error ("the administrator prompt never showed");

    const auto tree = desktop.run ({ "xwininfo", "-tree", "-id", juce::String (prompt) });
    std::optional<juce::Rectangle<int>> ok;

    // Child lines read "0x200033 (has no name): ()  20x17+54+29  +582+515".
    for (const auto& line : juce::StringArray::fromLines (tree.output))
    {
        const auto tokens = juce::StringArray::fromTokens (line.fromLastOccurrenceOf ("()", false, false), " ", "");
        juce::StringArray fields;

        for (const auto& token : tokens)
            if (token.isNotEmpty())
                fields.add (token);

        if (fields.size() != 2 || ! fields[1].startsWith ("+"))
            continue;

        const auto size = juce::StringArray::fromTokens (fields[0].upToFirstOccurrenceOf ("+", false, false), "x", "");
        const auto place = juce::StringArray::fromTokens (fields[1].substring (1), "+", "");
        const juce::Rectangle<int> area { place[0].getIntValue(), place[1].getIntValue(), size[0].getIntValue(), size[1].getIntValue() };

        if (! ok.has_value() || area.getY() > ok->getY() || (area.getY() == ok->getY() && area.getX() > ok->getX()))
            ok = area;
    }

    if (! ok.has_value())
        throw std::runtime_error ("the prompt has no buttons: " + tree.output.toStdString());

    user.click (ok->getCentre());

    const auto promptGone = [&]
    {
        return desktop.run ({ "xdotool", "search", "--onlyvisible", "--name", "^xmessage$" }).output.trim().isEmpty();
    };

    if (! waitUntil (promptGone, uiTimeoutMs))
        throw std::runtime_error ("the administrator prompt did not go away");
}

void UninstallerWindow::pressTitleBarCloseButton()
{
    desktop.sendCloseRequest (window);
    user.nudgePointer();
}

void UninstallerWindow::waitUntilFinished()
{
    if (readyButtonLeft < 0)
        throw std::logic_error ("waitUntilDrawn must see the start button first");

    // The run blocks the program until it ends, and only then is the button
    // relabelled "close" and shrunk: the row where the start button began
    // shows the plain background from then on.
    const juce::Rectangle<int> vacated { readyButtonLeft + 2, buttonRow.getY() + 4, 100, buttonRow.getHeight() - 8 };

    auto windowGone = false;

    const auto buttonShrunk = [&]
    {
        const auto shot = takeScreenshot();

        if (shot.isValid())
            return shot.isPlain (vacated, backgroundColour);

        windowGone = ! desktop.run ({ "xdotool", "getwindowname", juce::String (window) }).succeeded();
        return windowGone;
    };

    if (! waitUntil (buttonShrunk, runTimeoutMs, 200))
        throw std::runtime_error ("the run did not finish: the start button is still there");

    if (windowGone)
        throw std::runtime_error ("the window closed before the finished log was seen");
}

juce::String UninstallerWindow::readLog()
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        user.click (toScreen (logSpot));
        user.pressKeys ({ "ctrl+a", "ctrl+c" });

        if (const auto text = user.readClipboard())
            return *text;

        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }

    throw std::runtime_error ("could not copy the log to the clipboard");
}

void UninstallerWindow::keepScreenshot (const juce::File& file) const
{
    takeScreenshot().saveTo (file);
}
