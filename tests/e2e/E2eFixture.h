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

    /** Starts the program with the launch's options and waits until its dialog
        is on screen; the work folder is this test's, whatever the options say. */
    void start (SandboxOptions options);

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

/** lumeno-uninstall run to its end in the sandbox, once or more per test, in
    this test's work folder; kept when the test failed. */
class ToolTest : public ::testing::Test
{
protected:
    static constexpr const char* needsTwoUids = "the tool runs as a user apart from root only when the sandbox's launcher is started by root";

    void TearDown() override
    {
        if (! HasFailure())
            E2eTest::getWorkFolder().deleteRecursively();
    }
};
