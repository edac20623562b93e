#pragma once

#include "InstalledState.h"
#include "ProductPaths.h"

// The product's paths and receipts as the end-to-end tests compose them.
namespace lumeno
{
inline const juce::String aaxBundle = ProductPaths::aaxBundle;
inline const juce::String auBundle = ProductPaths::auBundle;
inline const juce::String vst2Bundle = ProductPaths::vst2Bundle;
inline const juce::String vst3Bundle = ProductPaths::vst3Bundle;
inline const juce::String oldCommonFiles = ProductPaths::oldCommonFiles;
inline const juce::String newCommonFiles = ProductPaths::newCommonFiles;
inline const juce::String oldPresets = ProductPaths::oldPresets;
inline const juce::String newPresets = ProductPaths::newPresets;

inline const juce::String oldAaxReceipt = ProductPaths::oldAaxReceipt;
inline const juce::String oldAuReceipt = ProductPaths::oldAuReceipt;
inline const juce::String oldVst2Receipt = ProductPaths::oldVst2Receipt;
inline const juce::String oldCommonReceipt = ProductPaths::oldCommonReceipt;
inline const juce::String newAaxReceipt = ProductPaths::newAaxReceipt;
inline const juce::String newAuReceipt = ProductPaths::newAuReceipt;
inline const juce::String newVst2Receipt = ProductPaths::newVst2Receipt;
inline const juce::String vst3Receipt = ProductPaths::vst3Receipt;
inline const juce::String newCommonReceipt = ProductPaths::newCommonReceipt;

inline const juce::String defaultHome = ProductPaths::defaultHome;

/** A plug-in bundle as an installer leaves it: a folder with a little inside. */
inline InstalledState bundle (const juce::String& path)
{
    return { folder (path + "/Contents/MacOS"), file (path + "/Contents/Info.plist", "<plist>lumeno</plist>") };
}

/** A program path with "~" spelt out as the program writes it in the log. */
inline juce::String inHome (const juce::String& home, const juce::String& path)
{
    return path.startsWith ("~/") ? home + path.substring (1) : path;
}
} // namespace lumeno
