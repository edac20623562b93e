#pragma once

#include <juce_core/juce_core.h>

// The log as a user copies it out of the window: one "\n" per line end.
namespace expectedLog
{
inline const juce::String bannerLine = "###########################################";

inline const juce::String oldBanner = bannerLine + "\n# pre-1.1.0 version\n" + bannerLine + "\n\n\n";
inline const juce::String newBanner = bannerLine + "\n# Current version\n" + bannerLine + "\n\n\n";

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

inline const juce::String removed = "Component uninstalled succesfully\n";
inline const juce::String receiptRemains = "Unable to remove installation package\n";
inline const juce::String sectionEnd = "\n\n";

inline juce::String pathRemains (const juce::String& path)
{
    return "Unable to remove:\n    " + path + "\n\n";
}

inline const juce::String allRemoved = bannerLine + "\n\nHoorraah! All components were uninstalled succesfully!\n\n\n";
inline const juce::String errors = bannerLine + "\n\nThere was errors in uninstallation!\nPlease check the log above for more information.\n\n\n";

inline const juce::String nothingFound = "Could not find any components to uninstall, so I guess everything is in order.";

inline const juce::String presetsTransferred = "\n\nOld presets transferred to new location";
inline const juce::String presetsIntoThemselves = "\n\nOld presets not transferred: the old and the new preset folder are the same folder, or one lies inside the other";

inline juce::String presetKept (const juce::String& name)
{
    return "\n    Kept the preset already in the new location: " + name;
}

inline juce::String presetsNotTransferred (const juce::String& failedPath)
{
    return "\n\nUnable to transfer all old presets to new location:\n    " + failedPath;
}

inline const juce::String welcome = juce::String (juce::CharPointer_UTF8 (
    "Welcome to the lumeno audio processor uninstaller.\n\n"
    "This program will uninstall all binaries and files installed by the lumeno package, both prior to version 1.1.0 and after.\n\n"
    "It is strongly recommended to use this installer to remove version 1.0.7 or earlier, before installing 1.1.0 or newer.\n\n"
    "NOTE\n\n"
    "The uninstaller needs administrator rights to run. The installer might ask rights for \"osascript\" to make changes \xe2\x80\x93 this is perfecty expected!"));
} // namespace expectedLog
