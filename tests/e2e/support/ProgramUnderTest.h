#pragma once

#include "Desktop.h"
#include "InstalledState.h"

/** The sandbox's own stand-ins, but for a receipt tool of the test's own (a shell
    script), and an osascript that first runs the test's script as the user, then hands on. */
juce::File makeSandboxTools (const juce::File& tools, const juce::String& receiptTool, const juce::String& duringPrompt);

/** The real Uninstaller binary, started inside the sandbox launcher on an
    installed state of its own, on the given desktop. */
class ProgramUnderTest
{
public:
    struct Options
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

        /** The launcher's --case-insensitive folders ("home", "library", "both"); empty for none. */
        juce::String caseInsensitive;

        /** A shell script the user's side runs while the administrator prompt is
            open, before the prompt is answered; empty for none. */
        juce::String duringPrompt;
    };

    /** Why the launcher cannot serve folders case-insensitively here; empty when it can. */
    static juce::String whyNoCaseInsensitiveFolders();

    ProgramUnderTest (const Desktop& desktop, const Options& options);

    /** Ends the sandbox and everything in it if the test left it running. */
    ~ProgramUnderTest();

    /** The throw-away folder that holds the sandbox's /Library, /opt, home and receipts. */
    juce::File getMachineFolder() const;

    /** Visible windows titled "Uninstaller". */
    juce::Array<juce::uint32> findWindows() const;

    /** The program's window once it is on screen; throws if it never comes. */
    juce::uint32 waitForWindow();

    /** Starts one more copy of the program in the same sandbox, beside the running one. */
    void startAnotherCopy();

    /** Runs a shell command in the same sandbox, beside the program, as the
        program's user; its status is waited for as a copy's is. */
    void startBeside (const juce::String& shellCommand);

    /** The exit status of the copy started last, or nothing if it is still running. */
    std::optional<int> waitForAnotherCopyToExit (int timeoutMs);

    bool isRunning();

    /** The exit status of the program, or nothing if it still runs after the time. */
    std::optional<int> waitForExit (int timeoutMs);

    /** What the launcher and the program printed, for failure messages. */
    juce::String describeOutput() const;

private:
    void request (const juce::String& line);
    juce::File getRequestsFifo() const;
    juce::File getCopiesFile() const;
    int countFinishedCopies() const;

    const Desktop& desktop;
    Options options;
    std::unique_ptr<TestSupport::RunningProcess> session;
    int copiesRequested = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramUnderTest)
};
