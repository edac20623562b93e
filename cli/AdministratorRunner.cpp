#include "cli/AdministratorRunner.h"

#include <cstdio>
#include <sys/wait.h>

namespace AdministratorRunner
{
bool saysCancelled (const juce::String& errorOutput)
{
    return errorOutput.trimEnd().endsWith ("(-128)");
}

Result run (const juce::String& commandText)
{
    // The runner's errors come through the pipe; what the list prints goes nowhere, as in the window.
    const auto command = "{ " + commandText + "; } 2>&1 >/dev/null";
    auto* pipe = popen (command.toRawUTF8(), "r");

    if (pipe == nullptr)
        return Result::ran;

    juce::MemoryOutputStream errors;
    char buffer[4096];

    while (const auto got = std::fread (buffer, 1, sizeof (buffer), pipe))
        errors.write (buffer, got);

    const auto status = pclose (pipe);
    const auto text = errors.toString();

    if (status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == 1 && saysCancelled (text))
        return Result::cancelled;

    std::fputs (text.toRawUTF8(), stderr);
    return Result::ran;
}
} // namespace AdministratorRunner
