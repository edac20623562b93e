#include "app/UninstallerApplication.h"

#include "app/MainContentComponent.h"
#include "dialog/run/ChildPath.h"

// Set by the build from the app's VERSION, so the bundle and the program agree.
const juce::String UninstallerApplication::getApplicationVersion()
{
    return JUCE_APPLICATION_VERSION_STRING;
}

void UninstallerApplication::initialise (const juce::String&)
{
    // Before anything starts a child: none runs a program from the PATH the window was given.
    ChildPath::useTrusted();

    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void UninstallerApplication::systemRequestedQuit()
{
    // A quit given while the run held the window (Cmd+Q, the title bar's close
    // button) is dropped: only a request made after the log appears ends the program.
    if (mainWindow == nullptr || mainWindow->acceptsCloseRequest())
        quit();
}

void UninstallerApplication::shutdown()
{
    mainWindow = nullptr;
}

UninstallerApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainContentComponent(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void UninstallerApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

bool UninstallerApplication::MainWindow::acceptsCloseRequest() const
{
    const auto* content = dynamic_cast<const MainContentComponent*> (getContentComponent());
    return content == nullptr || content->acceptsCloseRequest();
}

void UninstallerApplication::MainWindow::focusGained (FocusChangeType)
{
    // The window takes the keyboard focus itself when it is activated, and Tab
    // would move nowhere from there: it goes on to the dialog's first control.
    if (auto* content = getContentComponent())
        content->grabKeyboardFocus();
}
