#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application object: one window, one copy at a time, nothing done at start-up. */
class UninstallerApplication final : public juce::JUCEApplication
{
public:
    UninstallerApplication() = default;

    const juce::String getApplicationName() override { return "Uninstaller"; }
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;

    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name);
        void closeButtonPressed() override;

        /** False for a close request that reached the window while the run held it. */
        bool acceptsCloseRequest() const;
        void focusGained (FocusChangeType cause) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
};
