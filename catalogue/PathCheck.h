#pragma once

#include <juce_core/juce_core.h>

/** True when the system cannot say whether anything stands at the path (it is too
    long, or a part of it cannot be searched): such a path may still hold things,
    so it must count neither as gone nor as absent. */
bool cannotExamine (const juce::File& file);
