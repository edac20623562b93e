#pragma once

#include "SweepPresetCopy.h"

#include <optional>
#include <string>
#include <vector>

// The model: what the run must do to a state, worked out from the machine
// before the run, independently of the product's code.
namespace Sweep
{
/** What the sweep holds to be the right outcome of a state. */
struct Expectation
{
    struct Found
    {
        int component;
        std::string path; ///< listed location, or empty
        bool receipt; ///< its receipt was registered
        bool unexaminable; ///< the user cannot tell what stands at the location
        std::string target; ///< what removing the location removes, in the listing (its real folder, its own name)
        std::string leftAlone; ///< the log's line that names the location left alone, or empty when it is to be removed
        std::string removed; ///< the removed object in the listing, when its removal goes through
        std::string linkLeadsTo = {}; ///< where what the location leads to is, when it is itself a link that root may remove
    };

    std::optional<std::string> scanFailure; ///< why the scan failed, when it did: then nothing is removed
    bool receiptsCheckable = true; ///< the receipt tool still answers after the removal
    std::string receiptFailure; ///< why it does not
    std::vector<Found> present;
    Listing afterRemoval;
    Listing machine;
    std::string report;
    bool transfer = false; ///< "Move" was chosen
    ModelledCopy move;
};

/** The outcome of the run on this state, from the listing of the machine before it. */
/** The listing as the user's side leaves it when it swaps the state's folder on
    the way while the prompt is open: the folder moved to FOLDER-aside, a link to
    swappedIn in its place, or the state's sibling folder renamed onto it.
    Unchanged when the state swaps nothing. */
Listing withSwapApplied (const State& state, const Listing& listing);

/** True for a path of the listing after the swap that the rename brought
    there: under that name now stands another entry than the scan examined. */
bool cameWithTheRename (const State& state, const std::string& relative);

Expectation expectedOutcome (const State& state, const Listing& before);

/** True when removing this object fails because its folder is mounted read-only. */
bool isInReadonlyFolder (const State& state, const std::string& relative);

/** The receipt's file in a listing. */
std::string receiptOf (const Component& component);

/** Why a receipt query fails with this tool, or nothing when it answers. */
std::optional<std::string> receiptToolFailure (ReceiptTool tool);
} // namespace Sweep
