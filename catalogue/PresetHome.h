#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** The home folder whose presets a run reads, removes and copies: the user's
    own, unless a caller running as root for another user names theirs. */
namespace PresetHome
{
/** From now on the presets are those in this home (its path as the system's
    bytes). HOME is set to it as well, so that every lookup agrees. */
void actFor (const std::string& home);

/** The named home, or the user's own. */
juce::File homeFolder();

/** The named home's "Documents", or the user's own Documents folder. */
juce::File documentsFolder();
} // namespace PresetHome
