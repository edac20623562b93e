#include "dialog/UninstallerDialog.h"

#include "dialog/run/RunLock.h"
#include "dialog/run/UninstallRun.h"

namespace
{
const char* const leaveText = "Don't do anything, you need to remove them manually";
const char* const deleteText = "Delete them";
// The choice copies: the old folder stays.
const char* const copyText = "Move to the new location for version 1.1.0 and later";
const char* const busyText = "Another uninstall of lumeno is running (lumeno-uninstall, or another Uninstaller window). Nothing was changed. Try again when it has finished.";

constexpr int margin = 10;
constexpr int rowHeight = 24;
constexpr int gap = 10;

// Tab and Shift+Tab go through the questions top down, then the button, then the log.
enum FocusOrder
{
    newPresetsFirst = 1,
    oldPresetsSecond,
    buttonThird,
    logLast
};

class EditorLog final : public UninstallRun::Log
{
public:
    explicit EditorLog (juce::TextEditor& editorToWriteTo)
        : editor (editorToWriteTo)
    {
    }

    // The report is set in the body font, whatever the window showed before.
    void start() override
    {
        editor.clear();
        editor.setFont (UninstallerDialog::bodyFont());
    }

    void insert (const juce::String& text) override { editor.insertTextAtCaret (text); }

private:
    juce::TextEditor& editor;

    JUCE_DECLARE_NON_COPYABLE (EditorLog)
};
} // namespace

UninstallerDialog::UninstallerDialog()
{
    addAndMakeVisible (uninstallButton);
    uninstallButton.addListener (this);
    uninstallButton.addKeyListener (&buttonKeys);
    uninstallButton.setExplicitFocusOrder (buttonThird);

    addAndMakeVisible (logEditor);
    logEditor.setMultiLine (true, true);
    logEditor.setReadOnly (true);
    logEditor.setTitle ("Welcome");
    logEditor.setExplicitFocusOrder (logLast);

    addAndMakeVisible (oldPresetsBox);
    addAndMakeVisible (oldPresetsLabel);
    oldPresetsBox.setEditableText (false);
    oldPresetsBox.addItem (leaveText, itemIdOf (PresetChoice::leave));
    oldPresetsBox.addItem (deleteText, itemIdOf (PresetChoice::remove));
    oldPresetsBox.addItem (copyText, itemIdOf (PresetChoice::copy));
    oldPresetsBox.setSelectedId (itemIdOf (PresetChoice::copy));
    oldPresetsBox.setTitle (oldPresetsLabel.getText());
    oldPresetsBox.setExplicitFocusOrder (oldPresetsSecond);

    addAndMakeVisible (newPresetsBox);
    addAndMakeVisible (newPresetsLabel);
    newPresetsBox.setEditableText (false);
    newPresetsBox.addItem (leaveText, itemIdOf (PresetChoice::leave));
    newPresetsBox.addItem (deleteText, itemIdOf (PresetChoice::remove));
    newPresetsBox.setSelectedId (itemIdOf (PresetChoice::leave));
    newPresetsBox.setTitle (newPresetsLabel.getText());
    newPresetsBox.setExplicitFocusOrder (newPresetsFirst);
}

UninstallerDialog::~UninstallerDialog()
{
    uninstallButton.removeKeyListener (&buttonKeys);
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
        runUninstall();
    else if (freshPress.isFreshClick())
        closeWindow();
}

bool UninstallerDialog::ButtonKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (! key.isKeyCode (juce::KeyPress::returnKey) && ! key.isKeyCode (juce::KeyPress::spaceKey))
        return false;

    dialog.pressedFromKeyboard (key);
    return true;
}

void UninstallerDialog::pressedFromKeyboard (const juce::KeyPress& key)
{
    // Acted on at once rather than posted, as the button itself would post it:
    // the run then starts from the input handler, which deals with all the
    // input that waited through the run before the message marking its end.
    if (! uninstallFinished)
        runUninstall();
    else if (freshPress.isFreshKey (key))
        closeWindow();
}

void UninstallerDialog::closeWindow()
{
    if (auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent()))
        window->closeButtonPressed();
}

void UninstallerDialog::runUninstall()
{
    EditorLog log (logEditor);

    // Taken for the run only: a window left open never holds up another run.
    RunLock lock;

    switch (lock.take())
    {
        case RunLock::State::taken:
            UninstallRun (payloads, log).run (presetChoiceFromId (oldPresetsBox.getSelectedId()), presetChoiceFromId (newPresetsBox.getSelectedId()));
            break;
        case RunLock::State::heldElsewhere:
            log.start();
            log.insert (busyText);
            break;
        case RunLock::State::unusable:
            log.start();
            log.insert (juce::String ("Cannot take the lock ") + RunLock::path + ": " + lock.problem() + ". Nothing was changed.");
            break;
    }

    uninstallButton.setButtonText ("close");
    logEditor.setTitle ("Uninstall log");
    uninstallFinished = true;
    resized();

    uninstallButton.grabKeyboardFocus();
    freshPress.runEnded();
}
