#pragma once

#include "catalogue/Payload.h"

/** The product's eleven components, listed in one place. */
namespace ComponentList
{
/** Appends the components asked for in the order the log names them: the
    bundles and common files (old layout first), then the old and the new
    preset folder. */
void add (juce::OwnedArray<Payload>& list, bool productFiles, bool oldPresets, bool newPresets);
} // namespace ComponentList
