#pragma once

#include "InstalledState.h"

#include <juce_core/juce_core.h>

/** What a test sets for one start of the sandbox launcher, whatever it then runs inside. */
struct SandboxOptions
{
    /** Emptied first, and kept afterwards so a failure can be looked into. */
    juce::File workFolder;

    InstalledState installed;

    /** The stand-in's answer to the administrator prompt: "allow" or "cancel". */
    juce::String prompt = "allow";

    /** The user's home folder inside the sandbox; empty for the launcher's default. */
    juce::String home;

    /** A shell script that stands in for the receipt tool; empty for the sandbox's own. */
    juce::String receiptTool;

    /** A shell script that root's list runs, where it calls sudo, before the
        sandbox's own sudo takes over; empty for none. It lies where the
        program's own PATH finds it, as nothing on a caller's PATH is run. */
    juce::String beforeSudo;

    /** The launcher's --case-insensitive folders ("home", "library", "both"); empty for none. */
    juce::String caseInsensitive;

    /** The launcher's --second-user: tester2 (uid 502) beside tester, state lines under "~tester2/". */
    bool secondUser = false;

    /** The launcher's --console: who owns /dev/console ("user", "second", "root"); empty for no console. */
    juce::String console;

    /** A shell script the user's side runs while the administrator prompt is
        open, before the prompt is answered; empty for none. */
    juce::String duringPrompt;

    /** A folder put first on the PATH the program is started with, as a
        caller's own PATH may have it (sudo on a Mac keeps it); empty for none. */
    juce::String pathFirst;
};

namespace SandboxLaunch
{
/** Empties the work folder, which must lie in the build folder the sandbox sees,
    and writes the state file into it. */
void prepareWorkFolder (const SandboxOptions& options);

/** The launcher's command for a machine folder, up to and including "--". */
juce::StringArray commandFor (const SandboxOptions& options, const juce::File& machine);

/** Where the build put the launcher. */
juce::String launcherPath();
} // namespace SandboxLaunch

/** The sandbox's own stand-ins, but for a receipt tool of the test's own (a shell
    script), and an osascript that first runs the test's script as the user, then hands on. */
juce::File makeSandboxTools (const juce::File& tools, const SandboxOptions& options);
