#include "cli/AdministratorRunner.h"

#include "cli/ChildGroup.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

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
    int channel[2];

    if (pipe (channel) != 0)
        return Result::ran;

    const auto child = ChildGroup::start();

    if (child < 0)
    {
        close (channel[0]);
        close (channel[1]);
        return Result::ran;
    }

    if (child == 0)
    {
        close (channel[0]);
        dup2 (channel[1], STDOUT_FILENO);
        close (channel[1]);
        execl ("/bin/sh", "sh", "-c", command.toRawUTF8(), static_cast<char*> (nullptr));
        _exit (127);
    }

    close (channel[1]);
    std::string errors;

    // A stop ends the runner: it may wait on the prompt for as long as nobody answers.
    const auto status = ChildGroup::finish (child, ChildGroup::WhenStopped::end, channel[0], &errors);
    const auto text = juce::String::fromUTF8 (errors.data(), static_cast<int> (errors.size()));

    if (status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == 1 && saysCancelled (text))
        return Result::cancelled;

    std::fputs (text.toRawUTF8(), stderr);
    return Result::ran;
}
} // namespace AdministratorRunner
