// The smallest program that shows a JUCE window like the uninstaller's: the
// same library, the same window, one colour and nothing in it. Given "--text",
// it also writes one line in the default monospaced font, to tell the cost of
// JUCE's system fonts from the cost of the uninstaller's own work.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class Background : public juce::Component
{
public:
    explicit Background (bool withText)
        : showsText (withText)
    {
        setSize (700, 600);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff3f3f3f));

        if (showsText)
        {
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
            g.drawText ("lumeno", getLocalBounds().reduced (20), juce::Justification::centred);
        }
    }

private:
    const bool showsText;
};

class MinimalWindowApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "MinimalWindow"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String& commandLine) override
    {
        window = std::make_unique<Window> (getApplicationName(), commandLine.contains ("--text"));
    }
    void shutdown() override { window = nullptr; }
    void systemRequestedQuit() override { quit(); }

private:
    class Window : public juce::DocumentWindow
    {
    public:
        Window (const juce::String& name, bool withText)
            : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (new Background (withText), true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
    };

    std::unique_ptr<Window> window;
};
} // namespace

START_JUCE_APPLICATION (MinimalWindowApplication)
