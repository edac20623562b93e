#pragma once

#include <cstdint>
#include <vector>

namespace TestSupport
{
/** splitmix64: the same numbers from a seed on every machine and library, so a
    failing seed can be run again anywhere. */
class Random
{
public:
    explicit Random (std::uint64_t seed)
        : state (seed)
    {
    }

    std::uint64_t next()
    {
        auto z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    int below (int count) { return static_cast<int> (next() % static_cast<std::uint64_t> (count)); }
    bool percent (int chance) { return below (100) < chance; }

    std::uint32_t between (std::uint32_t low, std::uint32_t high)
    {
        return low + static_cast<std::uint32_t> (next() % (std::uint64_t (high) - low + 1));
    }

    template <typename Item>
    const Item& pick (const std::vector<Item>& items)
    {
        return items[static_cast<std::size_t> (below (static_cast<int> (items.size())))];
    }

private:
    std::uint64_t state;
};
} // namespace TestSupport
