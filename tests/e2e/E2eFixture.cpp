#include "E2eFixture.h"

#include <unistd.h>

void E2eTest::start (SandboxOptions options)
{
    options.workFolder = getWorkFolder();
    program = std::make_unique<ProgramUnderTest> (desktop, options);
    window = std::make_unique<UninstallerWindow> (desktop, program->waitForWindow());
    window->waitUntilDrawn();
}

void E2eTest::TearDown()
{
    if (! HasFailure())
    {
        // Ended first, so nothing in the sandbox still writes to its folder.
        window = nullptr;
        program = nullptr;
        getWorkFolder().deleteRecursively();
        return;
    }

    if (window != nullptr && program != nullptr && program->isRunning())
        window->keepScreenshot (getWorkFolder().getChildFile ("failure.png"));
}

juce::File E2eTest::getWorkFolder()
{
    // The process id keeps runs of the same test apart, as with ctest --repeat
    // or two test runs at once.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto name = juce::String (test->test_suite_name()) + "." + test->name() + "." + juce::String (getpid());
    return juce::File (E2E_WORK_FOLDER).getChildFile (name.replaceCharacter ('/', '-'));
}
