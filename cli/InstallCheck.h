#pragma once

#include "catalogue/Payload.h"

/** lumeno-uninstall --check: scans, changes nothing, says what is installed.
    Its status is that of dpkg -s or pgrep: 0 when any component is installed,
    1 when none is (or the scan failed, which it says). */
namespace InstallCheck
{
/** Scans and prints the text or, with json, the document; the status. */
int run (bool json);

/** What is installed, each component with its paths and receipts; or that nothing is. */
juce::String text (const juce::OwnedArray<Payload>& payloads);
} // namespace InstallCheck
