/*
 * Checks the uninstaller's dialog in its ready state: layout, colours, fonts, texts, list choices,
 * keyboard handling and what a screen reader is told. Most tests run on a fixture that finds the
 * widgets in the component tree and needs no window, painting into an image where pixels matter.
 * Those that depend on keyboard focus or accessibility handlers run the same fixture on a display.
 * Expected texts are built once from four parts, and the lengths of those parts also give the
 * character positions used to probe the editor. No test here presses the real uninstall button.
 */
#include "DialogDriver.h"
#include "OnScreen.h"
#include "TestSupport.h"

#include "app/MainContentComponent.h"
#include "lookandfeel/MenuLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{
using namespace TestSupport;

const juce::String buttonText ("Uninstall lumeno and all of its components");
const juce::String leaveText ("Don't do anything, you need to remove them manually");
const juce::String deleteText ("Delete them");
const juce::String moveText ("Move to the new location for version 1.1.0 and later");

// The four parts as the multi-line editor keeps them: each CR LF becomes one LF.
const juce::String titlePart ("Welcome to the lumeno audio processor uninstaller.\n\n");
const juce::String firstBodyPart ("This program will uninstall all binaries and files installed by the lumeno package, both prior to version 1.1.0 and after.\n\n"
                                  "It is strongly recommended to use this installer to remove version 1.0.7 or earlier, before installing 1.1.0 or newer.\n\n");
const juce::String headingPart ("NOTE\n\n");
// The dash is three bytes in UTF-8, so the string is built through CharPointer_UTF8. It then
// counts as one character, which keeps lengths taken from these strings equal to the editor's
// character indices.
const juce::String secondBodyPart (juce::CharPointer_UTF8 ("The uninstaller needs administrator rights to run. The installer might ask rights for \"osascript\" to make changes \xe2\x80\x93 this is perfecty expected!"));
// Globals in one source file are initialised from top to bottom, so the four parts must stay above
// this line, and the offsets computed from them further down must stay below.
const juce::String welcomeText = titlePart + firstBodyPart + headingPart + secondBodyPart;

/** The window's content as a user meets it, with every widget found through the tree. */
class Dialog : public ::testing::Test
    , protected DialogDriver
{
protected:
    // A failed ASSERT ends SetUp and makes googletest skip the test body, so the tests can use
    // these pointers without checking them again.
    void SetUp() override
    {
        ASSERT_EQ (content.getNumChildComponents(), 1);
        ASSERT_NE (dialog, nullptr);
        // Must follow the null check, as it dereferences the dialog. Exactly one text editor in
        // the tree means the log cannot be mistaken for another.
        ASSERT_EQ (countInTree<juce::TextEditor> (*dialog), 1);

        ASSERT_NE (log, nullptr);
        ASSERT_NE (button, nullptr);
        ASSERT_NE (oldBox, nullptr);
        ASSERT_NE (newBox, nullptr);
        ASSERT_NE (oldLabel, nullptr);
        ASSERT_NE (newLabel, nullptr);
    }

    // The width depends on the font the machine provides, so it is asked of the look-and-feel
    // instead of being written down as a number. The 24 is the button's height in the ready
    // layout.
    int buttonFitWidth() const
    {
        return button->getLookAndFeel().getTextButtonWidthToFitText (*button, 24);
    }

    // Holds for a 700 by 600 dialog only, so a test that resizes must come back to that size
    // first. The rows stack with gaps of 10: the log ends at 440, the first label starts at 450
    // with its box directly below at 474, the second pair starts at 508, and the button fills 566
    // to 590. The button is right-aligned, hence 690 minus its width.
    void expectReadyLayout() const
    {
        const auto w = buttonFitWidth();
        EXPECT_EQ (log->getBounds(), juce::Rectangle<int> (10, 10, 680, 430));
        EXPECT_EQ (newLabel->getBounds(), juce::Rectangle<int> (10, 450, 680, 24));
        EXPECT_EQ (newBox->getBounds(), juce::Rectangle<int> (10, 474, 680, 24));
        EXPECT_EQ (oldLabel->getBounds(), juce::Rectangle<int> (10, 508, 680, 24));
        EXPECT_EQ (oldBox->getBounds(), juce::Rectangle<int> (10, 532, 680, 24));
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (690 - w, 566, w, 24));
    }

    // Checks nothing that depends on the size, so it can be called after any resize. Comparing the
    // whole text also catches a welcome text that was appended a second time.
    void expectReadyState() const
    {
        EXPECT_EQ (button->getButtonText(), buttonText);
        EXPECT_EQ (log->getText(), welcomeText);
        EXPECT_EQ (log->getCaretPosition(), 0);

        // isVisible reads the widget's own flag, not whether it is showing on a screen, so this
        // works without a window.
        for (auto* widget : presetWidgets())
            EXPECT_TRUE (widget->isVisible()) << widget->getName();
    }

    std::vector<juce::Component*> presetWidgets() const { return { newLabel, newBox, oldLabel, oldBox }; }

    std::vector<std::pair<const char*, juce::Component*>> allWidgets() const
    {
        return { { "logEditor", log }, { "uninstallButton", button }, { "newPresetsLabel", newLabel }, { "newPresetsBox", newBox }, { "oldPresetsLabel", oldLabel }, { "oldPresetsBox", oldBox } };
    }

    /** Width of a stretch of the editor's text as it lays it out on one line. */
    float laidOutWidth (int start, int length) const
    {
        // Only the x positions are compared, so both ends must lie on the same line; a wrap
        // between them would make the difference meaningless. For "Welcome" at the start of the
        // text the carets are those at 0 and 7.
        return (float) (log->getCaretRectangleForCharIndex (start + length).getX()
                        - log->getCaretRectangleForCharIndex (start).getX());
    }

    // The caret is as high as the line it stands in, which makes the line height readable from
    // outside the editor.
    int lineHeightAt (int index) const { return log->getCaretRectangleForCharIndex (index).getHeight(); }
};

TEST_F (Dialog, FillsTheContentAndDrawsWithTheMenuLookAndFeel)
{
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 700, 600));
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 700, 600));
    // The casts ask for the type, not for one particular instance, so the log and the dialog may
    // inherit it or hold their own.
    EXPECT_NE (dynamic_cast<MenuLookAndFeel*> (&dialog->getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<MenuLookAndFeel*> (&log->getLookAndFeel()), nullptr);

    // The snapshot is taken at scale 1, so a pixel in the picture has the same coordinates as in
    // the content. That puts (5, 5) in the 10 pixel margin around the log, and (600, 420) inside
    // the log near its lower right corner.
    const auto picture = content.createComponentSnapshot (content.getLocalBounds(), false);
    EXPECT_EQ (picture.getPixelAt (5, 5).getARGB(), 0xff3f3f3fu) << "the dialog's background";
    EXPECT_EQ (picture.getPixelAt (600, 420).getARGB(), 0xff383838u) << "the empty lower part of the text area";
}

/** The brightest pixel of an area: where a glyph covers a pixel whole, the text's own colour. */
juce::uint32 brightestIn (const juce::Image& picture, juce::Rectangle<int> area)
{
    // Starts from the first pixel, so the area must not be empty and should lie within the
    // picture. The result is the text's colour only where light text stands on a darker ground, as
    // it does in this dialog.
    auto brightest = picture.getPixelAt (area.getX(), area.getY());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (picture.getPixelAt (x, y).getPerceivedBrightness() > brightest.getPerceivedBrightness())
                brightest = picture.getPixelAt (x, y);

    return brightest.getARGB();
}

TEST_F (Dialog, DrawsInTheSchemeColours)
{
    // Near-white: white moved 5 % of the way to the button grey.
    const juce::Colour text (0xfff6f6f6), textArea (0xff383838), background (0xff3f3f3f), buttonGrey (0xff5e5f5f);

    const auto picture = content.createComponentSnapshot (content.getLocalBounds(), false);
    const auto at = [&] (int x, int y)
    { return picture.getPixelAt (x, y); };

    // The positions rely on the ready layout. The gap sampled at y 445 lies between the log's
    // bottom at 440 and the first question at 450, and (689, 439) is the log's last pixel because
    // its right and bottom edges, 690 and 440, are exclusive. A row that gives no tolerance gets 0
    // and must match exactly.
    const struct
    {
        const char* what;
        juce::Colour seen, expected;
        int tolerance = 0; // a channel of a blend may be one step off, as rounding differs between renderers
    } pixels[] = {
        { "the dialog's background", at (5, 5), background },
        { "the gap above the questions", at (300, 445), background },
        { "the empty text area", at (600, 420), textArea },
        { "the text area's top-left edge, where an outline would be", at (10, 10), textArea },
        { "the text area's bottom-right edge", at (689, 439), textArea },
        // An unfocused, enabled button: the grey at 0.9 saturation, 0.9 opaque.
        { "the button's face", at (button->getRight() - 4, button->getY() + 4), background.overlaidWith (buttonGrey.withMultipliedSaturation (0.9f).withMultipliedAlpha (0.9f)), 1 },
        { "the brightest of the title", juce::Colour (brightestIn (picture, { 10, 10, 680, 40 })), text },
        { "the brightest of the welcome text's body", juce::Colour (brightestIn (picture, { 10, 100, 680, 20 })), text },
        { "the brightest of a question", juce::Colour (brightestIn (picture, newLabel->getBounds())), text },
        { "the brightest of the button's text", juce::Colour (brightestIn (picture, button->getBounds())), text },
    };

    for (const auto& p : pixels)
    {
        const auto off = [] (juce::uint8 a, juce::uint8 b)
        { return std::abs ((int) a - (int) b); };
        // The channel that is furthest off decides. A pixel whose red differs by 1 and whose other
        // channels match gives 1, which passes for the button's face and fails for the other rows.
        const auto furthest = std::max ({ off (p.seen.getAlpha(), p.expected.getAlpha()),
                                          off (p.seen.getRed(), p.expected.getRed()),
                                          off (p.seen.getGreen(), p.expected.getGreen()),
                                          off (p.seen.getBlue(), p.expected.getBlue()) });
        EXPECT_LE (furthest, p.tolerance) << p.what << std::hex << ": 0x" << p.seen.getARGB() << ", expected 0x" << p.expected.getARGB();
    }

    // Selected text keeps its colour on a faint white wash; the library halves
    // the wash while the text area has no keyboard focus, as here.
    log->setHighlightedRegion ({ 0, titlePart.length() });
    // A second picture is needed because the first was painted before the selection; keeping both
    // lets the same spot be compared with and without the wash.
    const auto selected = content.createComponentSnapshot (content.getLocalBounds(), false);
    const juce::Rectangle<int> titleLine { 10, 10, 680, 40 };

    // The gap between "Welcome" and "to", where no glyph draws.
    const auto gap = log->getCaretRectangleForCharIndex (7).getUnion (log->getCaretRectangleForCharIndex (8)) + log->getPosition();
    // The carets at 7 and 8 enclose the space after "Welcome", so the centre of their union falls
    // between the words. Adding the log's position is enough to reach picture coordinates because
    // the dialog sits at 0, 0 in the content.
    const juce::Point<int> spot { gap.getCentreX(), gap.getY() + 2 };
    // An alpha of 0x19 is 25 of 255, and half of it about 12.5. On the text area's 0x38, which is
    // 56, that adds roughly (255 - 56) * 12.5 / 255, or 10, giving about 66 in each channel.
    const auto wash = textArea.overlaidWith (juce::Colour (0x19ffffffu).withMultipliedAlpha (0.5f));
    const auto washed = selected.getPixelAt (spot.x, spot.y);

    // Proves that no glyph touches the spot, so the change measured next comes from the selection
    // alone.
    EXPECT_EQ (picture.getPixelAt (spot.x, spot.y).getARGB(), textArea.getARGB()) << "between the words before the selection";
    EXPECT_NEAR (washed.getRed(), wash.getRed(), 1) << washed.toDisplayString (false) << " for " << wash.toDisplayString (false);
    EXPECT_NEAR (washed.getGreen(), wash.getGreen(), 1);
    EXPECT_NEAR (washed.getBlue(), wash.getBlue(), 1);
    // The brightest pixel is still the text colour, so selecting did not recolour the glyphs.
    EXPECT_EQ (brightestIn (selected, titleLine), text.getARGB());
}

TEST_F (Dialog, ReadyLayoutMatchesTheBoundsTable)
{
    const auto w = buttonFitWidth();
    EXPECT_GT (w, 24);
    // 680 is the room between the margins, 700 less 10 on either side; a wider button would start
    // left of the log.
    EXPECT_LE (w, 680);
    EXPECT_LE (button->getLookAndFeel().getTextButtonFont (*button, 24).getStringWidthFloat (buttonText), (float) w);

    expectReadyLayout();
}

TEST_F (Dialog, WelcomeTextIsTheFourPartsWithTheCaretAtTheStart)
{
    EXPECT_EQ (log->getText(), welcomeText);
    EXPECT_EQ (log->getCaretPosition(), 0);
    EXPECT_TRUE (log->isReadOnly());
    EXPECT_TRUE (log->isMultiLine());
}

/** The fonts of the welcome text, made as the dialog is meant to make them. */
struct WelcomeFonts
{
    // Members are initialised in the order they are declared: the look-and-feel must come first,
    // then the alert font taken from it, then the two fonts derived from that.
    MenuLookAndFeel lookAndFeel;
    juce::Font alert = lookAndFeel.getAlertWindowFont();
    juce::Font title = alert.withHeight (32.0f).withStyle (juce::Font::bold);
    juce::Font heading = alert.withHeight (16.0f).withStyle (juce::Font::bold);
    juce::Font body { juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain };
};

// Character index at which the first body part begins. The title is 50 visible characters and two
// line feeds, so this is 52, and the title's closing full stop is at 49, three before the end.
const auto firstBodyStart = titlePart.length();
const auto headingStart = firstBodyStart + firstBodyPart.length();
const auto secondBodyStart = headingStart + headingPart.length();

TEST_F (Dialog, WelcomeTextPartsAreLaidOutInTheirFonts)
{
    // The editor keeps no public record of a range's font, but it lays its text
    // out with it: a line is as high as its font, and glyph positions follow it.
    const WelcomeFonts fonts;

    // The title wraps; its first line is another test's business.
    const auto titleEnd = titlePart.length() - 3;
    // If the title fitted on one row, the height check below would measure the first line after
    // all, so the test stops here unless the full stop stands lower than the first letter.
    ASSERT_GT (log->getCaretRectangleForCharIndex (titleEnd).getY(), log->getCaretRectangleForCharIndex (0).getY());
    EXPECT_EQ (lineHeightAt (titleEnd), 32);
    EXPECT_EQ (lineHeightAt (firstBodyStart), 14);
    EXPECT_EQ (lineHeightAt (headingStart), 16);
    EXPECT_EQ (lineHeightAt (secondBodyStart), 14);
    // The last character is probed too, so the second body part must end at the same height as it
    // began.
    EXPECT_EQ (lineHeightAt (welcomeText.length() - 1), 14);

    const auto expectWidth = [this] (int start, const juce::String& text, const juce::Font& font)
    {
        SCOPED_TRACE (text);
        // Carets stand on whole pixels while the font reports fractions, so 1.5 leaves room for
        // rounding at both ends.
        EXPECT_NEAR (laidOutWidth (start, text.length()), font.getStringWidthFloat (text), 1.5f);
    };

    expectWidth (0, "Welcome", fonts.title);
    expectWidth (headingStart, "NOTE", fonts.heading);
    expectWidth (firstBodyStart, "This program will uninstall", fonts.body);
    expectWidth (secondBodyStart, "The uninstaller needs", fonts.body);

    // The widths above tell these fonts apart, and the body font is monospaced.
    EXPECT_GT (std::abs (fonts.title.getStringWidthFloat ("Welcome") - fonts.body.withHeight (32.0f).getStringWidthFloat ("Welcome")), 3.0f);
    // More than 3 is more than twice the 1.5 allowed above, so a width accepted for the heading
    // font could not also be accepted for the body font at the same height.
    EXPECT_GT (std::abs (fonts.heading.getStringWidthFloat ("NOTE") - fonts.body.withHeight (16.0f).getStringWidthFloat ("NOTE")), 3.0f);
    // Eight narrow letters and eight wide ones take equal room only in a monospaced font.
    EXPECT_FLOAT_EQ (fonts.body.getStringWidthFloat ("iiiiiiii"), fonts.body.getStringWidthFloat ("WWWWWWWW"));
    EXPECT_NE (fonts.body.getTypefacePtr()->getName(), "");
}

TEST_F (Dialog, TitlesFirstLineIsAsHighAsTheTitle)
{
    // A first line laid out lower than its font clips the title at the top of the text area.
    EXPECT_EQ (lineHeightAt (0), 32);
    // Ties the first row to the title's last row, so both must be laid out alike.
    EXPECT_EQ (lineHeightAt (0), lineHeightAt (titlePart.length() - 3));
}

TEST_F (Dialog, RepeatedResizesNeverWriteTheWelcomeTextTwice)
{
    // JUCE calls resized() only when the size really changes, so each step differs from the last
    // one given to the same component. The content stays at 700 by 600 while the dialog alone is
    // resized, which is why it goes to 800 by 700 before returning. The closing 700 by 600 is what
    // the layout check after the loop needs.
    const struct
    {
        bool onContent;
        int width, height;
    } resizes[] = { { true, 640, 500 }, { true, 700, 600 }, { false, 500, 400 }, { false, 701, 601 }, { true, 800, 700 }, { true, 700, 600 } };

    for (const auto& r : resizes)
    {
        SCOPED_TRACE (juce::String (r.onContent ? "content " : "dialog ") + juce::String (r.width) + "x" + juce::String (r.height));
        (r.onContent ? static_cast<juce::Component&> (content) : *dialog).setSize (r.width, r.height);
        // Shows that the resize arrived, also when only the content was resized and the dialog had
        // to follow.
        EXPECT_EQ (dialog->getHeight(), r.height);
        expectReadyState();
    }

    expectReadyLayout();
}

TEST_F (Dialog, PresetListsOfferTheirItemsWithTheirFirstSelection)
{
    const struct
    {
        juce::ComboBox* box;
        juce::StringArray texts;
        int selectedId;
        juce::String shownText;
    } lists[] = {
        { oldBox, { leaveText, deleteText, moveText }, 3, moveText },
        { newBox, { leaveText, deleteText }, 1, leaveText },
    };

    for (const auto& list : lists)
    {
        SCOPED_TRACE (list.box->getName());
        ASSERT_EQ (list.box->getNumItems(), list.texts.size());

        for (int i = 0; i < list.texts.size(); ++i)
        {
            EXPECT_EQ (list.box->getItemText (i), list.texts[i]);
            // Ids start at 1 because a JUCE combo box uses 0 for no selection. The old presets'
            // selected id 3 is therefore the item at index 2, the move text.
            EXPECT_EQ (list.box->getItemId (i), i + 1);
        }

        EXPECT_EQ (list.box->getSelectedId(), list.selectedId);
        EXPECT_EQ (list.box->getText(), list.shownText);
        EXPECT_FALSE (list.box->isTextEditable());
    }

    EXPECT_EQ (oldLabel->getText(), "What do you want to do with possible old (1.0.7 or earlier) user presets?");
    EXPECT_EQ (newLabel->getText(), "What do you want to do with possible new (post-1.1.0) user presets?");
}

TEST_F (Dialog, AnotherButtonReachingTheListenerIsIgnored)
{
    // Even one that looks exactly like the uninstall button.
    juce::TextButton lookalike (buttonText);
    juce::TextButton other ("other");
    // Taken before the calls, so that a click which rearranges the dialog shows up as a
    // difference.
    const auto logBounds = log->getBounds();

    for (auto* b : { &lookalike, &other })
    {
        // Called directly, since neither button was added to the dialog. The first carries the
        // same text as the real one, so a dialog that went by the text would react to it.
        dialog->buttonClicked (b);
        expectReadyState();
        EXPECT_EQ (log->getBounds(), logBounds);
    }

    // Still Ready: a resize writes the welcome text, which a finished dialog never does.
    content.setSize (690, 590);
    // The size before this one was different, so this is a real resize, and it restores the
    // dimensions the layout check expects.
    content.setSize (700, 600);
    expectReadyState();
    expectReadyLayout();
}

//==============================================================================
const juce::String oldQuestion ("What do you want to do with possible old (1.0.7 or earlier) user presets?");
const juce::String newQuestion ("What do you want to do with possible new (post-1.1.0) user presets?");

/** The dialog in a window of its own on a display. */
using DialogOnScreen = OnScreen<Dialog>;

TEST_F (DialogOnScreen, EveryWidgetTellsAScreenReaderWhatItIs)
{
    using Role = juce::AccessibilityRole;

    // The title is what a widget is called and the value is what it currently holds. The button's
    // value is empty because it has no content beyond its title.
    const struct
    {
        const char* name;
        juce::Component* widget;
        Role role;
        juce::String title;
        juce::String value; // what the text or value interface reads
    } widgets[] = {
        { "newPresetsBox", newBox, Role::comboBox, newQuestion, leaveText },
        { "oldPresetsBox", oldBox, Role::comboBox, oldQuestion, moveText },
        { "uninstallButton", button, Role::button, buttonText, {} },
        { "logEditor", log, Role::staticText, "Welcome", welcomeText },
        { "newPresetsLabel", newLabel, Role::label, newQuestion, newQuestion },
        { "oldPresetsLabel", oldLabel, Role::label, oldQuestion, oldQuestion },
    };

    for (const auto& w : widgets)
    {
        SCOPED_TRACE (w.name);
        // JUCE creates a handler only for a component inside a window with a native handle, hence
        // the on-screen fixture.
        auto* handler = w.widget->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getRole(), w.role);
        EXPECT_EQ (handler->getTitle(), w.title);

        // A widget is read through its text interface if it has one, otherwise through its value
        // interface. The last branch passes only for an empty expected value, so a list, label or
        // log that offered neither would fail there.
        if (auto* text = handler->getTextInterface())
        {
            EXPECT_TRUE (text->isReadOnly());
            // The range runs from 0 to the total count, so the whole text is read and not just a
            // visible or selected part.
            EXPECT_EQ (text->getText ({ 0, text->getTotalNumCharacters() }), w.value);
        }
        else if (auto* value = handler->getValueInterface())
        {
            EXPECT_TRUE (value->isReadOnly());
            EXPECT_EQ (value->getCurrentValueAsString(), w.value);
        }
        else
        {
            EXPECT_EQ (w.value, juce::String()) << "no interface reads the value";
        }
    }

    // A list's value follows the choice; its title stays the question.
    oldBox->setSelectedId (2);
    // Id 2 is the second item, the delete text; the list started at 3.
    EXPECT_EQ (oldBox->getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), deleteText);
    EXPECT_EQ (oldBox->getAccessibilityHandler()->getTitle(), oldQuestion);
}

TEST_F (DialogOnScreen, TabGoesThroughTheListsTheButtonAndTheLog)
{
    juce::KeyboardFocusTraverser traverser;
    // The labels are missing on purpose: the comparison is exact, so a label that became a Tab
    // stop would fail it. The loop below also uses this vector to work out where the focus should
    // be.
    const std::vector<juce::Component*> order { newBox, oldBox, button, log };
    EXPECT_EQ (traverser.getAllComponents (&content), order);
    EXPECT_EQ (traverser.getDefaultComponent (&content), newBox) << "the first focus";

    // The walk starts from index 0 and needs a focused component, since the loop calls a method on
    // whichever one has the focus.
    newBox->grabKeyboardFocus();
    ASSERT_TRUE (newBox->hasKeyboardFocus (false)) << "the display gave the test window no keyboard focus";

    // Round and round, as Tab and Shift+Tab go.
    for (const auto forwards : { true, false })
    {
        SCOPED_TRACE (forwards ? "Tab" : "Shift+Tab");

        // Two full rounds, 8 steps for 4 widgets, test the wrap at the end twice and finish on the
        // first list, where the Shift+Tab pass has to begin.
        for (size_t step = 1; step <= order.size() * 2; ++step)
        {
            juce::Component::getCurrentlyFocusedComponent()->moveKeyboardFocusToSibling (forwards);
            // Forwards, step 1 gives index 1 and step 4 wraps to 0. Backwards, step 1 gives (8 -
            // 1) % 4 = 3, the log, and step 8 gives 0. Counting down from 8 keeps the unsigned
            // difference from going below zero.
            const auto index = forwards ? step % order.size() : (order.size() * 2 - step) % order.size();
            EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), order[index]) << "step " << step;
        }
    }

    // The log keeps the focus for selecting and copying, and never takes a key as text.
    log->grabKeyboardFocus();
    ASSERT_TRUE (log->hasKeyboardFocus (false));
    // False means the key was not consumed, so it is neither typed nor swallowed by the log.
    EXPECT_FALSE (log->keyPressed (juce::KeyPress ('x', {}, 'x')));
    EXPECT_FALSE (log->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // commandModifier is Cmd on macOS and Ctrl on other platforms. Select all is handled by the
    // log, and the line after next shows that it left the text itself unchanged.
    EXPECT_TRUE (log->keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a')));
    EXPECT_EQ (log->getHighlightedText(), welcomeText);
    EXPECT_EQ (log->getText(), welcomeText);
}

TEST_F (DialogOnScreen, AFocusedListChangesWithUpAndDownAndOpensWithReturnOrSpace)
{
    oldBox->grabKeyboardFocus();
    ASSERT_TRUE (oldBox->hasKeyboardFocus (false)) << "the display gave the test window no keyboard focus";

    // The list opens on id 3, so Up leads to 2 and then 1, and a third Up stays at 1. Down goes
    // back the same way and stays at 3: the selection stops at the ends and does not wrap.
    const struct
    {
        int keyCode;
        int selectedId;
    } steps[] = { { juce::KeyPress::upKey, 2 }, { juce::KeyPress::upKey, 1 }, { juce::KeyPress::upKey, 1 }, { juce::KeyPress::downKey, 2 }, { juce::KeyPress::downKey, 3 }, { juce::KeyPress::downKey, 3 } };

    for (const auto& step : steps)
    {
        // The key counts as handled even at the ends, where the selection does not move.
        EXPECT_TRUE (oldBox->keyPressed (juce::KeyPress (step.keyCode)));
        EXPECT_EQ (oldBox->getSelectedId(), step.selectedId);
    }

    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
    {
        SCOPED_TRACE (key);
        // The popup must be closed before each key, or the check after the key press would pass
        // without the key having opened anything.
        ASSERT_FALSE (oldBox->isPopupActive());
        EXPECT_TRUE (oldBox->keyPressed (juce::KeyPress (key)));
        EXPECT_TRUE (oldBox->isPopupActive());
        // Closes the popup so that the next key, and the end of the test, find the list shut.
        oldBox->hidePopup();
    }
}
} // namespace
