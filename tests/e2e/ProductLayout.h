#pragma once

#include "InstalledState.h"

// Where the product's components live, as the program sees them in the
// sandbox: on Linux JUCE's common application-data folder is /opt.
namespace lumeno
{
inline const juce::String aaxBundle = "/Library/Application Support/Avid/Audio/Plug-Ins/lumeno.aaxplugin";
inline const juce::String auBundle = "/Library/Audio/Plug-Ins/Components/lumeno.component";
inline const juce::String vst2Bundle = "/Library/Audio/Plug-Ins/VST/lumeno.vst";
inline const juce::String vst3Bundle = "/Library/Audio/Plug-Ins/VST3/lumeno.vst3";
inline const juce::String oldCommonFiles = "/opt/Application Support/marl-beck/lumeno";
inline const juce::String newCommonFiles = "/opt/Application Support/marlbeck/lumeno";
inline const juce::String oldPresets = "~/Documents/marl-beck/lumeno";
inline const juce::String newPresets = "~/Documents/marlbeck/lumeno";

inline const juce::String oldAaxReceipt = "com.marl-beck.lumeno.aax";
inline const juce::String oldAuReceipt = "com.marl-beck.lumeno.au";
inline const juce::String oldVst2Receipt = "com.marl-beck.lumeno.vst";
inline const juce::String oldCommonReceipt = "com.marl-beck.lumeno.common";
inline const juce::String newAaxReceipt = "com.marlbeck.lumeno.aax";
inline const juce::String newAuReceipt = "com.marlbeck.lumeno.au";
inline const juce::String newVst2Receipt = "com.marlbeck.lumeno.vst";
inline const juce::String vst3Receipt = "com.marlbeck.lumeno.vst3";
inline const juce::String newCommonReceipt = "com.marlbeck.lumeno.common";

inline const juce::String defaultHome = "/Users/tester";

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
