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
const char* const launcherPath = E2E_SANDBOX_LAUNCHER;
const char* const sessionScriptPath = E2E_SESSION_SCRIPT;
const char* const buildFolderPath = E2E_BUILD_FOLDER;

constexpr int windowTimeoutMs = 60000;
} // namespace

juce::File makeSandboxTools (const juce::File& tools, const juce::String& receiptTool, const juce::String& duringPrompt)
{
    const auto standIns = juce::File (buildFolderPath).getChildFile ("sandbox-tools");
    const auto copied = [&] (const char* name, const char* as)
    { return standIns.getChildFile (name).copyFileTo (tools.getChildFile (as)); };
    const auto written = [&] (const char* name, const juce::String& script)
    { return tools.getChildFile (name).replaceWithText ("#!/bin/sh\n" + script, false, false, "\n"); };

    if (! tools.createDirectory())
        throw std::runtime_error ("cannot make " + tools.getFullPathName().toStdString());

    const auto osascriptMade = duringPrompt.isEmpty() ? copied ("osascript", "osascript")
                                                      : copied ("osascript", "osascript-stand-in") && written ("osascript", duringPrompt + "\nexec /sandbox/bin/osascript-stand-in \"$@\"\n");
    const auto pkgutilMade = receiptTool.isEmpty() ? copied ("pkgutil", "pkgutil") : written ("pkgutil", receiptTool);

    if (! osascriptMade || ! copied ("sudo", "sudo") || ! pkgutilMade)
        throw std::runtime_error ("cannot make the tools in " + tools.getFullPathName().toStdString());

    for (const auto* name : { "osascript", "osascript-stand-in", "sudo", "pkgutil" })
        if (tools.getChildFile (name).existsAsFile() && chmod (tools.getChildFile (name).getFullPathName().toRawUTF8(), 0755) != 0)
            throw std::runtime_error (std::string ("cannot make ") + name + " executable");

    return tools;
}

juce::String ProgramUnderTest::whyNoCaseInsensitiveFolders()
{
    return TestSupport::whyNoCaseInsensitiveSandbox (launcherPath);
}

ProgramUnderTest::ProgramUnderTest (const Desktop& desktopToUse, const Options& optionsToUse)
    : desktop (desktopToUse)
    , options (optionsToUse)
{
    const auto& work = options.workFolder;

    if (! work.isAChildOf (juce::File (buildFolderPath)))
        throw std::invalid_argument ("the work folder must lie in the build folder, which the sandbox can see");

    work.deleteRecursively();

    if (! work.createDirectory())
        throw std::runtime_error ("cannot make " + work.getFullPathName().toStdString());

    const auto stateFile = work.getChildFile ("state.tsv");

    if (! stateFile.replaceWithText (juce::String (toStateFileText (options.installed)), false, false, "\n"))
        throw std::runtime_error ("cannot write " + stateFile.getFullPathName().toStdString());

    // The program runs as an ordinary user inside, and reads requests from here.
    if (mkfifo (getRequestsFifo().getFullPathName().toRawUTF8(), 0644) != 0)
        throw std::runtime_error ("cannot make the requests fifo");

    const auto copies = open (getCopiesFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);

    if (copies < 0)
        throw std::runtime_error ("cannot open the copies file");

    juce::StringArray command { launcherPath, "--root", getMachineFolder().getFullPathName(), "--state", stateFile.getFullPathName(), "--prompt", options.prompt };

    if (options.home.isNotEmpty())
        command.addArray ({ "--home", options.home });

    if (options.caseInsensitive.isNotEmpty())
        command.addArray ({ "--case-insensitive", options.caseInsensitive });

    if (options.receiptTool.isNotEmpty() || options.duringPrompt.isNotEmpty())
        command.addArray ({ "--tools", makeSandboxTools (work.getChildFile ("tools"), options.receiptTool, options.duringPrompt).getFullPathName() });

    command.addArray ({ "--bind-ro", buildFolderPath, "--", "/bin/sh", sessionScriptPath, programPath, getRequestsFifo().getFullPathName() });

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
