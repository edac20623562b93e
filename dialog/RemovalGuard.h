#pragma once

#include "catalogue/Payload.h"
#include "dialog/PresetChoice.h"

#include <optional>
#include <string>

/** Decides, after the scan and before the prompt, which of the found locations
    root may remove, and under which path. Each location is resolved once, as the
    user, so that root removes exactly what was examined: nothing that is, holds
    or lies in presets that stay, and nothing a link swapped in later could
    redirect. */
class RemovalGuard final
{
public:
    RemovalGuard (PresetChoice oldPresetsChoice, PresetChoice newPresetsChoice);

    /** Moves each location of the payload that must stay from files to leftAlone,
        and gives, in files order, the path to remove for each one that is left in files. */
    juce::StringArray admit (Payload& payload) const;

private:
    struct PresetFolder
    {
        std::optional<std::string> realPath;
        bool stays;
    };

    std::optional<Payload::Untouched::Reason> reasonToLeave (const Payload& payload, const std::string& target) const;

    PresetFolder oldPresets, newPresets;
    std::optional<std::string> realHome;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemovalGuard)
};
