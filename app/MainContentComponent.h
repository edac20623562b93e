#pragma once

#include "dialog/UninstallerDialog.h"
#include "lookandfeel/MenuLookAndFeel.h"

/** Fills the window: holds the dialog, owns and installs the look-and-feel, fixes the size. */
class MainContentComponent final : public juce::Component
{
public:
    MainContentComponent();
    ~MainContentComponent() override;

    /** False for a close request that reached the window while the run held it. */
    bool acceptsCloseRequest() const { return dialog.acceptsCloseRequest(); }

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    UninstallerDialog dialog;
    std::unique_ptr<MenuLookAndFeel> menuLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
