#pragma once

#include "InstalledState.h"
#include "StressSupport.h"

#include <string>

// The product as its user knows it: where each component lives, what it is
// called and which receipt it has. The sweep's generator, model and judge all
// work from this table, never from the product's own code.
namespace Sweep
{
using Stress::isWithin;
using Stress::parentOf;
using TestSupport::Entry;
using TestSupport::Listing;

inline constexpr const char* lineEnd = "\r\n";

struct Location
{
    const char* path; ///< "~/" stands for the home folder
    bool folderOnly; ///< listed only when a folder stands there
};

enum LocationIndex
{
    aaxBundle,
    auBundle,
    vst2Bundle,
    vst3Bundle,
    commonOld,
    commonNew,
    presetsOld,
    presetsNew,
    locationCount
};

inline constexpr Location locations[locationCount] = {
    { "/Library/Application Support/Avid/Audio/Plug-Ins/lumeno.aaxplugin", false },
    { "/Library/Audio/Plug-Ins/Components/lumeno.component", false },
    { "/Library/Audio/Plug-Ins/VST/lumeno.vst", false },
    { "/Library/Audio/Plug-Ins/VST3/lumeno.vst3", false },
    { "/opt/Application Support/marl-beck/lumeno", true },
    { "/opt/Application Support/marlbeck/lumeno", true },
    { "~/Documents/marl-beck/lumeno", true },
    { "~/Documents/marlbeck/lumeno", true },
};

struct Component
{
    const char* name;
    bool old;
    int location;
    const char* receipt; ///< nullptr for the presets, which have none
};

inline constexpr Component components[] = {
    { "AAX (pre 1.1.0)", true, aaxBundle, "com.marl-beck.lumeno.aax" },
    { "AU (pre 1.1.0)", true, auBundle, "com.marl-beck.lumeno.au" },
    { "VST2 (pre 1.1.0)", true, vst2Bundle, "com.marl-beck.lumeno.vst" },
    { "Common files (pre 1.1.0)", true, commonOld, "com.marl-beck.lumeno.common" },
    { "AAX", false, aaxBundle, "com.marlbeck.lumeno.aax" },
    { "AU", false, auBundle, "com.marlbeck.lumeno.au" },
    { "VST2", false, vst2Bundle, "com.marlbeck.lumeno.vst" },
    { "VST3", false, vst3Bundle, "com.marlbeck.lumeno.vst3" },
    { "Common files", false, commonNew, "com.marlbeck.lumeno.common" },
    { "User preset files (pre 1.1.0)", true, presetsOld, nullptr },
    { "User preset files", false, presetsNew, nullptr },
};

constexpr int oldPresetsComponent = 9;
constexpr int newPresetsComponent = 10;
using ::expandHome;
} // namespace Sweep
