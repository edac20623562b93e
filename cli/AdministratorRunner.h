#pragma once

#include <juce_core/juce_core.h>

/** Hands the window's command text (osascript with administrator privileges)
    to the shell, as the window does, and tells a cancelled prompt apart. */
namespace AdministratorRunner
{
enum class Result
{
    ran, ///< the prompt was allowed: the list ran, whatever each line gave
    cancelled
};

/** The runner's own messages go to standard error; its output, the list's, never reaches standard output. */
Result run (const juce::String& commandText);

/** True for what osascript prints when the prompt is cancelled. A failed list
    ends in "(N)" with the shell's status N, never negative; only the prompt
    gives "(-128)". */
bool saysCancelled (const juce::String& errorOutput);
} // namespace AdministratorRunner
