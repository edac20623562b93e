#include "SweepPresetAccount.h"

#include "LogTexts.h"

#include <algorithm>
#include <set>

namespace Sweep
{
namespace
{
    /** N of "    ... and N more presets WHAT", or nothing. */
    std::optional<std::size_t> moreCount (const std::string& line, const std::string& what)
    {
        const std::string prefix = LogTexts::andMore;

        if (line.rfind (prefix, 0) != 0)
            return std::nullopt;

        const auto space = line.find (' ', prefix.size());

        if (space == std::string::npos)
            return std::nullopt;

        const auto number = line.substr (prefix.size(), space - prefix.size());
        const auto count = static_cast<std::size_t> (std::strtoull (number.c_str(), nullptr, 10));
        const auto expected = prefix + number + " more preset" + (count == 1 ? "" : "s") + " " + what;
        return line == expected ? std::optional<std::size_t> (count) : std::nullopt;
    }

    Entry objectIn (const Stress::SandboxPaths& paths, const Listing& listing, const std::string& path)
    {
        const auto relative = paths.resolve (listing, path, false);
        const auto found = relative.has_value() ? listing.find (*relative) : listing.end();
        return found == listing.end() ? Entry() : found->second;
    }

    class Walk
    {
    public:
        Walk (const Stress::SandboxPaths& p, const Listing& b, const Listing& r, const Listing& a, const std::string& t, const MoveAccount& m)
            : paths (p)
            , before (b)
            , afterRemoval (r)
            , after (a)
            , target (t)
            , lines (m.lines.begin(), m.lines.end())
        {
        }

        void folder (const std::string& from, const std::string& relative, std::set<std::string> chain)
        {
            const auto real = *paths.resolve (before, from, true);
            chain.insert (real);

            const auto childOf = [&] (const std::string& name)
            { return relative.empty() ? name : relative + "/" + name; };

            for (auto it = before.lower_bound (real + "/"); it != before.end() && isWithin (it->first, real); ++it)
            {
                if (parentOf (it->first) != real)
                    continue;

                const auto name = Stress::nameOf (it->first);

                // Finder's files beside their presets are no old presets.
                if (isNoPreset (name, [&] (const std::string& other)
                                { return before.count (real + "/" + other) > 0; }))
                    continue;

                // A preset still in iCloud is named; its placeholder beside the downloaded preset is nothing.
                if (const auto preset = presetOfPlaceholder (name))
                {
                    if (before.count (real + "/" + *preset) == 0)
                    {
                        const auto named = namedNotCopied (childOf (*preset));
                        fates.push_back ({ childOf (*preset), named, named, "still in iCloud, and the log does not name it" });
                    }

                    continue;
                }

                entry (from + "/" + name, childOf (name), chain);
            }
        }

        std::vector<PresetFate> fates;

    private:
        /** The path, or a folder on the way to it below the target, named as not copied. */
        bool namedNotCopied (const std::string& relative) const
        {
            for (auto path = target + "/" + relative; path.size() >= target.size(); path = parentOf (path))
                if (named ("    " + Stress::shownInLog (path)))
                    return true;

            return false;
        }

        /** The line, or the line with its reason after it. */
        bool named (const std::string& line) const
        {
            const auto withReason = line + " (";
            const auto found = lines.lower_bound (withReason);
            return lines.count (line) > 0 || (found != lines.end() && found->compare (0, withReason.size(), withReason) == 0);
        }

        void entry (const std::string& from, const std::string& relative, const std::set<std::string>& chain)
        {
            const auto* followed = paths.find (before, from);

            if (followed != nullptr && followed->type == 'd')
            {
                if (namedNotCopied (relative))
                    return;

                if (chain.count (*paths.resolve (before, from, true)) > 0)
                {
                    fates.push_back ({ relative, false, false, "a link that leads up the tree is not named as not copied" });
                    return;
                }

                folder (from, relative, chain);
                return;
            }

            const auto destination = target + "/" + relative;
            const auto* landed = paths.find (after, destination);
            const auto was = objectIn (paths, afterRemoval, destination);
            const bool copied = followed != nullptr && followed->type == 'f' && landed != nullptr && *landed == *followed
                                && was.type == 0;
            const bool kept = was.type != 0 && objectIn (paths, after, destination) == was
                              && lines.count (keptPrefix + Stress::shownInLog (relative)) > 0;
            const bool named = kept || namedNotCopied (relative);
            fates.push_back ({ relative, copied || named, named, (landed == nullptr ? "not in " + target : TestSupport::describe (*landed) + " at " + destination) + ", and the log does not name it" });
        }

        const Stress::SandboxPaths& paths;
        const Listing &before, &afterRemoval, &after;
        const std::string target;
        const std::multiset<std::string> lines;
    };
} // namespace

std::vector<std::string> splitLogLines (const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;

    for (;;)
    {
        const auto end = text.find (lineEnd, start);
        lines.push_back (text.substr (start, end == std::string::npos ? std::string::npos : end - start));

        if (end == std::string::npos)
            return lines;

        start = end + 2;
    }
}

MoveAccount moveAccountOf (const std::string& log)
{
    MoveAccount account;
    auto start = std::string::npos;

    for (const auto* headline : { transferredText, notAllTransferredText, overlapText })
        start = std::min (start, log.find (std::string (lineEnd) + lineEnd + headline));

    if (start == std::string::npos)
        return account;

    account.text = log.substr (start);
    const auto lines = splitLogLines (account.text);
    account.shaped = lines.size() >= 3 && lines[0].empty() && lines[1].empty();

    if (! account.shaped)
        return account;

    account.headline = lines[2];
    account.lines.assign (lines.begin() + 3, lines.end());

    for (const auto& line : account.lines)
    {
        if (const auto count = moreCount (line, LogTexts::morePresetsNotTransferred))
            account.moreNotCopied = *count;
        else if (const auto kept = moreCount (line, LogTexts::morePresetsKept))
            account.moreKept = *kept;
    }

    return account;
}

std::vector<PresetFate> oldPresetFates (const Stress::SandboxPaths& paths, const Listing& before, const Listing& afterRemoval, const Listing& after, const std::string& source, const std::string& target, const MoveAccount& account)
{
    Walk walk (paths, before, afterRemoval, after, target, account);
    walk.folder (source, {}, {});
    return walk.fates;
}
} // namespace Sweep
