#include "dialog/UninstallerDialog.h"

#include "dialog/run/RunReport.h"

using RunReport::lineEnd;

juce::Font UninstallerDialog::bodyFont()
{
    return { juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain };
}

void UninstallerDialog::writeWelcomeText()
{
    logEditor.clear();

    const auto alertFont = getLookAndFeel().getAlertWindowFont();
    const auto titleFont = alertFont.withHeight (32.0f).withStyle (juce::Font::bold);
    const auto headingFont = alertFont.withHeight (16.0f).withStyle (juce::Font::bold);
    const auto body = bodyFont();

    const auto insert = [this] (const juce::Font& font, const juce::String& text)
    {
        logEditor.setFont (font);
        logEditor.insertTextAtCaret (text);
    };

    insert (titleFont, juce::String() + "Welcome to the lumeno audio processor uninstaller." + lineEnd + lineEnd);

    insert (body,
            juce::String() + "This program will uninstall all binaries and files installed by the lumeno package, both prior to version 1.1.0 and after." + lineEnd + lineEnd
                + "It is strongly recommended to use this installer to remove version 1.0.7 or earlier, before installing 1.1.0 or newer." + lineEnd + lineEnd);

    insert (headingFont, juce::String() + "NOTE" + lineEnd + lineEnd);

    insert (body,
            juce::String (juce::CharPointer_UTF8 ("The uninstaller needs administrator rights to run. The installer might ask rights for \"osascript\" to make changes \xe2\x80\x93 this is perfecty expected!")));

    // The editor lays its first line out with the current font's height: left at
    // the body font, it would cut off the top of the title.
    logEditor.setFont (titleFont);
    logEditor.setCaretPosition (0);
}
