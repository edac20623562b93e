#include "E2eFixture.h"
#include "ExpectedLog.h"
#include "ProductLayout.h"
#include "Wait.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <ostream>

namespace
{
constexpr int uiTimeoutMs = 20000;

InstalledState presetsAndABundle()
{
    return bundle (ProductPaths::vst3Bundle)
           + InstalledState { receipt (ProductPaths::vst3Receipt),
                              file (ProductPaths::oldPresets + "/Presets/warm.preset", "warm"),
                              file (ProductPaths::newPresets + "/Presets/bright.preset", "bright") };
}

/** The library draws a focused list's outline two pixels wide in this colour;
    an unfocused list has a one-pixel outline of another. */
juce::Colour focusOutlineColour()
{
    return juce::LookAndFeel_V3().findColour (juce::ComboBox::focusedOutlineColourId);
}

bool showsFocusOutline (const Screenshot& shot, juce::Rectangle<int> box)
{
    const auto colour = focusOutlineColour().getARGB();

    // The second pixel in from the left and from the top: only a focused
    // list's outline reaches that far in.
    return shot.argbAt (box.getX() + 1, box.getCentreY()) == colour
           && shot.argbAt (box.getCentreX(), box.getY() + 1) == colour;
}

/** What a focused button's face shows over the dialog's background: the
    button grey with its saturation raised by 1.3 and nine tenths opaque. */
juce::Colour focusedButtonFace()
{
    const auto face = juce::Colour (0xff5e5f5fu).withMultipliedSaturation (1.3f).withMultipliedAlpha (0.9f);
    return juce::Colour (UninstallerWindow::backgroundColour).overlaidWith (face);
}

/** Right of the text and clear of the rounded corner. */
juce::Point<int> buttonFaceSpot()
{
    return { UninstallerWindow::buttonRow.getRight() - 4, UninstallerWindow::buttonRow.getY() + 4 };
}

bool isNear (juce::Colour actual, juce::Colour expected)
{
    // Blending through the alpha may round a component one step either way.
    return std::abs (actual.getRed() - expected.getRed()) <= 1
           && std::abs (actual.getGreen() - expected.getGreen()) <= 1
           && std::abs (actual.getBlue() - expected.getBlue()) <= 1;
}
} // namespace

class KeyboardTest : public E2eTest
{
protected:
    /** Waits until the screen shows the focus on the one list, or on neither;
        false if it never does. The last picture is left in the shot. */
    bool waitForOutlines (bool onNewPresets, bool onOldPresets, Screenshot& shot)
    {
        const auto shown = [&]
        {
            shot = window->takeScreenshot();
            return shot.isValid()
                   && showsFocusOutline (shot, UninstallerWindow::newPresetsBox) == onNewPresets
                   && showsFocusOutline (shot, UninstallerWindow::oldPresetsBox) == onOldPresets;
        };

        return waitUntil (shown, uiTimeoutMs);
    }
};

TEST_F (KeyboardTest, KeysAloneChooseRunAndClose)
{
    SandboxOptions options;
    options.installed = presetsAndABundle();
    start (options);
    window->takeKeyboardFocus();

    auto shot = window->takeScreenshot();
    ASSERT_TRUE (waitForOutlines (true, false, shot)) << "the first focus belongs on the first list";

    window->pressKeys ({ "Tab" });
    ASSERT_TRUE (waitForOutlines (false, true, shot)) << "Tab goes on to the old-presets list";

    // From "Move to the new location..." up to "Delete them", then on to the button.
    window->pressKeys ({ "Up", "Tab" });
    ASSERT_TRUE (waitForOutlines (false, false, shot)) << "Tab goes on to the button";

    const auto face = juce::Colour (shot.argbAt (buttonFaceSpot().x, buttonFaceSpot().y));
    EXPECT_TRUE (isNear (face, focusedButtonFace()))
        << "the focused button's face is " << face.toDisplayString (false) << ", expected " << focusedButtonFace().toDisplayString (false);

    const auto before = snapshot();
    window->pressKeys ({ "space" });
    window->waitUntilFinished();

    // The choices reached the run: the old presets went with the bundle, the new ones stayed.
    const auto after = snapshot();
    EXPECT_TRUE (before.contains (machineRelativePath (ProductPaths::oldPresets + "/Presets/warm.preset")));
    EXPECT_FALSE (after.contains (machineRelativePath (ProductPaths::oldPresets))) << "the old presets were to be deleted";
    EXPECT_FALSE (after.contains (machineRelativePath (ProductPaths::vst3Bundle)));
    EXPECT_TRUE (after.contains (machineRelativePath (ProductPaths::newPresets + "/Presets/bright.preset"))) << "the new presets were to stay";
    EXPECT_FALSE (after.contains (machineRelativePath (ProductPaths::newPresets + "/Presets/warm.preset"))) << "nothing was to be moved";

    // The focus is on "close" now.
    window->pressKeys ({ "Return" });

    const auto status = program->waitForExit (exitTimeoutMs);
    ASSERT_TRUE (status.has_value()) << "Return did not close the window";
    EXPECT_EQ (*status, 0);
}

//==============================================================================
namespace
{
/** Input given while the run holds the window, and a later, fresh press of "close". */
struct ImpatientUser
{
    const char* name;

    /** A double click on the button, or one click and these keys. */
    bool doubleClick;
    juce::StringArray keysDuringTheRun;

    /** After the log was read, which leaves the focus in it; none for a click on "close". */
    juce::StringArray keysToClose;

    /** Pressed after the click and held down until a while after the run's end:
        the X server repeats it, after the end too. */
    juce::String keyHeldAcrossTheEnd = {};

    /** The title bar's close button pressed during the run, and again to close. */
    bool closesWithTheTitleBar = false;
};

void PrintTo (const ImpatientUser& user, std::ostream* stream) { *stream << user.name; }

const ImpatientUser impatientUsers[] = {
    { "DoubleClick", true, {}, {} },
    { "ClickThenReturn", false, { "Return" }, { "shift+Tab", "Return" } },
    { "ClickThenSpace", false, { "space" }, { "Tab", "space" } },
    { "ClickThenReturnHeldAcrossTheEnd", false, {}, { "shift+Tab", "Return" }, "Return" },
    { "ClickThenTheTitleBarsClose", false, {}, {}, {}, true },
};
} // namespace

class ImpatientUserTest : public E2eTest
    , public ::testing::WithParamInterface<ImpatientUser>
{
};

TEST_P (ImpatientUserTest, PressesDuringTheRunLeaveTheLogOpenUntilAFreshPress)
{
    // With the prompt to answer, the run holds the window until the test lets it go.
    SandboxOptions options;
    options.installed = presetsAndABundle();
    options.prompt = "ask";
    start (options);
    window->takeKeyboardFocus();

    const auto& user = GetParam();

    if (user.doubleClick)
    {
        window->doubleClickButton();
    }
    else
    {
        window->pressButton();

        if (! user.keysDuringTheRun.isEmpty())
            window->pressKeys (user.keysDuringTheRun);

        if (user.keyHeldAcrossTheEnd.isNotEmpty())
            window->holdKey (user.keyHeldAcrossTheEnd);

        if (user.closesWithTheTitleBar)
            window->pressTitleBarCloseButton();
    }

    window->allowAtThePrompt();
    window->waitUntilFinished();

    if (user.keyHeldAcrossTheEnd.isNotEmpty())
    {
        // Long enough for the server to repeat the key many times after the
        // run (the first repeat comes after about 660 ms, then 25 a second).
        juce::Thread::sleep (1500);
        window->releaseKey (user.keyHeldAcrossTheEnd);
    }

    // Copying the log is input too: by the time it is on the clipboard, the
    // program has dealt with everything that came before it.
    const auto log = window->readLog();
    EXPECT_TRUE (log.endsWith (expectedLog::allRemoved + expectedLog::presetsTransferred)) << log;
    ASSERT_TRUE (program->isRunning()) << "the press given during the run closed the window";
    EXPECT_EQ (program->findWindows(), juce::Array<juce::uint32> { window->getId() });

    if (user.closesWithTheTitleBar)
        window->pressTitleBarCloseButton();
    else if (user.keysToClose.isEmpty())
        window->pressButton();
    else
        window->pressKeys (user.keysToClose);

    const auto status = program->waitForExit (exitTimeoutMs);
    ASSERT_TRUE (status.has_value()) << "a fresh press of \"close\" did not close the window";
    EXPECT_EQ (*status, 0);
}

INSTANTIATE_TEST_SUITE_P (Presses,
                          ImpatientUserTest,
                          ::testing::ValuesIn (impatientUsers),
                          [] (const ::testing::TestParamInfo<ImpatientUser>& user)
                          { return std::string (user.param.name); });
