#pragma once

#include <juce_core/juce_core.h>

/** lumeno-uninstall from its arguments to its exit status: the choices, the
    lock, the run through the engine, the log or the JSON document. */
namespace ToolRun
{
enum ExitStatus
{
    removed = 0,
    failed = 1,
    refused = 2,
    promptCancelled = 3,
    busy = 75, ///< EX_TEMPFAIL: another run holds the lock, nothing was done

    // --check, as dpkg -s and pgrep answer
    installed = 0, ///< a component of the product is installed
    notInstalled = 1 ///< none is (or the scan had no answer)
};

int run (const juce::StringArray& arguments);
} // namespace ToolRun
