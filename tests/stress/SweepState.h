#pragma once

#include "InstalledState.h"
#include "Random.h"
#include "SweepCatalogue.h"

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The state maker: random installed states for the launcher to lay out.
namespace Sweep
{
using TestSupport::Random;

/** The receipt tool the run finds on its PATH. */
enum class ReceiptTool
{
    working,
    missing, ///< the shell cannot find it (exit 127)
    notExecutable, ///< found, but the system cannot run it (exit 126)
    killed, ///< a signal ends it
    breaksAfterScan ///< answers the scan's queries, then cannot be found
};

inline const char* toolName (ReceiptTool tool)
{
    switch (tool)
    {
        case ReceiptTool::working:
            return "working";
        case ReceiptTool::missing:
            return "missing";
        case ReceiptTool::notExecutable:
            return "not executable";
        case ReceiptTool::killed:
            return "killed";
        case ReceiptTool::breaksAfterScan:
            return "breaks after the scan";
    }

    return "?";
}

/** Where a folder swapped in while the prompt is open leads: root's, holding someone else's lumeno. */
inline constexpr const char* swappedIn = "/Library/Shared/Swapped";

/** The scan's queries: one receipt for each of the nine components that have one. */
inline constexpr int scanQueries = 9;

/** What one state is: the launcher's lines, the home folder, the choices, the
    prompt's answer and the receipt tool. */
struct State
{
    InstalledState lines;
    std::string home = "/Users/tester";
    int oldChoice = 3;
    int newChoice = 1;
    bool allow = true;
    bool throughTool = false; ///< run by lumeno-uninstall rather than the run on its own
    ReceiptTool tool = ReceiptTool::working;
    bool caseInsensitiveHome = false; ///< the home on a disk that ignores letter case, as a Mac's
    std::string swapped; ///< a folder on the way that the user's side swaps for a link to swappedIn while the prompt is open
    std::string renamedFrom; ///< with swapped: the sibling folder renamed onto it instead of the link
    std::set<std::string> features; ///< what the generator put in, for the sweep's tally

    std::string layoutFile() const
    {
        std::string text;

        for (const auto& line : lines)
            if (line.kind != StateLine::Kind::readOnly)
                text += line.text() + "\n";

        return text;
    }

    std::string readonlyFile() const
    {
        std::string text;

        for (const auto& line : lines)
            if (line.kind == StateLine::Kind::readOnly)
                text += line.text() + "\n";

        return text;
    }

    std::vector<std::string> readonlyFolders (const Stress::SandboxPaths& paths) const
    {
        std::vector<std::string> folders;

        for (const auto& line : lines)
            if (line.kind == StateLine::Kind::readOnly)
                if (const auto relative = paths.toRelative (expandHome (line.path, home)))
                    folders.push_back (*relative);

        return folders;
    }

    std::string describe() const
    {
        std::ostringstream text;
        text << "  home: " << home << "\n  old presets choice " << oldChoice << ", new presets choice " << newChoice
             << ", prompt " << (allow ? "allowed" : "cancelled") << ", receipt tool " << toolName (tool)
             << (caseInsensitiveHome ? ", the home case-insensitive" : "") << (throughTool ? ", through lumeno-uninstall" : "") << "\n";

        if (! swapped.empty() && ! renamedFrom.empty())
            text << "  moved aside while the prompt is open, and " << renamedFrom << " renamed onto it: " << swapped << "\n";
        else if (! swapped.empty())
            text << "  swapped for a link to " << swappedIn << " while the prompt is open: " << swapped << "\n";

        text << "  state (" << lines.size() << " lines):\n";

        for (const auto& stateLine : lines)
        {
            auto line = stateLine.text();
            std::string::size_type tab = 0;

            while ((tab = line.find ('\t', tab)) != std::string::npos)
                line.replace (tab, 1, " | ");

            text << "    " << line << "\n";
        }

        return text.str();
    }
};

/** A random state, the same on every machine for the same seed. */
State makeState (std::uint64_t seed);

/** The seed of the state at this index of a sweep. */
std::uint64_t stateSeed (std::uint64_t seed, long index);
} // namespace Sweep
