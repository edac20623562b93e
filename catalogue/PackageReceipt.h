#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Asks the platform's receipt tool ("pkgutil --pkgs=") whether the installer
    package with exactly this identifier is registered.

    Throws std::runtime_error ("popen() failed!") when the tool cannot be started.
*/
bool isPackageInstalled (juce::String identifier);

/** True when one line of the receipt tool's output is exactly the identifier.
    Lines are split at line feeds only. */
bool receiptOutputNames (const std::string& output, const juce::String& identifier);
