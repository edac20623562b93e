#pragma once

#include "catalogue/Payload.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The whole user interface: the welcome text (later the log), the two preset
    questions and the one button that runs the uninstall and then closes. */
class UninstallerDialog : public juce::Component
    , public juce::Button::Listener
{
public:
    UninstallerDialog();
    ~UninstallerDialog() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}

    enum PresetChoice
    {
        leavePresets = 1,
        deletePresets = 2,
        movePresets = 3
    };

    /** The monospaced font of the welcome text's paragraphs and of the run's log. */
    static juce::Font bodyFont();

private:
    void writeWelcomeText();
    void runUninstall();

    juce::OwnedArray<Payload> payloads;
    bool uninstallFinished = false;

    juce::TextEditor logEditor;
    juce::TextButton uninstallButton { "Uninstall lumeno and all of its components" };
    juce::Label oldPresetsLabel { "oldPresetsLabel", "What do you want to do with possible old (1.0.7 or earlier) user presets?" };
    juce::ComboBox oldPresetsBox { "oldPresetsBox" };
    juce::Label newPresetsLabel { "newPresetsLabel", "What do you want to do with possible new (post-1.1.0) user presets?" };
    juce::ComboBox newPresetsBox { "newPresetsBox" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UninstallerDialog)
};
