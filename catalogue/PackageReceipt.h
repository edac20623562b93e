#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Asks the platform's receipt tool ("pkgutil --pkgs=") whether the installer
    package with exactly this identifier is registered.

    Throws std::runtime_error when there is no answer to trust: the tool cannot
    be started ("popen() failed!"), the shell could not run it (exit 126 or
    127), a signal ended it, it printed more than 1 MiB or a NUL byte, or its
    output could not be read. Any other exit status leaves the answer to the
    output, so "none matched" (exit 1 and nothing printed) is simply false.
*/
bool isPackageInstalled (juce::String identifier);

/** True when one line of the receipt tool's output is exactly the identifier.
    Lines are split at line feeds only. */
bool outputListsIdentifier (const std::string& output, const juce::String& identifier);
