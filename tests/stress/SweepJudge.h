#pragma once

#include "ChildProcess.h"
#include "SweepModel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The judge: the promises checked on one run, the run compared with the model,
// and a failing state cut down to the lines that matter.
namespace Sweep
{
struct Verdict
{
    std::uint64_t checked = 0;
    std::vector<std::pair<std::string, std::string>> violations; ///< invariant, what was seen
    bool usable = true; ///< false when the state could not even be laid out
    std::string problem;
};

/** Checks one run of the state: the machine before and after, and how the run ended. */
void judge (const State& state, const Listing& before, const Listing& after, const TestSupport::Outcome& finished, Verdict& verdict);

/** Drops lines while the state still breaks the same promise. */
State minimise (State state, const std::string& invariant, const std::function<Verdict (const State&)>& runState);
} // namespace Sweep
