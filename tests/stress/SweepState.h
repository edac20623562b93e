#pragma once

#include "SweepCatalogue.h"

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The state maker: random installed states for the launcher to lay out.
namespace Sweep
{
class Random
{
public:
    explicit Random (std::uint64_t seed)
        : state (seed)
    {
    }

    std::uint64_t next()
    {
        // splitmix64: the same numbers on every machine and library.
        auto z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    int below (int count) { return static_cast<int> (next() % static_cast<std::uint64_t> (count)); }
    bool percent (int chance) { return below (100) < chance; }

    template <typename Item>
    const Item& pick (const std::vector<Item>& items)
    {
        return items[static_cast<std::size_t> (below (static_cast<int> (items.size())))];
    }

private:
    std::uint64_t state;
};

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

/** The scan's queries: one receipt for each of the nine components that have one. */
inline constexpr int scanQueries = 9;

/** What one state is: the launcher's lines, the home folder, the choices, the
    prompt's answer and the receipt tool. */
struct State
{
    std::vector<std::string> lines;
    std::string home = "/Users/tester";
    int oldChoice = 3;
    int newChoice = 1;
    bool allow = true;
    ReceiptTool tool = ReceiptTool::working;
    std::set<std::string> features; ///< what the generator put in, for the sweep's tally

    std::string layoutFile() const
    {
        std::string text;

        for (const auto& line : lines)
            if (line.rfind ("readonly\t", 0) != 0)
                text += line + "\n";

        return text;
    }

    std::string readonlyFile() const
    {
        std::string text;

        for (const auto& line : lines)
            if (line.rfind ("readonly\t", 0) == 0)
                text += line + "\n";

        return text;
    }

    std::vector<std::string> readonlyFolders (const Stress::SandboxPaths& paths) const
    {
        std::vector<std::string> folders;

        for (const auto& line : lines)
            if (line.rfind ("readonly\t", 0) == 0)
                if (const auto relative = paths.toRelative (expandHome (line.substr (9), home)))
                    folders.push_back (*relative);

        return folders;
    }

    std::string describe() const
    {
        std::ostringstream text;
        text << "  home: " << home << "\n  old presets choice " << oldChoice << ", new presets choice " << newChoice
             << ", prompt " << (allow ? "allowed" : "cancelled") << ", receipt tool " << toolName (tool) << "\n  state (" << lines.size() << " lines):\n";

        for (auto line : lines)
        {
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
