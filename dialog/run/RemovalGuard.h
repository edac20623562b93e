#pragma once

#include "catalogue/Payload.h"
#include "dialog/run/PresetChoice.h"
#include "dialog/run/PresetReach.h"
#include "dialog/run/RunCommands.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

/** Decides, after the scan and before the prompt, which of the found locations
    root may remove, and how. Each location is resolved once, as the user, so
    that root removes exactly what was examined: nothing that is, holds or lies
    in presets that stay, nothing in a home folder or out of the folder it
    belongs in, and nothing a rename or link made later could redirect: where
    others than root may change the way to a location, root's line removes the
    entry examined here (by device and inode) or nothing. The
    preset folders are looked at only when a choice or a location needs them.
    When a choice deletes presets, the kept folder is looked into as well, and
    nothing it reaches through links is removed either. */
class RemovalGuard final
{
public:
    RemovalGuard (PresetChoice oldPresetsChoice, PresetChoice newPresetsChoice);

    /** Moves each location of the payload that must stay from files to leftAlone,
        notes each one that is a link in links, and gives, in files order, what
        root is to remove for each one left in files (a folder both preset
        choices delete is listed once). */
    juce::Array<RunCommands::Removal> admit (Payload& payload);

private:
    struct PresetFolder
    {
        bool old;
        bool stays;
        bool neededByTheChoices;
        std::optional<std::optional<std::string>> realPath;
        bool looksInside; ///< its presets stay while the other folder's go: what it reaches counts
        std::unique_ptr<PresetReach> reach = {};
    };

    const std::optional<std::string>& realPathOf (PresetFolder& folder);
    const PresetReach* reachOf (PresetFolder& folder);
    bool mayLeadIntoPresets (const std::string& target) const;
    std::optional<Payload::Untouched> reasonToLeave (const Payload& payload, const juce::File& location, const std::string& target);

    PresetFolder oldPresets, newPresets;
    std::optional<std::string> realHome;
    std::vector<std::string> homes;
    std::vector<std::string> presetTargets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemovalGuard)
};
