#pragma once

#include <juce_core/juce_core.h>

/** The throw-away machine that uninstaller-sandbox laid out from its state file.
    A run removes the installation, so it is kept once and put back before each run. */
class SandboxMachine
{
public:
    /** The one machine of this process; kept as it was at first use. */
    static SandboxMachine& get();

    /** Puts every folder of the machine back as it was kept. */
    void restore();

    /** What of the product is still there, and what else is missing that was there. */
    juce::StringArray differencesFromUninstalled() const;

    /** How many of the product's eleven components are present right now. */
    static int countPresentComponents();

private:
    SandboxMachine();

    juce::Array<juce::File> roots;
    juce::File kept;
    juce::StringArray othersKept;

    JUCE_DECLARE_NON_COPYABLE (SandboxMachine)
};
