#pragma once

#include "catalogue/Payload.h"
#include "dialog/FreshPress.h"
#include "dialog/PresetList.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The whole user interface: the welcome text (later the log), the two preset
    questions and the one button that runs the uninstall and then closes. */
class UninstallerDialog final : public juce::Component
    , public juce::Button::Listener
{
public:
    UninstallerDialog();
    ~UninstallerDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}

    /** False for a close request (the title bar's, or a quit from the system)
        that reached the window while the run held it. */
    bool acceptsCloseRequest() const { return freshPress.isFreshRequest(); }

    /** The monospaced font of the welcome text's paragraphs and of the run's log. */
    static juce::Font bodyFont();

private:
    /** Return and Space on the focused button press it, as a click does (the keys FreshPress watches). */
    class ButtonKeys final : public juce::KeyListener
    {
    public:
        explicit ButtonKeys (UninstallerDialog& dialogToPress)
            : dialog (dialogToPress)
        {
        }

        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

    private:
        UninstallerDialog& dialog;

        JUCE_DECLARE_NON_COPYABLE (ButtonKeys)
    };

    void pressedFromKeyboard (const juce::KeyPress& key);
    void writeWelcomeText();
    void runUninstall();
    void closeWindow();

    juce::OwnedArray<Payload> payloads;
    bool uninstallFinished = false;

    juce::TextEditor logEditor;
    juce::TextButton uninstallButton { "Uninstall lumeno and all of its components" };
    juce::Label oldPresetsLabel { "oldPresetsLabel", "What do you want to do with possible old (1.0.7 or earlier) user presets?" };
    PresetList oldPresetsBox { "oldPresetsBox" };
    juce::Label newPresetsLabel { "newPresetsLabel", "What do you want to do with possible new (post-1.1.0) user presets?" };
    PresetList newPresetsBox { "newPresetsBox" };

    FreshPress freshPress { uninstallButton, *this, { juce::KeyPress::returnKey, juce::KeyPress::spaceKey } };
    ButtonKeys buttonKeys { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UninstallerDialog)
};
