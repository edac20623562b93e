#include "ProgramUnderTest.h"

#include "CaseInsensitiveSandbox.h"
#include "Wait.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Where the build put what the tests run; the build folder is shown to the
// sandbox read-only, and the tests' work folders lie inside it.
const char* const programPath = E2E_UNINSTALLER_PROGRAM;
const char* const sessionScriptPath = E2E_SESSION_SCRIPT;

constexpr int windowTimeoutMs = 60000;
} // namespace

juce::String ProgramUnderTest::whyNoCaseInsensitiveFolders()
{
    return TestSupport::whyNoCaseInsensitiveSandbox (SandboxLaunch::launcherPath().toStdString());
}

ProgramUnderTest::ProgramUnderTest (const Desktop& desktopToUse, const Options& optionsToUse)
    : desktop (desktopToUse)
    , options (optionsToUse)
{
    SandboxLaunch::prepareWorkFolder (options);
    const auto& work = options.workFolder;

    // The program runs as an ordinary user inside, and reads requests from here.
    if (mkfifo (getRequestsFifo().getFullPathName().toRawUTF8(), 0644) != 0)
        throw std::runtime_error ("cannot make the requests fifo");

    const auto copies = open (getCopiesFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);

    if (copies < 0)
        throw std::runtime_error ("cannot open the copies file");

    auto command = SandboxLaunch::commandFor (options, getMachineFolder());

    if (options.pathFirst.isNotEmpty())
        command.addArray ({ "/bin/sh", "-c", "PATH=\"$0:$PATH\" exec \"$@\"", options.pathFirst });

    command.addArray ({ "/bin/sh", sessionScriptPath, programPath, getRequestsFifo().getFullPathName() });

    const auto output = open (work.getChildFile ("program-output.txt").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const auto errors = open (work.getChildFile ("program-errors.txt").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    try
    {
        if (output < 0 || errors < 0)
            throw std::runtime_error ("cannot open the program's output files");

        session = std::make_unique<TestSupport::RunningProcess> (desktop.launchFor (command), output, errors, copies);
    }
    catch (...)
    {
        for (const auto descriptor : { copies, output, errors })
            if (descriptor >= 0)
                close (descriptor);

        throw;
    }

    for (const auto descriptor : { copies, output, errors })
        close (descriptor);
}

// The session's process group goes with it, sandbox and all.
ProgramUnderTest::~ProgramUnderTest() = default;

juce::File ProgramUnderTest::getMachineFolder() const { return options.workFolder.getChildFile ("machine"); }
juce::File ProgramUnderTest::getRequestsFifo() const { return options.workFolder.getChildFile ("requests"); }
juce::File ProgramUnderTest::getCopiesFile() const { return options.workFolder.getChildFile ("copies.txt"); }

juce::Array<juce::uint32> ProgramUnderTest::findWindows() const
{
    juce::Array<juce::uint32> windows;
    const auto search = desktop.run ({ "xdotool", "search", "--onlyvisible", "--name", "^Uninstaller$" });

    for (const auto& line : juce::StringArray::fromLines (search.output))
        if (line.trim().isNotEmpty())
            windows.add (static_cast<juce::uint32> (line.trim().getLargeIntValue()));

    return windows;
}

juce::uint32 ProgramUnderTest::waitForWindow()
{
    juce::Array<juce::uint32> windows;

    const auto appearedOrEnded = [&]
    {
        windows = findWindows();
        return ! windows.isEmpty() || ! isRunning();
    };

    if (! waitUntil (appearedOrEnded, windowTimeoutMs, 100) || windows.isEmpty())
        throw std::runtime_error ("the program's window did not appear\n" + describeOutput().toStdString());

    return windows.getFirst();
}

void ProgramUnderTest::startAnotherCopy() { request ("again"); }

void ProgramUnderTest::startBeside (const juce::String& shellCommand) { request (shellCommand); }

void ProgramUnderTest::request (const juce::String& line)
{
    int fifo = -1;

    // Opening without blocking fails until the session listens on the fifo.
    const auto opened = [&]
    {
        fifo = open (getRequestsFifo().getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fifo >= 0;
    };

    if (! waitUntil (opened, windowTimeoutMs))
        throw std::runtime_error ("the session does not listen for more copies");

    const auto text = (line + "\n").toStdString();
    const auto written = write (fifo, text.data(), text.size());
    close (fifo);

    if (written != static_cast<ssize_t> (text.size()))
        throw std::runtime_error ("cannot ask the session for another copy");

    ++copiesRequested;
}

int ProgramUnderTest::countFinishedCopies() const
{
    int count = 0;

    for (const auto& line : juce::StringArray::fromLines (getCopiesFile().loadFileAsString()))
        if (line.startsWith ("copy exited "))
            ++count;

    return count;
}

std::optional<int> ProgramUnderTest::waitForAnotherCopyToExit (int timeoutMs)
{
    const auto allEnded = [this]
    { return countFinishedCopies() >= copiesRequested; };

    if (! waitUntil (allEnded, timeoutMs))
        return std::nullopt;

    const auto lines = juce::StringArray::fromLines (getCopiesFile().loadFileAsString().trimEnd());
    return lines[copiesRequested - 1].fromFirstOccurrenceOf ("copy exited ", false, false).getIntValue();
}

bool ProgramUnderTest::isRunning()
{
    return session->isRunning();
}

std::optional<int> ProgramUnderTest::waitForExit (int timeoutMs)
{
    return session->waitForExit (std::chrono::milliseconds (timeoutMs));
}

juce::String ProgramUnderTest::describeOutput() const
{
    const auto output = options.workFolder.getChildFile ("program-output.txt").loadFileAsString();
    const auto errors = options.workFolder.getChildFile ("program-errors.txt").loadFileAsString();
    return "program output: " + output.getLastCharacters (2000) + "\nprogram errors: " + errors.getLastCharacters (2000);
}
