#include "catalogue/PluginPayloads.h"

#include "catalogue/ProductNames.h"

namespace
{
const char* const aaxBundle = "/Library/Application Support/Avid/Audio/Plug-Ins/lumeno.aaxplugin";
const char* const auBundle = "/Library/Audio/Plug-Ins/Components/lumeno.component";
const char* const vst2Bundle = "/Library/Audio/Plug-Ins/VST/lumeno.vst";
const char* const vst3Bundle = "/Library/Audio/Plug-Ins/VST3/lumeno.vst3";

using ProductNames::newMaker;
using ProductNames::oldMaker;
} // namespace

juce::String AaxOldPayload::getName() const { return "AAX (pre 1.1.0)"; }
void AaxOldPayload::findFiles() { addIfExists (juce::File (aaxBundle)); }
void AaxOldPayload::findPackages() { addIfRegistered (receiptIdentifier (oldMaker, ".aax")); }

juce::String AuOldPayload::getName() const { return "AU (pre 1.1.0)"; }
void AuOldPayload::findFiles() { addIfExists (juce::File (auBundle)); }
void AuOldPayload::findPackages() { addIfRegistered (receiptIdentifier (oldMaker, ".au")); }

juce::String Vst2OldPayload::getName() const { return "VST2 (pre 1.1.0)"; }
void Vst2OldPayload::findFiles() { addIfExists (juce::File (vst2Bundle)); }
void Vst2OldPayload::findPackages() { addIfRegistered (receiptIdentifier (oldMaker, ".vst")); }

juce::String AaxNewPayload::getName() const { return "AAX"; }
void AaxNewPayload::findFiles() { addIfExists (juce::File (aaxBundle)); }
void AaxNewPayload::findPackages() { addIfRegistered (receiptIdentifier (newMaker, ".aax")); }

juce::String AuNewPayload::getName() const { return "AU"; }
void AuNewPayload::findFiles() { addIfExists (juce::File (auBundle)); }
void AuNewPayload::findPackages() { addIfRegistered (receiptIdentifier (newMaker, ".au")); }

juce::String Vst2NewPayload::getName() const { return "VST2"; }
void Vst2NewPayload::findFiles() { addIfExists (juce::File (vst2Bundle)); }
void Vst2NewPayload::findPackages() { addIfRegistered (receiptIdentifier (newMaker, ".vst")); }

juce::String Vst3Payload::getName() const { return "VST3"; }
void Vst3Payload::findFiles() { addIfExists (juce::File (vst3Bundle)); }
void Vst3Payload::findPackages() { addIfRegistered (receiptIdentifier (newMaker, ".vst3")); }
