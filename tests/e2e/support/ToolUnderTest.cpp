#include "ToolUnderTest.h"

#include "ChildProcess.h"

#include <stdexcept>

namespace
{
const char* const toolPath = E2E_TOOL_PROGRAM;

juce::String quotedForShell (const juce::String& word) { return "'" + word.replace ("'", "'\\''") + "'"; }

juce::String asAppleScriptString (const juce::String& text) { return text.replace ("\\", "\\\\").replace ("\"", "\\\""); }
} // namespace

ToolUnderTest::ToolUnderTest (const Options& optionsToUse)
    : options (optionsToUse)
{
    SandboxLaunch::prepareWorkFolder (options);
}

juce::String ToolUnderTest::program() { return toolPath; }

juce::File ToolUnderTest::getMachineFolder() const { return options.workFolder.getChildFile ("machine"); }

juce::File ToolUnderTest::layOutTwin()
{
    const auto twin = options.workFolder.getChildFile ("machine-before");

    if (launch (twin, { "true" }).exitCode != 0)
        throw std::runtime_error ("the launcher could not lay the state out");

    return twin;
}

ToolUnderTest::Result ToolUnderTest::run (const juce::StringArray& arguments)
{
    std::vector<std::string> inside;

    if (options.pathFirst.isNotEmpty())
        inside = { "/bin/sh", "-c", "PATH=\"$0:$PATH\" exec \"$@\"", options.pathFirst.toStdString() };

    inside.push_back (toolPath);

    for (const auto& argument : arguments)
        inside.push_back (argument.toStdString());

    return launch (getMachineFolder(), asCaller (inside));
}

ToolUnderTest::Result ToolUnderTest::runScript (const juce::String& script, const juce::StringArray& arguments)
{
    std::vector<std::string> inside { "/bin/sh", "-c", script.toStdString(), "sh", toolPath };

    for (const auto& argument : arguments)
        inside.push_back (argument.toStdString());

    return launch (getMachineFolder(), asCaller (inside));
}

std::vector<std::string> ToolUnderTest::asCaller (const std::vector<std::string>& command) const
{
    if (! options.asRoot)
        return command;

    // The sandbox's root side runs what its administrator prompt lets through:
    // here the command, with the caller's streams, as root.
    juce::String line;

    for (const auto& word : command)
        line << (line.isEmpty() ? "" : " ") << quotedForShell (juce::String::fromUTF8 (word.c_str()));

    return { "osascript", "-e", ("do shell script \"" + asAppleScriptString (line) + "\" with administrator privileges").toStdString() };
}

ToolUnderTest::Result ToolUnderTest::launch (const juce::File& machine, const std::vector<std::string>& inside)
{
    machine.deleteRecursively();

    std::vector<std::string> command;

    for (const auto& word : SandboxLaunch::commandFor (options, machine))
        command.push_back (word.toStdString());

    command.insert (command.end(), inside.begin(), inside.end());

    TestSupport::Launch launchOptions (command);
    launchOptions.timeout = std::chrono::milliseconds (120000);
    const auto outcome = TestSupport::run (launchOptions);

    if (outcome.timedOut)
        throw std::runtime_error ("the tool did not finish");

    Result result;
    result.exitCode = outcome.exitCode;
    result.out = juce::String::fromUTF8 (outcome.out.data(), static_cast<int> (outcome.out.size()));

    // The launcher's own note about a sandbox of one uid is not the tool's.
    for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (outcome.err.data(), static_cast<int> (outcome.err.size()))))
        if (line.isNotEmpty() && ! line.startsWith ("uninstaller-sandbox: not started by root"))
            result.err << line << "\n";

    return result;
}
