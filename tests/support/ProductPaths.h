#pragma once

// Where the product's components live, as the program sees them in the
// sandbox (on Linux JUCE's common application-data folder is /opt), and the
// identifiers of its installer receipts.
namespace ProductPaths
{
inline constexpr const char* aaxBundle = "/Library/Application Support/Avid/Audio/Plug-Ins/lumeno.aaxplugin";
inline constexpr const char* auBundle = "/Library/Audio/Plug-Ins/Components/lumeno.component";
inline constexpr const char* vst2Bundle = "/Library/Audio/Plug-Ins/VST/lumeno.vst";
inline constexpr const char* vst3Bundle = "/Library/Audio/Plug-Ins/VST3/lumeno.vst3";
inline constexpr const char* oldCommonFiles = "/opt/Application Support/marl-beck/lumeno";
inline constexpr const char* newCommonFiles = "/opt/Application Support/marlbeck/lumeno";
inline constexpr const char* oldPresets = "~/Documents/marl-beck/lumeno";
inline constexpr const char* newPresets = "~/Documents/marlbeck/lumeno";

inline constexpr const char* oldAaxReceipt = "com.marl-beck.lumeno.aax";
inline constexpr const char* oldAuReceipt = "com.marl-beck.lumeno.au";
inline constexpr const char* oldVst2Receipt = "com.marl-beck.lumeno.vst";
inline constexpr const char* oldCommonReceipt = "com.marl-beck.lumeno.common";
inline constexpr const char* newAaxReceipt = "com.marlbeck.lumeno.aax";
inline constexpr const char* newAuReceipt = "com.marlbeck.lumeno.au";
inline constexpr const char* newVst2Receipt = "com.marlbeck.lumeno.vst";
inline constexpr const char* vst3Receipt = "com.marlbeck.lumeno.vst3";
inline constexpr const char* newCommonReceipt = "com.marlbeck.lumeno.common";

inline constexpr const char* defaultHome = "/Users/tester";
} // namespace ProductPaths
