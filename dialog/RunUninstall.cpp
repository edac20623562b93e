#include "dialog/UninstallRun.h"
#include "dialog/UninstallerDialog.h"

namespace
{
class EditorLog : public UninstallRun::Log
{
public:
    explicit EditorLog (juce::TextEditor& editorToWriteTo)
        : editor (editorToWriteTo)
    {
    }

    void clear() override { editor.clear(); }

    void useReportFont() override
    {
        editor.setFont (UninstallerDialog::bodyFont());
    }

    void insert (const juce::String& text) override { editor.insertTextAtCaret (text); }

private:
    juce::TextEditor& editor;

    JUCE_DECLARE_NON_COPYABLE (EditorLog)
};
} // namespace

void UninstallerDialog::runUninstall()
{
    EditorLog log (logEditor);
    UninstallRun (payloads, log).run (oldPresetsBox.getSelectedId(), newPresetsBox.getSelectedId());

    uninstallButton.setButtonText ("close");
    uninstallFinished = true;
    resized();
}
