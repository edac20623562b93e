#include "dialog/UninstallerDialog.h"

namespace
{
const char* const leaveText = "Don't do anything, you need to remove them manually";
const char* const deleteText = "Delete them";
const char* const moveText = "Move to the new location for version 1.1.0 and later";

constexpr int margin = 10;
constexpr int rowHeight = 24;
constexpr int gap = 10;
} // namespace

UninstallerDialog::UninstallerDialog()
{
    addAndMakeVisible (uninstallButton);
    uninstallButton.addListener (this);

    addAndMakeVisible (logEditor);
    logEditor.setMultiLine (true, true);
    logEditor.setReadOnly (true);

    addAndMakeVisible (oldPresetsBox);
    addAndMakeVisible (oldPresetsLabel);
    oldPresetsBox.setEditableText (false);
    oldPresetsBox.addItem (leaveText, leavePresets);
    oldPresetsBox.addItem (deleteText, deletePresets);
    oldPresetsBox.addItem (moveText, movePresets);
    oldPresetsBox.setSelectedId (movePresets);

    addAndMakeVisible (newPresetsBox);
    addAndMakeVisible (newPresetsLabel);
    newPresetsBox.setEditableText (false);
    newPresetsBox.addItem (leaveText, leavePresets);
    newPresetsBox.addItem (deleteText, deletePresets);
    newPresetsBox.setSelectedId (leavePresets);
}

void UninstallerDialog::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::TreeView::backgroundColourId, false));
}

void UninstallerDialog::resized()
{
    auto area = getLocalBounds().reduced (margin);

    uninstallButton.changeWidthToFitText (rowHeight);
    uninstallButton.setBounds (area.removeFromBottom (rowHeight).removeFromRight (uninstallButton.getWidth()));
    area.removeFromBottom (gap);

    if (uninstallFinished)
    {
        newPresetsBox.setVisible (false);
        newPresetsLabel.setVisible (false);
        oldPresetsBox.setVisible (false);
        oldPresetsLabel.setVisible (false);
    }
    else
    {
        writeWelcomeText();

        oldPresetsBox.setBounds (area.removeFromBottom (rowHeight));
        oldPresetsLabel.setBounds (area.removeFromBottom (rowHeight));
        area.removeFromBottom (gap);
        newPresetsBox.setBounds (area.removeFromBottom (rowHeight));
        newPresetsLabel.setBounds (area.removeFromBottom (rowHeight));
        area.removeFromBottom (gap);
    }

    logEditor.setBounds (area);
}

void UninstallerDialog::buttonClicked (juce::Button* button)
{
    if (button != &uninstallButton)
        return;

    if (! uninstallFinished)
    {
        runUninstall();
        return;
    }

    if (auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent()))
        window->closeButtonPressed();
}
