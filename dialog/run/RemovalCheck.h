#pragma once

#include "dialog/run/RunFindings.h"

#include <functional>

// The check after the removal: what of a component is really gone.
namespace RemovalCheck
{
/** Asks whether a receipt is still registered; throws when the system cannot tell. */
using ReceiptQuery = std::function<bool (juce::String)>;

/** Looks at each of the present component's locations, links and receipts
    again, each receipt once and in order. */
ComponentCheck of (const Payload& payload, const ReceiptQuery& isStillRegistered);
} // namespace RemovalCheck
