#pragma once

#include "SweepPresetCopy.h"

#include <string>
#include <vector>

namespace Sweep
{
/** The log's lines, split at its CR LF line ends. */
std::vector<std::string> splitLogLines (const std::string& text);

/** The log's account of the preset move: the text after the removal report. */
struct MoveAccount
{
    std::string text; ///< from the two line ends before the headline to the end of the log
    bool shaped = false; ///< two empty lines, then the headline
    std::string headline;
    std::vector<std::string> lines;
    std::size_t moreNotCopied = 0, moreKept = 0; ///< what the "... and N more" lines count
};

MoveAccount moveAccountOf (const std::string& log);

/** One old preset, and whether the log and the machine account for it. */
struct PresetFate
{
    std::string relative; ///< below the old Presets folder
    bool accounted = false; ///< copied, or kept and named, or named as not copied
    bool named = false; ///< named one by one (not only counted)
    std::string seen;
};

/** Walks the old Presets folder as the user sees it (links followed, never up the
    tree) and tells for each thing in it that is not a folder where it went. A
    folder named as not copied accounts for all it holds. */
std::vector<PresetFate> oldPresetFates (const Stress::SandboxPaths& paths, const Listing& before, const Listing& afterRemoval, const Listing& after, const std::string& source, const std::string& target, const MoveAccount& account);
} // namespace Sweep
