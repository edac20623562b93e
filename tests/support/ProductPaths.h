#pragma once

#include <string>

// Where the product's components live, as the program sees them in the
// sandbox (on Linux JUCE's common application-data folder is /opt), and the
// identifiers of its installer receipts.
namespace ProductPaths
{
inline const std::string aaxBundle = "/Library/Application Support/Avid/Audio/Plug-Ins/lumeno.aaxplugin";
inline const std::string auBundle = "/Library/Audio/Plug-Ins/Components/lumeno.component";
inline const std::string vst2Bundle = "/Library/Audio/Plug-Ins/VST/lumeno.vst";
inline const std::string vst3Bundle = "/Library/Audio/Plug-Ins/VST3/lumeno.vst3";
inline const std::string oldCommonFiles = "/opt/Application Support/marl-beck/lumeno";
inline const std::string newCommonFiles = "/opt/Application Support/marlbeck/lumeno";
inline const std::string oldPresets = "~/Documents/marl-beck/lumeno";
inline const std::string newPresets = "~/Documents/marlbeck/lumeno";

inline const std::string oldAaxReceipt = "com.marl-beck.lumeno.aax";
inline const std::string oldAuReceipt = "com.marl-beck.lumeno.au";
inline const std::string oldVst2Receipt = "com.marl-beck.lumeno.vst";
inline const std::string oldCommonReceipt = "com.marl-beck.lumeno.common";
inline const std::string newAaxReceipt = "com.marlbeck.lumeno.aax";
inline const std::string newAuReceipt = "com.marlbeck.lumeno.au";
inline const std::string newVst2Receipt = "com.marlbeck.lumeno.vst";
inline const std::string vst3Receipt = "com.marlbeck.lumeno.vst3";
inline const std::string newCommonReceipt = "com.marlbeck.lumeno.common";

inline const std::string defaultHome = "/Users/tester";
} // namespace ProductPaths
