#pragma once

#include "LogBuilder.h"

#include <juce_core/juce_core.h>

// The pieces of the log the scenario rows put together, as a user copies it
// out of the window: one "\n" per line end.
namespace expectedLog
{
inline const juce::String bannerLine = LogTexts::bannerLine;

inline const juce::String oldVersionBanner = copiedLog.oldVersionBanner();
inline const juce::String currentVersionBanner = copiedLog.currentVersionBanner();

inline const juce::String aaxOld = copiedLog.heading ("AAX (pre 1.1.0)");
inline const juce::String auOld = copiedLog.heading ("AU (pre 1.1.0)");
inline const juce::String vst2Old = copiedLog.heading ("VST2 (pre 1.1.0)");
inline const juce::String commonOld = copiedLog.heading ("Common files (pre 1.1.0)");
inline const juce::String presetsOld = copiedLog.heading ("User preset files (pre 1.1.0)");
inline const juce::String aaxNew = copiedLog.heading ("AAX");
inline const juce::String auNew = copiedLog.heading ("AU");
inline const juce::String vst2New = copiedLog.heading ("VST2");
inline const juce::String vst3 = copiedLog.heading ("VST3");
inline const juce::String commonNew = copiedLog.heading ("Common files");
inline const juce::String presetsNew = copiedLog.heading ("User preset files");

inline const juce::String removed = copiedLog.removed();
inline const juce::String receiptRemains = copiedLog.receiptRemains();
inline const juce::String sectionEnd = copiedLog.sectionEnd();

inline juce::String pathRemains (const juce::String& path) { return copiedLog.pathRemains (path.toStdString()); }

inline const juce::String allRemoved = copiedLog.summary (true);
inline const juce::String errors = copiedLog.summary (false);

inline const juce::String nothingFound = LogTexts::nothingFound;

inline const juce::String presetsTransferred = copiedLog.presetsTransferred();
inline const juce::String presetsIntoThemselves = copiedLog.presetsIntoThemselves();

inline juce::String presetKept (const juce::String& name) { return copiedLog.presetKept (name.toStdString()); }
inline juce::String presetsNotTransferred (const juce::String& failedPath) { return copiedLog.presetsNotTransferred (failedPath.toStdString()); }

inline const juce::String welcome = juce::String (juce::CharPointer_UTF8 (
    "Welcome to the lumeno audio processor uninstaller.\n\n"
    "This program will uninstall all binaries and files installed by the lumeno package, both prior to version 1.1.0 and after.\n\n"
    "It is strongly recommended to use this installer to remove version 1.0.7 or earlier, before installing 1.1.0 or newer.\n\n"
    "NOTE\n\n"
    "The uninstaller needs administrator rights to run. The installer might ask rights for \"osascript\" to make changes \xe2\x80\x93 this is perfecty expected!"));
} // namespace expectedLog
