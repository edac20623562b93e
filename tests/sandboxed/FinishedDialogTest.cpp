#include "DialogDriver.h"
#include "LogBuilder.h"
#include "OnScreen.h"
#include "SandboxedMachine.h"

#include "app/MainContentComponent.h"

namespace
{
using namespace Sandboxed;
using namespace TestSupport;

const juce::String finishedLog (LogTexts::nothingFound + copiedLog.presetsTransferred());

/** The window's content after its button was pressed on an empty machine. */
class FinishedDialog : public Machine
    , protected DialogDriver
{
protected:
    void SetUp() override
    {
        Machine::SetUp();

        ASSERT_EQ (content.getNumChildComponents(), 1);
        ASSERT_NE (dialog, nullptr);
        ASSERT_NE (log, nullptr);
        ASSERT_NE (button, nullptr);

        for (auto* widget : std::initializer_list<juce::Component*> { newLabel, newBox, oldLabel, oldBox })
        {
            ASSERT_NE (widget, nullptr);
            presetWidgets.push_back (widget);
        }

        press();
    }

    void expectFinished() const
    {
        EXPECT_EQ (button->getButtonText(), "close");
        EXPECT_EQ (log->getText(), finishedLog);

        for (auto* widget : presetWidgets)
            EXPECT_FALSE (widget->isVisible()) << widget->getName();
    }

    void expectFinishedLayout() const
    {
        const auto w = button->getLookAndFeel().getTextButtonWidthToFitText (*button, 24);
        EXPECT_EQ (log->getBounds(), juce::Rectangle<int> (10, 10, 680, 546));
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (690 - w, 566, w, 24));
    }

    std::vector<juce::Component*> presetWidgets;
};

TEST_F (FinishedDialog, ShowsTheLogWhereThePresetQuestionsWere)
{
    expectFinished();
    expectFinishedLayout();
    EXPECT_EQ (receiptQueries(), 9) << "the press ran one scan";

    // "close" is much shorter than the start label, and the button shrank to it.
    EXPECT_LT (button->getWidth(), 100);
    EXPECT_GT (button->getWidth(), 24);
}

TEST_F (FinishedDialog, TheLogIsInTheMonospacedBodyFont)
{
    // The font the editor holds now, and the one it laid the text out in: every
    // line as high as the body font, every character as wide as the next.
    const auto font = log->getFont();
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    EXPECT_FALSE (font.isBold());
    EXPECT_FALSE (font.isItalic());

    const auto caretAt = [this] (int index)
    { return log->getCaretRectangleForCharIndex (index); };
    const auto text = log->getText();

    for (int index = 0; index < text.length(); ++index)
    {
        if (text[index] != '\n')
        {
            ASSERT_EQ (caretAt (index).getHeight(), 14) << "at " << index << " in " << text;
        }
    }

    // "Could" and "WWWWW" take the same room in a monospaced face, not in the
    // proportional ones the welcome text also uses.
    EXPECT_EQ (caretAt (5).getX() - caretAt (0).getX(), caretAt (11).getX() - caretAt (6).getX()) << "\"Could\" and \"not f\"";
    EXPECT_FLOAT_EQ (font.getStringWidthFloat ("Could"), font.getStringWidthFloat ("WWWWW"));
}

TEST_F (FinishedDialog, ResizesLeaveTheLogAndTheHiddenQuestionsAlone)
{
    for (const auto& size : { juce::Point<int> (640, 500), juce::Point<int> (700, 600), juce::Point<int> (15, 15), juce::Point<int> (800, 650), juce::Point<int> (700, 600) })
    {
        SCOPED_TRACE (size.toString());
        content.setSize (size.x, size.y);
        expectFinished();
        dialog->setSize (size.x + 1, size.y + 1);
        expectFinished();
    }

    content.setSize (690, 590);
    content.setSize (700, 600);
    expectFinished();
    expectFinishedLayout();
}

TEST_F (FinishedDialog, ASecondPressOutsideAWindowDoesNothing)
{
    // Something to remove now, so a second run would show.
    layOut ({ folder ("/Library/Audio/Plug-Ins/VST3/lumeno.vst3"),
              receipt ("com.marlbeck.lumeno.vst3") });
    const ScopedEnvironment prompt ("OSASCRIPT_PROMPT", std::string ("allow"));
    const auto queriesBefore = receiptQueries();

    ASSERT_EQ (content.getTopLevelComponent(), &content);
    dialog->buttonClicked (button);

    expectFinished();
    expectFinishedLayout();
    EXPECT_EQ (receiptQueries(), queriesBefore);
    EXPECT_TRUE (at ("/Library/Audio/Plug-Ins/VST3/lumeno.vst3").isDirectory());
    EXPECT_TRUE (receiptFile ("com.marlbeck.lumeno.vst3").existsAsFile());
}

/** The finished dialog in a window of its own, where a screen reader and the keyboard meet it. */
using OnScreenFinishedDialog = OnScreen<FinishedDialog>;

TEST_F (OnScreenFinishedDialog, TheLogAndCloseTellAScreenReaderWhatTheyAreAndCloseHasTheFocus)
{
    auto* logHandler = log->getAccessibilityHandler();
    ASSERT_NE (logHandler, nullptr);
    EXPECT_EQ (logHandler->getRole(), juce::AccessibilityRole::staticText);
    EXPECT_EQ (logHandler->getTitle(), "Uninstall log");
    ASSERT_NE (logHandler->getTextInterface(), nullptr);
    EXPECT_TRUE (logHandler->getTextInterface()->isReadOnly());
    EXPECT_EQ (logHandler->getTextInterface()->getText ({ 0, logHandler->getTextInterface()->getTotalNumCharacters() }), finishedLog);

    auto* buttonHandler = button->getAccessibilityHandler();
    ASSERT_NE (buttonHandler, nullptr);
    EXPECT_EQ (buttonHandler->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (buttonHandler->getTitle(), "close");

    // The run left the focus on "close"; Tab goes to the log and back, past the hidden lists.
    EXPECT_TRUE (button->hasKeyboardFocus (false));
    const std::vector<juce::Component*> order { button, log };
    EXPECT_EQ (juce::KeyboardFocusTraverser().getAllComponents (&content), order);

    for (auto* expected : std::initializer_list<juce::Component*> { log, button, log })
    {
        juce::Component::getCurrentlyFocusedComponent()->moveKeyboardFocusToSibling (true);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), expected);
    }
}
} // namespace
