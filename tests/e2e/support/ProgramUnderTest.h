#pragma once

#include "Desktop.h"
#include "SandboxLaunch.h"

/** The real Uninstaller binary, started inside the sandbox launcher on an
    installed state of its own, on the given desktop. */
class ProgramUnderTest
{
public:
    using Options = SandboxOptions;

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
