#include "SweepModel.h"

#include <algorithm>

namespace Sweep
{
namespace
{
    class Model
    {
    public:
        Model (const State& s, const Listing& before)
            : state (s)
            , paths (s.home)
            , readonly (s.readonlyFolders (paths))
            , machine (before)
        {
        }

        Expectation work()
        {
            Expectation expected;
            std::vector<int> list (9);

            for (int i = 0; i < 9; ++i)
                list[static_cast<std::size_t> (i)] = i;

            if (state.oldChoice == 2)
                list.push_back (oldPresetsComponent);

            if (state.newChoice == 2)
                list.push_back (newPresetsComponent);

            for (const auto index : list)
            {
                const auto& component = components[index];
                Expectation::Found found { index, {}, false, {} };
                const auto location = expandHome (locations[component.location].path, state.home);

                if (const auto* entry = paths.find (machine, location))
                    if (! locations[component.location].folderOnly || entry->type == 'd')
                        found.path = location;

                found.receipt = component.receipt != nullptr && machine.count (receiptOf (component)) > 0;

                if (! found.path.empty() || found.receipt)
                    expected.present.push_back (found);
            }

            if (expected.present.empty())
            {
                expected.report = "Could not find any components to uninstall, so I guess everything is in order.";
            }
            else
            {
                if (state.allow)
                    remove (expected);

                expected.report = report (expected);
            }

            expected.afterRemoval = machine;

            if (state.oldChoice == 3)
                transfer (expected);

            expected.machine = machine;
            return expected;
        }

        bool blocked (const std::string& relative) const
        {
            const auto folder = parentOf (relative);

            for (const auto& readonlyFolder : readonly)
                if (folder == readonlyFolder || isWithin (folder, readonlyFolder))
                    return true;

            return false;
        }

    private:
        void erase (const std::string& relative)
        {
            machine.erase (relative);

            for (auto it = machine.lower_bound (relative + "/"); it != machine.end() && isWithin (it->first, relative);)
                it = machine.erase (it);
        }

        void remove (Expectation& expected)
        {
            for (auto& found : expected.present)
            {
                if (found.path.empty())
                    continue;

                const auto relative = paths.resolve (machine, found.path, false);

                if (relative.has_value() && machine.count (*relative) > 0 && ! blocked (*relative))
                {
                    found.removed = *relative;
                    erase (*relative);
                }
            }

            for (const auto& found : expected.present)
                if (found.receipt)
                    machine.erase (receiptOf (components[found.component]));
        }

        std::string report (const Expectation& expected) const
        {
            std::string oldSections, newSections;
            bool allRemoved = true;

            for (const auto& found : expected.present)
            {
                const auto& component = components[found.component];
                const std::string name (component.name);
                std::string section = name + lineEnd + std::string (juceLength (name), '-') + lineEnd + lineEnd;
                bool failed = false;

                if (! found.path.empty() && paths.find (machine, found.path) != nullptr)
                {
                    section += std::string ("Unable to remove:") + lineEnd + "    " + found.path + lineEnd + lineEnd;
                    failed = true;
                }

                if (found.receipt && machine.count (receiptOf (component)) > 0)
                {
                    section += std::string ("Unable to remove installation package") + lineEnd;
                    failed = true;
                }

                if (! failed)
                    section += std::string ("Component uninstalled succesfully") + lineEnd;

                section += std::string (lineEnd) + lineEnd;
                (component.old ? oldSections : newSections) += section;
                allRemoved = allRemoved && ! failed;
            }

            const std::string bannerLine = "###########################################";
            std::string text;

            if (! oldSections.empty())
            {
                text += bannerLine + lineEnd + "# pre-1.1.0 version" + lineEnd + bannerLine + lineEnd + lineEnd + lineEnd + oldSections;

                if (! newSections.empty())
                    text += bannerLine + lineEnd + "# Current version" + lineEnd + bannerLine + lineEnd + lineEnd + lineEnd;
            }

            text += newSections + bannerLine + lineEnd + lineEnd;

            if (allRemoved)
                text += std::string ("Hoorraah! All components were uninstalled succesfully!") + lineEnd;
            else
                text += std::string ("There was errors in uninstallation!") + lineEnd + "Please check the log above for more information." + lineEnd;

            return text + lineEnd + lineEnd;
        }

        /** Characters, not bytes: the underline counts what the user sees. */
        static std::size_t juceLength (const std::string& utf8)
        {
            return static_cast<std::size_t> (std::count_if (utf8.begin(), utf8.end(), [] (char c)
                                                            { return (static_cast<unsigned char> (c) & 0xc0) != 0x80; }));
        }

        //==========================================================================
        // The preset move: every old preset lands in the new folder unless one of
        // its name is there already, and whatever cannot be made is named.
        void transfer (Expectation& expected)
        {
            expected.transfer = true;
            const auto oldFolder = expandHome (locations[presetsOld].path, state.home);
            const auto* oldEntry = paths.find (machine, oldFolder);
            source = oldFolder + "/Presets";
            expected.transferTarget = expandHome (locations[presetsNew].path, state.home) + "/Presets";
            const auto* sourceEntry = paths.find (machine, source);

            if (oldEntry != nullptr && oldEntry->type == 'd' && sourceEntry != nullptr && sourceEntry->type == 'd')
            {
                expected.copied = true;
                copyFolder (source, expected.transferTarget);
            }

            expected.transferHeadline = failures.empty() ? "Old presets transferred to new location"
                                                         : "Unable to transfer all old presets to new location:";

            for (const auto& failure : failures)
                expected.transferLines.insert ("    " + failure);

            for (const auto& name : kept)
                expected.transferLines.insert ("    Kept the preset already in the new location: " + name);
        }

        bool standsThere (const std::string& path) const
        {
            if (paths.find (machine, path) != nullptr)
                return true;

            const auto relative = paths.resolve (machine, path, false);
            return relative.has_value() && machine.count (*relative) > 0;
        }

        /** Where a new object at this path would go, when its folder is there and writable. */
        std::optional<std::string> placeFor (const std::string& path) const
        {
            const auto folder = paths.resolve (machine, parentOf (path), true);

            if (! folder.has_value())
                return std::nullopt;

            const auto found = machine.find (*folder);

            if (found == machine.end() || found->second.type != 'd')
                return std::nullopt;

            const auto relative = *folder + "/" + Stress::nameOf (path);

            if (machine.count (relative) > 0 || blocked (relative))
                return std::nullopt;

            return relative;
        }

        bool makeFolder (const std::string& path)
        {
            const auto* entry = paths.find (machine, path);

            if (entry != nullptr && entry->type == 'd')
                return true;

            const auto parent = parentOf (path);

            if (parent.empty() || ! makeFolder (parent))
                return false;

            const auto place = placeFor (path);

            if (! place.has_value())
                return false;

            machine[*place] = { 'd', {} };
            return true;
        }

        void copyFolder (const std::string& from, const std::string& to)
        {
            // A folder reached twice through links is copied once.
            const auto real = paths.resolve (machine, from, true);

            if (! visited.insert (real.value_or (from)).second)
                return;

            const auto* target = paths.find (machine, to);

            if (target == nullptr || target->type != 'd')
            {
                if (standsThere (to) || ! makeFolder (to))
                {
                    failures.push_back (to);
                    return;
                }
            }

            const auto folder = paths.resolve (machine, from, true);
            std::vector<std::string> names;

            for (auto it = machine.lower_bound (*folder + "/"); it != machine.end() && isWithin (it->first, *folder); ++it)
                if (parentOf (it->first) == *folder)
                    names.push_back (Stress::nameOf (it->first));

            for (const auto& name : names)
            {
                const auto child = from + "/" + name;
                const auto destination = to + "/" + name;
                const auto* entry = paths.find (machine, child);

                if (entry != nullptr && entry->type == 'd')
                {
                    copyFolder (child, destination);
                }
                else if (standsThere (destination))
                {
                    kept.push_back (child.substr (source.size() + 1));
                }
                else if (const auto place = placeFor (destination); place.has_value() && entry != nullptr)
                {
                    machine[*place] = *entry;
                }
                else
                {
                    failures.push_back (destination);
                }
            }
        }

        const State& state;
        Stress::SandboxPaths paths;
        std::vector<std::string> readonly;
        Listing machine;
        std::string source;
        std::vector<std::string> failures, kept;
        std::set<std::string> visited;
    };
} // namespace

Expectation expectedOutcome (const State& state, const Listing& before)
{
    return Model (state, before).work();
}

bool isInReadonlyFolder (const State& state, const std::string& relative)
{
    return Model (state, {}).blocked (relative);
}

std::string receiptOf (const Component& component)
{
    return std::string ("receipts/") + component.receipt + ".plist";
}
} // namespace Sweep
