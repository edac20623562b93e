#pragma once

#include "LogTexts.h"

#include <juce_core/juce_core.h>

// The log as a user copies it out of the window: one "\n" per line end.
namespace expectedLog
{
inline const juce::String bannerLine = LogTexts::bannerLine;

inline const juce::String oldBanner = bannerLine + "\n" + LogTexts::oldVersionBanner + "\n" + bannerLine + "\n\n\n";
inline const juce::String newBanner = bannerLine + "\n" + LogTexts::currentVersionBanner + "\n" + bannerLine + "\n\n\n";

// Each component's heading, underlined as long as its name.
inline const juce::String aaxOld = "AAX (pre 1.1.0)\n---------------\n\n";
inline const juce::String auOld = "AU (pre 1.1.0)\n--------------\n\n";
inline const juce::String vst2Old = "VST2 (pre 1.1.0)\n----------------\n\n";
inline const juce::String commonOld = "Common files (pre 1.1.0)\n------------------------\n\n";
inline const juce::String presetsOld = "User preset files (pre 1.1.0)\n-----------------------------\n\n";
inline const juce::String aaxNew = "AAX\n---\n\n";
inline const juce::String auNew = "AU\n--\n\n";
inline const juce::String vst2New = "VST2\n----\n\n";
inline const juce::String vst3 = "VST3\n----\n\n";
inline const juce::String commonNew = "Common files\n------------\n\n";
inline const juce::String presetsNew = "User preset files\n-----------------\n\n";

inline const juce::String removed = juce::String (LogTexts::removed) + "\n";
inline const juce::String receiptRemains = juce::String (LogTexts::receiptRemains) + "\n";
inline const juce::String sectionEnd = "\n\n";

inline juce::String pathRemains (const juce::String& path)
{
    return juce::String (LogTexts::pathRemains) + "\n    " + path + "\n\n";
}

inline const juce::String allRemoved = bannerLine + "\n\n" + LogTexts::allRemoved + "\n\n\n";
inline const juce::String errors = bannerLine + "\n\n" + LogTexts::errors + "\n" + LogTexts::errorsHint + "\n\n\n";

inline const juce::String nothingFound = LogTexts::nothingFound;

inline const juce::String presetsTransferred = juce::String ("\n\n") + LogTexts::presetsTransferred;
inline const juce::String presetsIntoThemselves = juce::String ("\n\n") + LogTexts::presetsIntoThemselves;

inline juce::String presetKept (const juce::String& name)
{
    return juce::String ("\n    ") + LogTexts::presetKept + name;
}

inline juce::String presetsNotTransferred (const juce::String& failedPath)
{
    return juce::String ("\n\n") + LogTexts::presetsNotTransferred + "\n    " + failedPath;
}

inline const juce::String welcome = juce::String (juce::CharPointer_UTF8 (
    "Welcome to the lumeno audio processor uninstaller.\n\n"
    "This program will uninstall all binaries and files installed by the lumeno package, both prior to version 1.1.0 and after.\n\n"
    "It is strongly recommended to use this installer to remove version 1.0.7 or earlier, before installing 1.1.0 or newer.\n\n"
    "NOTE\n\n"
    "The uninstaller needs administrator rights to run. The installer might ask rights for \"osascript\" to make changes \xe2\x80\x93 this is perfecty expected!"));
} // namespace expectedLog
