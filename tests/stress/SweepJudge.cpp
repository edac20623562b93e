#include "SweepJudge.h"

#include "LogTexts.h"

#include "SweepPresetAccount.h"

#include <algorithm>

namespace Sweep
{
namespace
{
    class Judge
    {
    public:
        Judge (Verdict& v)
            : verdict (v)
        {
        }

        bool check (bool holds, const std::string& invariant, const std::function<std::string()>& seen)
        {
            ++verdict.checked;

            if (! holds)
                verdict.violations.emplace_back (invariant, seen());

            return holds;
        }

    private:
        Verdict& verdict;
    };

    std::string printable (const std::string& text)
    {
        std::string shown;

        for (const auto c : text)
        {
            if (c == '\r')
                shown += "\\r";
            else if (c == '\n')
                shown += "\\n\n";
            else
                shown += c;
        }

        return shown;
    }

    struct Section
    {
        std::string name;
        std::vector<std::string> lines;
    };

    /** The component sections of a log, found by their underlined names. */
    std::vector<Section> sectionsOf (const std::string& report)
    {
        const auto lines = splitLogLines (report);
        std::vector<Section> sections;
        bool inSection = false;

        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            const auto& line = lines[i];
            const bool underlined = i + 1 < lines.size() && ! line.empty() && line[0] != '#' && ! lines[i + 1].empty()
                                    && lines[i + 1].find_first_not_of ('-') == std::string::npos;

            if (underlined)
            {
                sections.push_back ({ line, {} });
                inSection = true;
                ++i;
            }
            else if (! line.empty() && line[0] == '#')
            {
                // A banner ends the section before it.
                inSection = false;
            }
            else if (inSection && ! line.empty())
            {
                sections.back().lines.push_back (line);
            }
        }

        return sections;
    }

    bool isUnder (const std::string& path, const std::vector<std::string>& roots)
    {
        return std::any_of (roots.begin(), roots.end(), [&] (const std::string& root)
                            { return path == root || isWithin (path, root); });
    }

    /** The promises, each checked on one run: the machine before and after, and the log. */
    class Promises
    {
    public:
        Promises (const State& s, const Listing& scanned, const Listing& a, const TestSupport::Outcome& finished, Verdict& verdict)
            : state (s)
            , after (a)
            , judge (verdict)
            , expected (expectedOutcome (s, scanned))
            // What the run is judged against: the machine as the scan saw it, with what
            // the user's side changed while the prompt was open.
            , before (withSwapApplied (s, scanned))
            , paths (s.home)
            , log (finished.out)
            , newPresets (paths.toRelative (expandHome (locations[presetsNew].path, s.home)))
            , account (moveAccountOf (log))
            , report (log.substr (0, log.size() - account.text.size()))
        {
            judge.check (finished.exitCode == 0, "the run ends normally", [&]
                         { return "exit code " + std::to_string (finished.exitCode) + ", errors:\n" + finished.err; });

            findWhereTheRunMayLeaveAMark();
        }

        // 1. Nothing outside the catalogue's locations changes.
        void nothingOutsideTheLocationsChanges()
        {
            std::set<std::string> everything;

            for (const auto& item : before)
                everything.insert (item.first);

            for (const auto& item : after)
                everything.insert (item.first);

            for (const auto& path : everything)
            {
                if (isUnder (path, touched))
                    continue;

                const auto was = before.find (path);
                const auto is = after.find (path);
                const Entry none;
                const auto& wasEntry = was == before.end() ? none : was->second;
                const auto& isEntry = is == after.end() ? none : is->second;

                judge.check (wasEntry == isEntry, "nothing outside the catalogue's locations changes", [&]
                             { return path + ": " + TestSupport::describe (wasEntry) + " before, " + TestSupport::describe (isEntry) + " after"; });
            }
        }

        // 1b. Root removed nothing that the scan did not examine: whatever went lay in
        //     a location the scan resolved and admitted, under the name it had then,
        //     and was not renamed there while the prompt was open.
        void rootRemovedNothingTheScanDidNotExamine()
        {
            std::vector<std::string> examined;

            for (const auto& found : expected.present)
                if (! found.path.empty() && found.leftAlone.empty() && ! found.unexaminable)
                    examined.push_back (found.target);

            for (const auto& [path, entry] : before)
                if (after.count (path) == 0 && path.rfind ("receipts/", 0) != 0 && ! clearedByTheMove (path))
                    judge.check (isUnder (path, examined) && ! cameWithTheRename (state, path), "root removed nothing that the scan did not examine", [&, &path = path, &entry = entry]
                                 { return path + " (" + TestSupport::describe (entry) + ") is gone"; });
        }

        // 2. Allowed: every listed location and receipt is gone unless its removal was made to fail.
        //    Cancelled: nothing is removed and no receipt forgotten.
        //    A location left alone stays as it was; after a failed scan nothing is removed.
        void removalsAreWhatThePromptAllowed()
        {
            if (expected.scanFailure.has_value())
                for (const auto& component : components)
                    if (component.receipt != nullptr && before.count (receiptOf (component)) > 0)
                        judge.check (after.count (receiptOf (component)) > 0, "no receipt is forgotten after a failed scan", [&]
                                     { return std::string (component.receipt) + " was forgotten"; });

            for (const auto& found : expected.present)
            {
                const auto& component = components[found.component];

                if (! found.path.empty() && ! found.target.empty())
                {
                    const auto& relative = found.target;
                    const bool renamedOnto = cameWithTheRename (state, relative);
                    const bool mayFail = ! state.allow || ! found.leftAlone.empty() || isInReadonlyFolder (state, relative) || renamedOnto;

                    if (mayFail)
                    {
                        const auto why = ! found.leftAlone.empty() ? " (left alone)" : renamedOnto ? " (another folder renamed onto its way)"
                                                                                   : state.allow   ? " (read-only folder)"
                                                                                                   : " (prompt cancelled)";

                        // Another component's removal may take what this one leaves alone.
                        const auto takenByAnother = [&] (const std::string& root)
                        { return root == relative || isWithin (root, relative) || isWithin (relative, root); };

                        if (std::any_of (removedRoots.begin(), removedRoots.end(), takenByAnother))
                            continue;

                        for (auto it = before.lower_bound (relative); it != before.end() && (it->first == relative || isWithin (it->first, relative)); ++it)
                        {
                            const auto is = after.find (it->first);
                            judge.check (is != after.end() && is->second == it->second, "a location whose removal fails stays as it was", [&]
                                         { return it->first + " of " + component.name + why; });
                        }
                    }
                    else if (expected.move.copied && relative == *newPresets)
                    {
                        // The move has made the folder again; it may hold nothing but the moved presets.
                        for (auto it = after.lower_bound (relative + "/"); it != after.end() && isWithin (it->first, relative); ++it)
                            judge.check (it->first == relative + "/Presets" || isWithin (it->first, relative + "/Presets"), "a removed location is gone", [&]
                                         { return it->first + " is in the removed and re-made " + found.path; });
                    }
                    else
                    {
                        judge.check (after.count (relative) == 0, "a removed location is gone", [&]
                                     { return found.path + " of " + component.name + " is still there"; });
                    }
                }

                if (found.receipt)
                {
                    const bool stays = after.count (receiptOf (component)) > 0;
                    judge.check (stays == ! state.allow, state.allow ? "a receipt is forgotten" : "no receipt is forgotten when the prompt is cancelled", [&]
                                 { return std::string (component.receipt) + (stays ? " is still registered" : " was forgotten"); });
                }
            }
        }

        // 3. No preset file is lost.
        void noPresetFileIsLost()
        {
            const auto presetFiles = [&] (int location)
            {
                std::vector<std::string> files;

                if (const auto folder = paths.resolve (before, expandHome (locations[location].path, state.home), true))
                    for (auto it = before.lower_bound (*folder + "/"); it != before.end() && isWithin (it->first, *folder); ++it)
                        if (it->second.type == 'f')
                            files.push_back (it->first);

                return files;
            };

            for (const auto location : { presetsOld, presetsNew })
            {
                for (const auto& file : presetFiles (location))
                {
                    // Presets go only when the user chose to delete them.
                    const bool deleted = (location == presetsOld ? state.oldChoice : state.newChoice) == 2;

                    if ((deleted && isUnder (file, removedRoots)) || clearedByTheMove (file))
                        continue;

                    const auto is = after.find (file);

                    // The move adds to the new folder but never replaces what is there.
                    judge.check (is != after.end() && is->second == before.at (file), location == presetsOld ? "every old preset still exists" : "every new preset keeps its content", [&]
                                 { return file + (is == after.end() ? " is gone" : " now holds " + TestSupport::describe (is->second)); });
                }
            }
        }

        // 3b. No file that a kept preset folder reaches, through links at any depth, is lost.
        void noFileAKeptPresetFolderReachesIsLost()
        {
            for (const auto location : { presetsOld, presetsNew })
            {
                if ((location == presetsOld ? state.oldChoice : state.newChoice) == 2)
                    continue;

                const auto root = paths.resolve (before, expandHome (locations[location].path, state.home), true);
                std::vector<std::string> pending, reached;
                std::set<std::string> walked;

                if (root.has_value())
                    pending.push_back (*root);

                while (! pending.empty())
                {
                    const auto folder = pending.back();
                    pending.pop_back();

                    if (! walked.insert (folder).second)
                        continue;

                    for (auto it = before.lower_bound (folder + "/"); it != before.end() && isWithin (it->first, folder); ++it)
                    {
                        auto object = it;

                        if (it->second.type == 'l')
                        {
                            const auto target = paths.resolve (before, paths.toSandbox (it->first), true);
                            object = target.has_value() ? before.find (*target) : before.end();
                        }

                        if (object == before.end())
                            continue;

                        if (object->second.type == 'f')
                            reached.push_back (object->first);
                        else if (object->second.type == 'd' && object != it)
                            pending.push_back (object->first);
                    }
                }

                for (const auto& file : reached)
                {
                    if (clearedByTheMove (file))
                        continue;

                    const auto is = after.find (file);
                    judge.check (is != after.end() && is->second == before.at (file), "no preset that kept presets reach through a link is lost", [&]
                                 { return file + (is == after.end() ? " is gone" : " now holds " + TestSupport::describe (is->second)) + ", reached from " + locations[location].path; });
                }
            }
        }

        // 4. Every old preset is copied, kept and named, or named as not copied.
        void everyOldPresetIsAccountedFor()
        {
            if (expected.move.copied && ! expected.move.overlap)
            {
                const auto source = expandHome (locations[presetsOld].path, state.home) + "/Presets";
                const auto fates = oldPresetFates (paths, before, expected.afterRemoval, after, source, expected.move.target, account);
                const auto counted = account.moreNotCopied + account.moreKept;
                std::size_t unnamed = 0;

                for (const auto& fate : fates)
                {
                    if (counted == 0)
                        judge.check (fate.accounted, "every old preset is copied, kept or named as not copied", [&]
                                     { return fate.relative + ": " + fate.seen; });

                    unnamed += fate.accounted ? 0 : 1;
                }

                if (counted > 0)
                    judge.check (unnamed <= counted, "every old preset is copied, kept or named as not copied", [&]
                                 { return std::to_string (unnamed) + " presets neither copied nor named, the log counts " + std::to_string (counted) + " more"; });
            }
        }

        // 5. The log agrees with the file system.
        void theLogAgreesWithTheFileSystem()
        {
            const auto sections = sectionsOf (report);
            std::set<std::string> presentNames, sectionNames;

            for (const auto& found : expected.present)
                presentNames.insert (components[found.component].name);

            for (const auto& section : sections)
                sectionNames.insert (section.name);

            judge.check (presentNames == sectionNames && sections.size() == sectionNames.size(), "a section exists exactly for each present component", [&]
                         {
                std::string seen = "present:";
                for (const auto& name : presentNames)
                    seen += " [" + name + "]";
                seen += "; sections:";
                for (const auto& section : sections)
                    seen += " [" + section.name + "]";
                return seen; });

            bool everySectionRemoved = true;

            for (const auto& section : sections)
            {
                const auto found = std::find_if (expected.present.begin(), expected.present.end(), [&] (const Expectation::Found& f)
                                                 { return section.name == components[f.component].name; });

                if (found == expected.present.end())
                    continue;

                const auto& component = components[found->component];
                // Whatever leads to the new preset folder is checked before the move may make it again.
                const bool remadeByMove = expected.move.copied && ! found->target.empty()
                                          && (found->target == *newPresets || isWithin (found->target, *newPresets) || isWithin (*newPresets, found->target));
                const auto& machine = remadeByMove ? expected.afterRemoval : after;
                // A link left standing is still there, even one that leads nowhere.
                const auto standing = found->path.empty() ? std::nullopt : paths.resolve (machine, found->path, false);
                const bool pathStays = standing.has_value() && machine.count (*standing) > 0;
                const bool receiptStays = found->receipt && machine.count (receiptOf (component)) > 0;
                const bool receiptUnknown = found->receipt && ! expected.receiptsCheckable;
                const auto says = [&] (const std::string& line)
                { return std::count (section.lines.begin(), section.lines.end(), line); };
                const bool saysRemoved = says (LogTexts::removed) == 1;

                // A location left alone is reported so, even when another component's removal took it.
                judge.check (saysRemoved == (! pathStays && ! receiptStays && ! receiptUnknown && found->leftAlone.empty()), "a component is reported removed exactly when it is gone", [&]
                             { return section.name + (saysRemoved ? " is reported removed" : " is reported failed") + ", path " + (pathStays ? "stays" : "gone") + ", receipt "
                                      + (receiptUnknown ? "cannot be checked" : receiptStays ? "stays"
                                                                                             : "gone"); });

                if (found->unexaminable)
                    judge.check (says (LogTexts::pathRemains) == 1 && says ("    " + Stress::shownInLog (found->path)) == 1, "a location the user cannot examine is named", [&]
                                 { return section.name + ": " + found->path; });
                else if (found->leftAlone.empty())
                    judge.check (says (LogTexts::pathRemains) == (pathStays ? 1 : 0) && (! pathStays || says ("    " + Stress::shownInLog (found->path)) == 1), "a location left behind is named", [&]
                                 { return section.name + ": " + found->path + (pathStays ? " stays" : " is gone"); });
                else
                    judge.check (says (found->leftAlone) == 1 && says (LogTexts::pathRemains) == 0, "a location left alone is named with where it leads", [&]
                                 { return section.name + ": expected \"" + found->leftAlone + "\""; });

                if (receiptUnknown)
                    judge.check (says (LogTexts::receiptUnchecked + expected.receiptFailure) == 1, "a receipt that cannot be checked is named", [&]
                                 { return section.name + ": " + expected.receiptFailure; });
                else
                    judge.check (says (LogTexts::receiptRemains) == (receiptStays ? 1 : 0), "a receipt left behind is named", [&]
                                 { return section.name + (receiptStays ? ": receipt stays" : ": receipt gone"); });

                everySectionRemoved = everySectionRemoved && saysRemoved;
            }

            const bool saysAllRemoved = report.find (LogTexts::allRemoved) != std::string::npos;

            if (! expected.present.empty())
                judge.check (saysAllRemoved == everySectionRemoved, "the summary is the all-removed text exactly when every section is", [&]
                             { return std::string (saysAllRemoved ? "all-removed summary" : "errors summary") + (everySectionRemoved ? " with every section removed" : " with a section failed"); });
        }

        // 6. The whole log, and the whole machine, are as worked out.
        void theLogAndTheMachineAreAsWorkedOut()
        {
            judge.check (report == expected.report, "the log reads as expected", [&]
                         { return "expected:\n" + printable (expected.report) + "\nseen:\n" + printable (report); });

            if (expected.transfer)
            {
                const auto& move = expected.move;
                judge.check (account.shaped && account.headline == move.headline && account.lines == move.lines, "the preset move's account reads as expected", [&]
                             {
                    std::string seen = "expected: " + move.headline;
                    for (const auto& line : move.lines)
                        seen += "\n  " + line;
                    return seen + "\nseen:\n" + printable (account.text); });
            }

            std::string differences;
            int count = 0;
            std::set<std::string> everything;

            for (const auto& item : expected.machine)
                everything.insert (item.first);

            for (const auto& item : after)
                everything.insert (item.first);

            for (const auto& path : everything)
            {
                const auto want = expected.machine.find (path);
                const auto got = after.find (path);
                const Entry none;
                const auto& wantEntry = want == expected.machine.end() ? none : want->second;
                const auto& gotEntry = got == after.end() ? none : got->second;

                if (wantEntry != gotEntry && ++count <= 10)
                    differences += "\n  " + path + ": expected " + TestSupport::describe (wantEntry) + ", found " + TestSupport::describe (gotEntry);
            }

            judge.check (count == 0, "the machine afterwards is as expected", [&]
                         { return std::to_string (count) + " differences:" + differences; });
        }

    private:
        // Where the run may leave a mark at all.
        void findWhereTheRunMayLeaveAMark()
        {
            for (const auto& found : expected.present)
            {
                if (! found.path.empty() && found.leftAlone.empty())
                    touched.push_back (found.target);

                if (! found.removed.empty())
                    removedRoots.push_back (found.removed);
            }

            for (const auto& component : components)
                if (component.receipt != nullptr)
                    touched.push_back (receiptOf (component));

            if (expected.move.copied)
            {
                if (const auto target = paths.resolve (expected.machine, expected.move.target, true))
                {
                    touched.push_back (*target);

                    for (auto folder = parentOf (*target); folder.find ('/') != std::string::npos; folder = parentOf (folder))
                        if (before.count (folder) == 0)
                            touched.push_back (folder);
                }
            }
        }

        /** What a killed copy left under the copy's own name, which the copy clears as the user (the model says which). */
        bool clearedByTheMove (const std::string& path) const
        {
            return isUnfinishedCopy (Stress::nameOf (path)) && expected.afterRemoval.count (path) > 0 && expected.machine.count (path) == 0;
        }

        const State& state;
        const Listing& after;
        Judge judge;
        const Expectation expected;
        const Listing before;
        const Stress::SandboxPaths paths;
        const std::string& log;
        const std::optional<std::string> newPresets;
        const MoveAccount account;
        const std::string report;
        std::vector<std::string> touched, removedRoots;
    };
} // namespace

void judge (const State& state, const Listing& scanned, const Listing& after, const TestSupport::Outcome& finished, Verdict& verdict)
{
    Promises promises (state, scanned, after, finished, verdict);
    promises.nothingOutsideTheLocationsChanges();
    promises.rootRemovedNothingTheScanDidNotExamine();
    promises.removalsAreWhatThePromptAllowed();
    promises.noPresetFileIsLost();
    promises.noFileAKeptPresetFolderReachesIsLost();
    promises.everyOldPresetIsAccountedFor();
    promises.theLogAgreesWithTheFileSystem();
    promises.theLogAndTheMachineAreAsWorkedOut();
}

State minimise (State state, const std::string& invariant, const std::function<Verdict (const State&)>& runState)
{
    const auto stillFails = [&] (const State& candidate)
    {
        const auto verdict = runState (candidate);
        return verdict.usable && std::any_of (verdict.violations.begin(), verdict.violations.end(), [&] (const auto& v)
                                              { return v.first == invariant; });
    };

    for (bool dropped = true; dropped;)
    {
        dropped = false;

        for (std::size_t i = state.lines.size(); i-- > 0;)
        {
            auto candidate = state;
            candidate.lines.erase (candidate.lines.begin() + static_cast<long> (i));

            if (stillFails (candidate))
            {
                state = candidate;
                dropped = true;
            }
        }
    }

    return state;
}
} // namespace Sweep
