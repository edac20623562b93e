#include "lookandfeel/MenuLookAndFeel.h"
#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>

namespace
{
struct ColourCase
{
    const char* name;
    int colourId;
    juce::uint32 argb;
};

void PrintTo (const ColourCase& c, std::ostream* os) { *os << c.name; }

// The colours a rendered dialog does not show: the button is never toggled
// on, the read-only text area draws no focus outline, and a scroll bar shows
// only for a log longer than the tests' runs write. Every other colour of the
// scheme is checked where a user sees it, in a rendered dialog
// (UninstallerDialogTest).
const ColourCase colourCases[] = {
    { "buttonOnColour", juce::TextButton::buttonOnColourId, 0xff75a8bd },
    { "buttonTextOn", juce::TextButton::textColourOnId, 0xfff6f6f6 },
    { "editorFocusedOutline", juce::TextEditor::focusedOutlineColourId, 0xff75a8bd },
    { "scrollBarThumb", juce::ScrollBar::thumbColourId, 0x4cffffff },
};

class LookAndFeelColours : public ::testing::TestWithParam<ColourCase>
{
};

TEST_P (LookAndFeelColours, TableHoldsTheSchemeColour)
{
    MenuLookAndFeel lookAndFeel;
    const auto& c = GetParam();

    ASSERT_TRUE (lookAndFeel.isColourSpecified (c.colourId));
    EXPECT_EQ (lookAndFeel.findColour (c.colourId).getARGB(), c.argb)
        << std::hex << "got 0x" << lookAndFeel.findColour (c.colourId).getARGB();
}

INSTANTIATE_TEST_SUITE_P (MenuLookAndFeel,
                          LookAndFeelColours,
                          ::testing::ValuesIn (colourCases),
                          [] (const ::testing::TestParamInfo<ColourCase>& colour)
                          { return std::string (colour.param.name); });

TEST (MenuLookAndFeelColours, OtherColoursKeepTheBaseClassValues)
{
    MenuLookAndFeel lookAndFeel;
    juce::LookAndFeel_V3 base;

    for (const auto id : { (int) juce::ComboBox::backgroundColourId,
                           (int) juce::ComboBox::textColourId,
                           (int) juce::PopupMenu::backgroundColourId,
                           (int) juce::ScrollBar::trackColourId,
                           (int) juce::Label::backgroundColourId })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (lookAndFeel.findColour (id), base.findColour (id));
    }
}

//==============================================================================
TEST (MenuLookAndFeelFonts, ButtonFontIsSixTenthsOfTheHeightUpToFifteen)
{
    MenuLookAndFeel lookAndFeel;
    juce::TextButton button ("b");

    const struct
    {
        int buttonHeight;
        float fontHeight;
    } cases[] = { { 10, 6.0f }, { 24, 14.4f }, { 25, 15.0f }, { 26, 15.0f }, { 100, 15.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.buttonHeight);
        const auto font = lookAndFeel.getTextButtonFont (button, c.buttonHeight);
        EXPECT_FLOAT_EQ (font.getHeight(), c.fontHeight);
        EXPECT_EQ (font.getTypefaceName(), "Mulish");
    }
}

TEST (MenuLookAndFeelFonts, AlertWindowFontIsTheEmbeddedLightTypefaceAtFifteen)
{
    MenuLookAndFeel lookAndFeel;
    const auto font = lookAndFeel.getAlertWindowFont();

    EXPECT_EQ (font.getTypefaceName(), "Mulish");
    EXPECT_EQ (font.getTypefaceStyle(), "Light");
    EXPECT_FLOAT_EQ (font.getHeight(), 15.0f);

    // The typeface really is the embedded one, with glyphs of its own.
    const auto typeface = font.getTypefacePtr();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Mulish");
    EXPECT_GT (font.getStringWidthFloat ("Uninstall"), 0.0f);
}

TEST (MenuLookAndFeelFonts, LabelFontKeepsTheLabelsHeightInTheEmbeddedTypeface)
{
    MenuLookAndFeel lookAndFeel;

    for (const auto height : { 20.0f, 9.5f })
    {
        SCOPED_TRACE (height);
        juce::Label label ("label", "text");
        label.setFont (juce::Font (juce::Font::getDefaultSerifFontName(), height, juce::Font::italic));

        const auto font = lookAndFeel.getLabelFont (label);
        EXPECT_FLOAT_EQ (font.getHeight(), height);
        EXPECT_EQ (font.getTypefaceName(), "Mulish");
        EXPECT_EQ (font.getTypefaceStyle(), "Light");
    }
}

//==============================================================================
/** A real button drawn by the look-and-feel into an image of its own size. */
class ButtonBackground : public ::testing::Test
{
protected:
    juce::Image draw (juce::Button& b, juce::Colour background, bool over, bool down)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, b.getWidth()), juce::jmax (1, b.getHeight()), true);
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, b, background, over, down);
        return image;
    }

    static juce::Colour centreOf (const juce::Image& image)
    {
        return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
    }

    static void expectNear (juce::Colour actual, juce::Colour expected)
    {
        // The image stores premultiplied values, so a component may be one step off.
        EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), 1) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 2) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    }

    MenuLookAndFeel lookAndFeel;
    juce::TextButton button { "button" };

    // Saturated, so that a change of saturation shows in the pixels.
    const juce::Colour face { 0xffc04a30 };
};

TEST_F (ButtonBackground, NothingIsDrawnForAButtonOnePixelWideOrHigh)
{
    const struct
    {
        int width, height;
    } sizes[] = { { 1, 24 }, { 80, 1 }, { 1, 1 }, { 0, 24 } };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (juce::String (size.width) + "x" + juce::String (size.height));
        button.setSize (size.width, size.height);
        const auto image = draw (button, face, false, false);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "pixel " << x << "," << y;
    }

    // Two pixels is the smallest button that has a face.
    button.setSize (2, 2);
    EXPECT_GT (draw (button, face, false, false).getPixelAt (1, 1).getAlpha(), 0);
}

TEST_F (ButtonBackground, FaceFollowsEnablementAndTheMouse)
{
    juce::Component parent;
    parent.addAndMakeVisible (button);
    button.setSize (80, 24);

    const auto enabled = face.withMultipliedSaturation (0.9f).withMultipliedAlpha (0.9f);
    const auto disabled = face.withMultipliedSaturation (0.9f).withMultipliedAlpha (0.5f);

    const struct
    {
        const char* name;
        bool buttonEnabled, parentEnabled, over, down;
        juce::Colour expected;
    } cases[] = {
        { "enabled", true, true, false, false, enabled },
        { "disabled", false, true, false, false, disabled },
        { "disabled parent", true, false, false, false, disabled },
        { "mouse over", true, true, true, false, enabled.contrasting (0.1f) },
        { "pressed", true, true, false, true, enabled.contrasting (0.2f) },
        { "pressed with the mouse over", true, true, true, true, enabled.contrasting (0.2f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        button.setEnabled (c.buttonEnabled);
        parent.setEnabled (c.parentEnabled);
        ASSERT_EQ (button.isEnabled(), c.buttonEnabled && c.parentEnabled);

        expectNear (centreOf (draw (button, face, c.over, c.down)), c.expected);
    }

    // Each factor shows in the pixels: a plain fill of the unchanged colour,
    // or one case drawn as another, would be told apart.
    EXPECT_GT (std::abs (enabled.getRed() - face.getRed()) + std::abs (enabled.getAlpha() - face.getAlpha()), 20);
    EXPECT_GT (std::abs (enabled.getAlpha() - disabled.getAlpha()), 20);
    EXPECT_GT (std::abs (enabled.getRed() - enabled.contrasting (0.1f).getRed()), 5);
    EXPECT_GT (std::abs (enabled.contrasting (0.1f).getRed() - enabled.contrasting (0.2f).getRed()), 5);
}

TEST_F (ButtonBackground, KeyboardFocusRaisesSaturation)
{
    // Focus needs a showing window, which needs a display.
    ASSERT_TRUE (TestSupport::useTestDisplay()) << "no X display for the test window";

    juce::Component window;
    window.setSize (200, 100);
    window.addAndMakeVisible (button);
    button.setBounds (10, 10, 80, 24);
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);

    // With no window manager in the way the X server maps the window and hands
    // it the focus in request order, so no message loop is needed.
    window.toFront (true);
    button.grabKeyboardFocus();
    ASSERT_TRUE (button.hasKeyboardFocus (true)) << "the display gave the test window no keyboard focus";

    const auto focused = centreOf (draw (button, face, false, false));
    expectNear (focused, face.withMultipliedSaturation (1.3f).withMultipliedAlpha (0.9f));

    // The same button without the focus, drawn again: only the focus made the difference.
    button.giveAwayKeyboardFocus();
    ASSERT_FALSE (button.hasKeyboardFocus (true));
    expectNear (centreOf (draw (button, face, false, false)), face.withMultipliedSaturation (0.9f).withMultipliedAlpha (0.9f));
    EXPECT_GT (std::abs (focused.getSaturation() - centreOf (draw (button, face, false, false)).getSaturation()), 0.05f);

    window.removeFromDesktop();
}

TEST_F (ButtonBackground, ConnectedEdgesHaveSquareCornersAndTheOthersRoundOnes)
{
    button.setSize (80, 24);

    const auto cornerAlphas = [this] (int edges)
    {
        button.setConnectedEdges (edges);
        const auto image = draw (button, face, false, false);
        const auto right = image.getWidth() - 1, bottom = image.getHeight() - 1;
        return std::array<int, 4> { image.getPixelAt (0, 0).getAlpha(),
                                    image.getPixelAt (right, 0).getAlpha(),
                                    image.getPixelAt (0, bottom).getAlpha(),
                                    image.getPixelAt (right, bottom).getAlpha() };
    };

    using B = juce::Button;
    const auto round = cornerAlphas (0)[0];
    const auto square = cornerAlphas (B::ConnectedOnLeft | B::ConnectedOnRight | B::ConnectedOnTop | B::ConnectedOnBottom)[0];
    ASSERT_LT (round, square) << "a square corner covers more of its pixel than a round one";

    const struct
    {
        const char* name;
        int edges;
        std::array<bool, 4> squareCorners; // top-left, top-right, bottom-left, bottom-right
    } cases[] = {
        { "none", 0, { false, false, false, false } },
        { "left", B::ConnectedOnLeft, { true, false, true, false } },
        { "right", B::ConnectedOnRight, { false, true, false, true } },
        { "top", B::ConnectedOnTop, { true, true, false, false } },
        { "bottom", B::ConnectedOnBottom, { false, false, true, true } },
        { "left and top", B::ConnectedOnLeft | B::ConnectedOnTop, { true, true, true, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto alphas = cornerAlphas (c.edges);

        for (size_t corner = 0; corner < 4; ++corner)
            EXPECT_EQ (alphas[corner], c.squareCorners[corner] ? square : round) << "corner " << corner;
    }
}
} // namespace
