#pragma once

#include "Desktop.h"
#include "InstalledState.h"
#include "MachineSnapshot.h"
#include "ProgramUnderTest.h"
#include "UninstallerWindow.h"

#include <gtest/gtest.h>

/** A desktop of its own for each test, and the real program on a sandboxed machine. */
class E2eTest : public ::testing::Test
{
protected:
    static constexpr int exitTimeoutMs = 60000;

    /** Starts the program on the installed state and waits until its dialog is on screen. */
    void start (const InstalledState& installed, const juce::String& prompt = "allow", const juce::String& home = {}, const juce::String& receiptTool = {}, const juce::String& caseInsensitive = {}, const juce::String& duringPrompt = {});

    /** The same with every option the launch takes; its work folder is this test's. */
    void startWith (ProgramUnderTest::Options options);

    /** Removes the test's folder when it passed; keeps it, with a screenshot, when it failed. */
    void TearDown() override;

public:
    /** Where this test keeps its sandbox folder and what the program printed. */
    static juce::File getWorkFolder();

protected:
    MachineSnapshot snapshot() const { return MachineSnapshot (program->getMachineFolder()); }

    Desktop desktop;
    std::unique_ptr<ProgramUnderTest> program;
    std::unique_ptr<UninstallerWindow> window;
};
