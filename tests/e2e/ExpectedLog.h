#pragma once

#include "LogBuilder.h"

#include <juce_core/juce_core.h>

// The pieces of the log the scenario rows put together, as a user copies it
// out of the window: one "\n" per line end. Each is the log builder's.
namespace expectedLog
{
inline const juce::String bannerLine = LogTexts::bannerLine;

inline const juce::String oldVersionBanner = copiedLog.oldVersionBanner();
inline const juce::String currentVersionBanner = copiedLog.currentVersionBanner();

// The components' names, as their sections head them.
inline const juce::String aaxOld ("AAX (pre 1.1.0)");
inline const juce::String auOld ("AU (pre 1.1.0)");
inline const juce::String vst2Old ("VST2 (pre 1.1.0)");
inline const juce::String commonOld ("Common files (pre 1.1.0)");
inline const juce::String presetsOld ("User preset files (pre 1.1.0)");
inline const juce::String aaxNew ("AAX");
inline const juce::String auNew ("AU");
inline const juce::String vst2New ("VST2");
inline const juce::String vst3 ("VST3");
inline const juce::String commonNew ("Common files");
inline const juce::String presetsNew ("User preset files");

// A component's whole section, by what became of it.
inline juce::String removed (const juce::String& component) { return copiedLog.componentRemoved (component.toStdString()); }
inline juce::String pathLeft (const juce::String& component, const juce::String& path) { return copiedLog.componentLeft (component.toStdString(), path.toStdString()); }
inline juce::String pathAndReceiptLeft (const juce::String& component, const juce::String& path) { return copiedLog.componentAndReceiptLeft (component.toStdString(), path.toStdString()); }
inline juce::String receiptLeft (const juce::String& component) { return copiedLog.receiptLeft (component.toStdString()); }
inline juce::String linkRemoved (const juce::String& component, const juce::String& link, const juce::String& leadsTo) { return copiedLog.linkRemoved (component.toStdString(), link.toStdString(), leadsTo.toStdString()); }

/** The section of a component the run left alone, saying WHY, PATH and where it leads. */
inline juce::String leftAlone (const juce::String& component, const juce::String& why, const juce::String& path, const juce::String& leadsTo)
{
    return copiedLog.componentLeftAlone (component.toStdString(), LogBuilder::leftAlone (why.toStdString(), path.toStdString(), leadsTo.toStdString()));
}

/** The section of a component that holds the one line given. */
inline juce::String sectionSaying (const juce::String& component, const juce::String& line) { return copiedLog.componentLeftAlone (component.toStdString(), line.toStdString()); }

inline juce::String scanFailed (const juce::String& why) { return copiedLog.scanFailed (why.toStdString()); }

inline const juce::String allRemoved = copiedLog.summary (true);
inline const juce::String errors = copiedLog.summary (false);

inline const juce::String nothingFound = LogTexts::nothingFound;

inline const juce::String presetsTransferred = copiedLog.presetsTransferred();
inline const juce::String presetsIntoThemselves = copiedLog.presetsIntoThemselves();

inline juce::String presetKept (const juce::String& name) { return copiedLog.presetKept (name.toStdString()); }
inline juce::String presetsNotTransferred (const juce::String& failedPath) { return copiedLog.presetsNotTransferred (failedPath.toStdString()); }
inline juce::String notTransferredToo (const juce::String& path) { return copiedLog.notTransferredToo (path.toStdString()); }

inline const juce::String welcome = juce::String (juce::CharPointer_UTF8 (
    "Welcome to the lumeno audio processor uninstaller.\n\n"
    "This program will uninstall all binaries and files installed by the lumeno package, both prior to version 1.1.0 and after.\n\n"
    "It is strongly recommended to use this installer to remove version 1.0.7 or earlier, before installing 1.1.0 or newer.\n\n"
    "NOTE\n\n"
    "The uninstaller needs administrator rights to run. The installer might ask rights for \"osascript\" to make changes \xe2\x80\x93 this is perfecty expected!"));
} // namespace expectedLog
