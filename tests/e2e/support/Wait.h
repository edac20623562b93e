#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

/** Polls until the condition holds or the time is up; true when it held.
    The times are generous on purpose: nothing here measures speed. */
template <typename Condition>
bool waitUntil (Condition&& condition, int timeoutMs, int intervalMs = 50)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    for (;;)
    {
        if (condition())
            return true;

        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (intervalMs));
    }
}
