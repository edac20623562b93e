#pragma once

#include "TestSupport.h"
#include "app/MainContentComponent.h"
#include "dialog/UninstallerDialog.h"
#include "dialog/run/PresetChoice.h"

/** The window's content as the application builds it, each widget found
    through the tree as a user scans the window, and driven as a user would.
    A widget that is not there stays null: isComplete() says so. */
class DialogDriver
{
public:
    DialogDriver()
    {
        dialog = dynamic_cast<UninstallerDialog*> (content.getChildComponent (0));

        if (dialog == nullptr)
            return;

        log = TestSupport::findInTree<juce::TextEditor> (*dialog, [] (auto&)
                                                         { return true; });
        button = TestSupport::findInTree<juce::TextButton> (*dialog, [] (juce::TextButton& b)
                                                            { return b.getButtonText() == uninstallButtonText; });
        oldBox = TestSupport::findNamed<juce::ComboBox> (*dialog, "oldPresetsBox");
        newBox = TestSupport::findNamed<juce::ComboBox> (*dialog, "newPresetsBox");
        oldLabel = TestSupport::findNamed<juce::Label> (*dialog, "oldPresetsLabel");
        newLabel = TestSupport::findNamed<juce::Label> (*dialog, "newPresetsLabel");
    }

    virtual ~DialogDriver() = default;

    bool isComplete() const
    {
        return dialog != nullptr && log != nullptr && button != nullptr && oldBox != nullptr && newBox != nullptr
               && oldLabel != nullptr && newLabel != nullptr;
    }

    void choosePresets (PresetChoice oldChoice, PresetChoice newChoice)
    {
        oldBox->setSelectedId (itemIdOf (oldChoice), juce::dontSendNotification);
        newBox->setSelectedId (itemIdOf (newChoice), juce::dontSendNotification);
    }

    /** What a click on the button ends in. */
    void press() { dialog->buttonClicked (button); }

    bool isFinished() const { return button->getButtonText() == "close"; }
    juce::String logText() const { return log->getText(); }

    static constexpr const char* uninstallButtonText = "Uninstall lumeno and all of its components";

    MainContentComponent content;
    UninstallerDialog* dialog = nullptr;
    juce::TextEditor* log = nullptr;
    juce::TextButton* button = nullptr;
    juce::ComboBox* oldBox = nullptr;
    juce::ComboBox* newBox = nullptr;
    juce::Label* oldLabel = nullptr;
    juce::Label* newLabel = nullptr;

    JUCE_DECLARE_NON_COPYABLE (DialogDriver)
};
