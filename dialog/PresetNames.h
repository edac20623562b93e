#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Preset names are bytes: on Linux a name need not be valid UTF-8, and such a
    name must never pass through juce::String unchecked. */
namespace PresetNames
{
/** Strict UTF-8: no stray continuation bytes, cut sequences, overlong forms,
    surrogates or code points past U+10FFFF. */
bool isValidUtf8 (const std::string& bytes);

/** The text for the log: valid UTF-8 as it is, any other byte as \xNN. */
juce::String forLog (const std::string& bytes);
} // namespace PresetNames
