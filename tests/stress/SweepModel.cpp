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
            , machine (s, before)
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

                if (const auto* entry = machine.find (location))
                    if (! locations[component.location].folderOnly || entry->type == 'd')
                        found.path = location;

                found.receipt = component.receipt != nullptr && machine.listing.count (receiptOf (component)) > 0;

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

            expected.afterRemoval = machine.listing;

            if (state.oldChoice == 3)
            {
                expected.transfer = true;
                expected.move = movePresets (machine, state.home);
            }

            expected.machine = machine.listing;
            return expected;
        }

    private:
        void remove (Expectation& expected)
        {
            for (auto& found : expected.present)
            {
                if (found.path.empty())
                    continue;

                const auto relative = machine.resolve (found.path, false);

                if (relative.has_value() && machine.listing.count (*relative) > 0 && ! machine.blocked (*relative))
                {
                    found.removed = *relative;
                    machine.erase (*relative);
                }
            }

            for (const auto& found : expected.present)
                if (found.receipt)
                    machine.listing.erase (receiptOf (components[found.component]));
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

                if (! found.path.empty() && machine.find (found.path) != nullptr)
                {
                    section += std::string ("Unable to remove:") + lineEnd + "    " + found.path + lineEnd + lineEnd;
                    failed = true;
                }

                if (found.receipt && machine.listing.count (receiptOf (component)) > 0)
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

        const State& state;
        MachineModel machine;
    };
} // namespace

Expectation expectedOutcome (const State& state, const Listing& before)
{
    return Model (state, before).work();
}

bool isInReadonlyFolder (const State& state, const std::string& relative)
{
    return MachineModel (state, {}).blocked (relative);
}

std::string receiptOf (const Component& component)
{
    return std::string ("receipts/") + component.receipt + ".plist";
}
} // namespace Sweep
