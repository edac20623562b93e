#pragma once

#include "MachineSnapshot.h"
#include "SandboxLaunch.h"
#include "ToolUnderTest.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// The e2e table: installed states, the choices in the two lists, and what the
// run must leave and log. Every row runs through the window and through the tool.
namespace ScenarioTable
{
/** Positions in the lists, top first, as the user sees them. */
enum class OldPresets
{
    leave = 0,
    remove = 1,
    move = 2
};

enum class NewPresets
{
    leave = 0,
    remove = 1
};

struct Scenario
{
    const char* name;

    /** Laid out after the decoys. */
    InstalledState installed;

    OldPresets oldPresets;
    NewPresets newPresets;
    juce::String expectedLog;

    /** Removed with everything inside; a receipt line stands for its receipt. */
    InstalledState gone = {};

    /** What the run makes, with the content it must have. */
    InstalledState made = {};

    /** The launch's own settings (the prompt's answer, the home, a receipt tool
        of the row's own, a disk that ignores letter case); its installed state
        and the user's side during the prompt come from the row (launchOf). */
    SandboxOptions launch = {};

    /** The scenario needs the program to run as a user apart from root, which
        the sandbox gives only when its launcher is started by root. Owners and
        modes (access lines) always do: uid 0 in a sandbox of one uid passes them. */
    bool needsTwoUids = false;

    /** A folder on the way that a process of the user's swaps, while the
        prompt is open, for a link to swapTo; it is moved aside to FOLDER-aside.
        With swapByRename, the folder swapTo is renamed onto it instead. */
    juce::String swapped = {};
    juce::String swapTo = {};
    bool swapByRename = false;

    /** The user's side of the swap, as a shell script. */
    juce::String duringPrompt() const;

    bool runsOnlyWithTwoUids() const;
};

void PrintTo (const Scenario& scenario, std::ostream* stream);

std::vector<Scenario> scenarios();

/** Names each test of the table after its row. */
std::string rowName (const ::testing::TestParamInfo<Scenario>& row);

/** The row of that name; throws if there is none. */
const Scenario& scenarioNamed (const juce::String& name);

/** What the launcher is given for the row: its state with the decoys, its
    settings, and the user's side during the prompt. */
SandboxOptions launchOf (const Scenario& scenario);

/** The machine as the scenario leaves it: without what goes, with what the run makes. */
MachineSnapshot expectedAfter (const Scenario& scenario, const MachineSnapshot& before);

/** Every component of both layouts, with a preset on each side and every receipt. */
InstalledState everything();
InstalledState oldPresetFiles();

/** The user's own pkgutil, sudo and osascript in ~/bin (usersOwnToolsFolder
    outside the sandbox): each one that runs leaves a mark at usersOwnToolsMarks. */
InstalledState usersOwnTools();
extern const juce::String usersOwnToolsFolder;
extern const juce::String usersOwnToolsMarks;

// The row through lumeno-uninstall.

/** The lines the tool prints before it acts: the two choices, then an empty line. */
juce::String toolChoices (const Scenario& scenario, const juce::String& owner = {});

/** The window's log as the tool prints it: ending in a line feed. */
juce::String asToolPrintsIt (const juce::String& log);

/** What the log adds to an old preset whose name a different preset takes. */
extern const juce::String nameTaken;

/** The exit status a run with this log gives: an old preset whose name a
    different preset has in the new folder is named, and is no failure. */
int toolStatusFor (const Scenario& scenario);

juce::StringArray toolArguments (const Scenario& scenario);

ToolUnderTest::Options toolOptionsFor (const Scenario& scenario, const juce::File& workFolder);
} // namespace ScenarioTable
