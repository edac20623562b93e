#include "SweepModel.h"

#include "LogBuilder.h"
#include "SweepReach.h"

#include <algorithm>

namespace Sweep
{
namespace
{
    bool overlapping (const std::string& a, const std::string& b)
    {
        return a == b || isWithin (a, b) || isWithin (b, a);
    }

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
            expected.scanFailure = receiptToolFailure (state.tool == ReceiptTool::breaksAfterScan ? ReceiptTool::working : state.tool);

            if (const auto failure = receiptToolFailure (state.tool))
            {
                expected.receiptsCheckable = false;
                expected.receiptFailure = *failure;
            }

            if (expected.scanFailure.has_value())
            {
                // Nothing may be removed without knowing what is installed.
                expected.report = LogTexts::scanFailed + *expected.scanFailure + lineEnd + lineEnd + LogTexts::nothingRemoved;
            }
            else
            {
                scan (expected);

                if (expected.present.empty())
                {
                    expected.report = LogTexts::nothingFound;
                }
                else
                {
                    // The user's side swaps while the prompt is open, whatever the answer.
                    machine.listing = withSwapApplied (state, machine.listing);

                    if (state.allow)
                        remove (expected);

                    expected.report = report (expected);
                }
            }

            expected.afterRemoval = machine.listing;

            if (state.oldChoice == 3)
            {
                expected.transfer = true;
                expected.move = modelCopy (machine, state.home);
            }

            expected.machine = machine.listing;
            return expected;
        }

    private:
        /** The real path of an existing object, as realpath() gives it. */
        std::optional<std::string> realPath (const std::string& path) const
        {
            return machine.find (path) != nullptr ? machine.resolve (path, true) : std::nullopt;
        }

        void scan (Expectation& expected)
        {
            std::vector<int> list (9);

            for (int i = 0; i < 9; ++i)
                list[static_cast<std::size_t> (i)] = i;

            if (state.oldChoice == 2)
                list.push_back (oldPresetsComponent);

            if (state.newChoice == 2)
                list.push_back (newPresetsComponent);

            // Presets that stay: the kept ones, and both ends of a move. The run
            // looks at them only when a choice or a location needs it.
            const auto oldReal = realPath (expandHome (locations[presetsOld].path, state.home));
            const auto newReal = realPath (expandHome (locations[presetsNew].path, state.home));
            const bool oldStays = state.oldChoice != 2;
            const bool newStays = state.newChoice != 2 || state.oldChoice == 3;
            const bool oldNeeded = state.oldChoice != 1;
            const bool newNeeded = state.newChoice == 2 || state.oldChoice == 3;
            const auto home = machine.paths.toRelative (state.home);

            // With one generation deleted, what the other reaches through links stays too.
            std::vector<PresetReachModel> reaches;

            if (state.oldChoice != 2 && state.newChoice == 2)
                reaches.emplace_back (machine, oldReal, expandHome (locations[presetsOld].path, state.home));

            if (state.newChoice != 2 && state.oldChoice == 2)
                reaches.emplace_back (machine, newReal, expandHome (locations[presetsNew].path, state.home));

            const auto takenByAReach = [&] (const std::string& target) -> std::optional<std::string>
            {
                for (const auto& reach : reaches)
                    if (const auto taken = reach.takenBy (target))
                        return taken;

                return std::nullopt;
            };
            const auto unseenByAReach = [&]() -> std::optional<std::string>
            {
                for (const auto& reach : reaches)
                    if (reach.unseen().has_value())
                        return reach.unseen();

                return std::nullopt;
            };

            for (const auto index : list)
            {
                const auto& component = components[index];
                Expectation::Found found { index, {}, false, false, {}, {}, {} };
                const auto location = expandHome (locations[component.location].path, state.home);

                if (const auto* entry = machine.find (location))
                    if (! locations[component.location].folderOnly || entry->type == 'd')
                        found.path = location;

                found.receipt = component.receipt != nullptr && machine.listing.count (receiptOf (component)) > 0;

                // What the user cannot look at may be there: it is named, and root is not sent there.
                if (! machine.examinable (location))
                {
                    found.path = location;
                    found.unexaminable = true;
                    found.target = machine.paths.resolve (machine.listing, location, false).value_or (std::string());
                    found.leftAlone = std::string (LogTexts::pathRemains) + lineEnd + "    " + Stress::shownInLog (location);
                }

                if (found.path.empty() && ! found.receipt)
                    continue;

                if (! found.path.empty() && ! found.unexaminable)
                {
                    // Root removes the location in its real folder, under its own name.
                    found.target = *realPath (parentOf (found.path)) + "/" + Stress::nameOf (found.path);

                    const bool isOldPresets = index == oldPresetsComponent;
                    const bool isNewPresets = index == newPresetsComponent;
                    const bool isPresets = isOldPresets || isNewPresets;
                    const auto targetEntry = machine.listing.find (found.target);
                    const bool targetIsFolder = targetEntry != machine.listing.end() && targetEntry->second.type == 'd';
                    const bool mayLeadIntoPresets = isWithin (found.target, *home) || targetIsFolder;
                    const auto guards = [&] (const std::optional<std::string>& real, bool stays, bool needed, bool own)
                    { return ! own && stays && (needed || mayLeadIntoPresets) && real.has_value() && overlapping (found.target, *real); };

                    // The folder the catalogue names the location under, which it may not leave.
                    const auto spelled = isPresets ? std::string() : component.location == commonOld || component.location == commonNew ? parentOf (parentOf (location))
                                                                                                                                        : parentOf (location);
                    const auto folder = isPresets ? std::nullopt : machine.resolve (spelled, false);

                    if (guards (oldReal, oldStays, oldNeeded, isOldPresets) || guards (newReal, newStays, newNeeded, isNewPresets))
                        found.leftAlone = std::string (LogTexts::leftAlone) + LogTexts::leadsToPresetsThatStay + ": " + withWhereItLeads (found);
                    else if (const auto taken = takenByAReach (found.target))
                        found.leftAlone = std::string (LogTexts::leftAlone) + LogTexts::leadsToPresetsThatStay + ": " + withWhereItLeads (found.path, *taken);
                    else if (const auto unseen = unseenByAReach(); isPresets && unseen.has_value())
                        found.leftAlone = std::string (LogTexts::leftAlone) + LogTexts::presetsThatStayUnseen + ": " + Stress::shownInLog (found.path) + " (" + Stress::shownInLog (*unseen) + ": Permission denied)";
                    else if (isPresets && (found.target == *home || ! isWithin (found.target, *home)))
                        found.leftAlone = std::string (LogTexts::leftAlone) + LogTexts::leadsOutOfTheHome + ": " + withWhereItLeads (found);
                    else if (! isPresets && (found.target == *home || isWithin (found.target, *home)))
                        found.leftAlone = std::string (LogTexts::leftAlone) + LogTexts::leadsIntoAHome + ": " + withWhereItLeads (found);
                    else if (! isPresets && (! folder.has_value() || found.target == *folder || ! isWithin (found.target, *folder)))
                        found.leftAlone = std::string (LogTexts::leftAlone) + LogTexts::leadsOutOfItsFolder + ": " + withWhereItLeads (found);

                    // A location that is itself a link is removed as a link, and the log says where what it led to is.
                    if (found.leftAlone.empty() && targetEntry != machine.listing.end() && targetEntry->second.type == 'l')
                        if (const auto led = machine.resolve (found.path, true))
                        {
                            found.linkLeadsTo = machine.paths.toSandbox (*led);

                            // The sandbox shows /Library at /opt too; a relative link stays under the spelling it was reached by.
                            if (found.path.rfind ("/opt/", 0) == 0 && targetEntry->second.data.rfind ("/", 0) != 0 && found.linkLeadsTo.rfind ("/Library/", 0) == 0)
                                found.linkLeadsTo = "/opt" + found.linkLeadsTo.substr (8);
                        }
                }
                else if (found.unexaminable && (index == oldPresetsComponent || index == newPresetsComponent))
                {
                    // The system refuses to let the user look into that folder.
                    found.leftAlone = LogTexts::couldNotLookInto + Stress::shownInLog (location) + ": Permission denied";
                }

                expected.present.push_back (found);
            }
        }

        std::string withWhereItLeads (const Expectation::Found& found) const { return withWhereItLeads (found.path, found.target); }

        std::string withWhereItLeads (const std::string& path, const std::string& relative) const
        {
            const auto leadsTo = machine.paths.toSandbox (relative);
            return leadsTo == path ? Stress::shownInLog (path) : Stress::shownInLog (path) + " -> " + Stress::shownInLog (leadsTo);
        }

        void remove (Expectation& expected)
        {
            for (auto& found : expected.present)
            {
                if (found.path.empty() || ! found.leftAlone.empty())
                    continue;

                // Root removes the entry it examined or nothing: one renamed onto its name stays.
                if (machine.listing.count (found.target) > 0 && ! machine.blocked (found.target) && ! cameWithTheRename (state, found.target))
                {
                    found.removed = found.target;
                    machine.erase (found.target);
                }
            }

            for (const auto& found : expected.present)
                if (found.receipt)
                    machine.listing.erase (receiptOf (components[found.component]));
        }

        std::string report (const Expectation& expected) const
        {
            const LogBuilder log (lineEnd);
            std::string oldSections, newSections;
            bool allRemoved = true;

            for (const auto& found : expected.present)
            {
                const auto& component = components[found.component];
                const std::string name (component.name);
                std::string section = log.heading (name);
                bool failed = false;

                // A link left standing counts, even one that leads nowhere now.
                if (! found.path.empty() && found.leftAlone.empty() && (machine.objectAt (found.path).type != 0 || ! machine.examinable (found.path)))
                {
                    section += log.pathRemains (Stress::shownInLog (found.path));
                    failed = true;
                }

                if (! found.leftAlone.empty())
                {
                    section += log.line (found.leftAlone) + lineEnd;
                    failed = true;
                }

                if (found.receipt && ! expected.receiptsCheckable)
                {
                    section += log.line (LogTexts::receiptUnchecked + expected.receiptFailure);
                    failed = true;
                }
                else if (found.receipt && machine.listing.count (receiptOf (component)) > 0)
                {
                    section += log.receiptRemains();
                    failed = true;
                }

                if (! failed)
                    section += log.removed();

                if (! found.linkLeadsTo.empty() && machine.objectAt (found.path).type == 0)
                    section += log.line (LogBuilder::onlyALinkRemoved (Stress::shownInLog (found.path), Stress::shownInLog (found.linkLeadsTo)));

                section += log.sectionEnd();
                (component.old ? oldSections : newSections) += section;
                allRemoved = allRemoved && ! failed;
            }

            std::string text;

            if (! oldSections.empty())
            {
                text += log.oldVersionBanner() + oldSections;

                if (! newSections.empty())
                    text += log.currentVersionBanner();
            }

            return text + newSections + log.summary (allRemoved);
        }

        const State& state;
        MachineModel machine;
    };
} // namespace

Expectation expectedOutcome (const State& state, const Listing& before)
{
    return Model (state, before).work();
}

Listing withSwapApplied (const State& state, const Listing& listing)
{
    const auto folder = Stress::SandboxPaths (state.home).toRelative (expandHome (state.swapped, state.home));

    if (state.swapped.empty() || ! folder.has_value())
        return listing;

    const auto from = Stress::SandboxPaths (state.home).toRelative (expandHome (state.renamedFrom, state.home));
    const bool renaming = ! state.renamedFrom.empty() && from.has_value();
    Listing swapped;

    for (const auto& [path, entry] : listing)
    {
        if (path == *folder || isWithin (path, *folder))
            swapped[*folder + "-aside" + path.substr (folder->size())] = entry;
        else if (renaming && (path == *from || isWithin (path, *from)))
            swapped[*folder + path.substr (from->size())] = entry;
        else
            swapped[path] = entry;
    }

    if (! renaming)
        swapped[*folder] = { 'l', swappedIn };

    return swapped;
}

bool cameWithTheRename (const State& state, const std::string& relative)
{
    const auto folder = Stress::SandboxPaths (state.home).toRelative (expandHome (state.swapped, state.home));
    return ! state.renamedFrom.empty() && folder.has_value() && (relative == *folder || isWithin (relative, *folder));
}

bool isInReadonlyFolder (const State& state, const std::string& relative)
{
    return MachineModel (state, {}).blocked (relative);
}

std::string receiptOf (const Component& component)
{
    return std::string ("receipts/") + component.receipt + ".plist";
}

std::optional<std::string> receiptToolFailure (ReceiptTool tool)
{
    switch (tool)
    {
        case ReceiptTool::missing:
        case ReceiptTool::breaksAfterScan:
            return "the receipt tool could not be run (exit status 127)";
        case ReceiptTool::notExecutable:
            return "the receipt tool could not be run (exit status 126)";
        case ReceiptTool::killed:
            return "the receipt tool was ended by signal 9";
        case ReceiptTool::working:
            break;
    }

    return std::nullopt;
}
} // namespace Sweep
