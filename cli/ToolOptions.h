#pragma once

#include "dialog/run/PresetChoice.h"

#include <juce_core/juce_core.h>

#include <optional>

/** What lumeno-uninstall was asked to do, read from its arguments. */
struct ToolOptions
{
    bool dryRun = false;
    bool json = false;
    bool help = false;
    bool version = false;
    bool quiet = false;
    bool check = false; ///< scan only and say what is installed
    bool allUsers = false; ///< every user's presets, each in their own home
    bool asPresetOwner = false; ///< this program as its own child that acts as a user

    // The window's first choices: new presets kept, old presets copied.
    PresetChoice oldPresets = PresetChoice::copy;
    PresetChoice newPresets = PresetChoice::leave;
    bool oldPresetsGiven = false, newPresetsGiven = false;
    std::optional<juce::String> user;

    std::optional<int> waitSeconds; ///< how long to wait for a lock another run holds
    std::optional<juce::String> logFile; ///< where the run's log is appended
    /** --user's word for the user at the console. */
    static const char* const consoleUser;

    /** The options, or the one line that names the bad argument. */
    struct Parsed;
    static Parsed parse (const juce::StringArray& arguments);

    static const char* const usage;
    static juce::String helpText();

    /** "keep", "delete" or "copy", as the options name a choice. */
    static juce::String nameOf (PresetChoice choice);
};

struct ToolOptions::Parsed
{
    ToolOptions options;
    juce::String error; ///< empty when the arguments were good
};
