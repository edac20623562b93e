// The sweep: random installed states, each run through the real uninstall in the
// sandbox and judged from outside, on the sandbox's folder, against what a user
// is promised. Any failure can be replayed from the printed seed.
//
//     stress_sweep --launcher PATH --runner PATH [--seed N] [--states N] [--jobs N] [--only INDEX] [--verbose]
//
// --verbose prints every violation as it is seen, not only the first state's.
//
// STRESS_SEED and STRESS_STATES in the environment stand in for --seed and --states.

#include "ChildProcess.h"
#include "PlainFiles.h"
#include "Random.h"
#include "StressSupport.h"
#include "TemporaryFolder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace
{
using Stress::isWithin;
using Stress::parentOf;
using TestSupport::Entry;
using TestSupport::Listing;

const char* const lineEnd = "\r\n";

//==============================================================================
// The product as its user knows it: where each component lives and what it is called.
struct Location
{
    const char* path; ///< "~/" stands for the home folder
    bool folderOnly; ///< listed only when a folder stands there
};

enum LocationIndex
{
    aaxBundle,
    auBundle,
    vst2Bundle,
    vst3Bundle,
    commonOld,
    commonNew,
    presetsOld,
    presetsNew,
    locationCount
};

const Location locations[locationCount] = {
    { "/Library/Application Support/Avid/Audio/Plug-Ins/lumeno.aaxplugin", false },
    { "/Library/Audio/Plug-Ins/Components/lumeno.component", false },
    { "/Library/Audio/Plug-Ins/VST/lumeno.vst", false },
    { "/Library/Audio/Plug-Ins/VST3/lumeno.vst3", false },
    { "/opt/Application Support/marl-beck/lumeno", true },
    { "/opt/Application Support/marlbeck/lumeno", true },
    { "~/Documents/marl-beck/lumeno", true },
    { "~/Documents/marlbeck/lumeno", true },
};

struct Component
{
    const char* name;
    bool old;
    int location;
    const char* receipt; ///< nullptr for the presets, which have none
};

const Component components[] = {
    { "AAX (pre 1.1.0)", true, aaxBundle, "com.marl-beck.lumeno.aax" },
    { "AU (pre 1.1.0)", true, auBundle, "com.marl-beck.lumeno.au" },
    { "VST2 (pre 1.1.0)", true, vst2Bundle, "com.marl-beck.lumeno.vst" },
    { "Common files (pre 1.1.0)", true, commonOld, "com.marl-beck.lumeno.common" },
    { "AAX", false, aaxBundle, "com.marlbeck.lumeno.aax" },
    { "AU", false, auBundle, "com.marlbeck.lumeno.au" },
    { "VST2", false, vst2Bundle, "com.marlbeck.lumeno.vst" },
    { "VST3", false, vst3Bundle, "com.marlbeck.lumeno.vst3" },
    { "Common files", false, commonNew, "com.marlbeck.lumeno.common" },
    { "User preset files (pre 1.1.0)", true, presetsOld, nullptr },
    { "User preset files", false, presetsNew, nullptr },
};

constexpr int oldPresetsComponent = 9;
constexpr int newPresetsComponent = 10;

std::string expandHome (const std::string& path, const std::string& home)
{
    return path.rfind ("~/", 0) == 0 ? home + path.substr (1) : path;
}

//==============================================================================
using TestSupport::Random;

//==============================================================================
/** What one state is: the launcher's lines, the home folder, the choices and the prompt's answer. */
struct State
{
    std::vector<std::string> lines;
    std::string home = "/Users/tester";
    int oldChoice = 3;
    int newChoice = 1;
    bool allow = true;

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
             << ", prompt " << (allow ? "allowed" : "cancelled") << "\n  state (" << lines.size() << " lines):\n";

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

class StateMaker
{
public:
    StateMaker (std::uint64_t seed)
        : random (seed)
    {
    }

    State make()
    {
        const std::vector<std::string> oddHomes = {
            "/Users/o'brien",
            "/Users/Zo\xc3\xab \"Z\" $HOME `id` \\x",
            "/Users/-rf *",
            "/Users/tester/nested home",
        };

        if (random.percent (15))
            state.home = random.pick (oddHomes);

        state.oldChoice = 1 + random.below (3);
        state.newChoice = 1 + random.below (2);
        state.allow = random.percent (75);

        const std::vector<std::string> makerFolders = {
            "/Library/Application Support/Avid/Audio/Plug-Ins",
            "/Library/Audio/Plug-Ins/Components",
            "/Library/Audio/Plug-Ins/VST",
            "/Library/Audio/Plug-Ins/VST3",
            "/opt/Application Support/marl-beck",
            "/opt/Application Support/marlbeck",
            "~/Documents/marl-beck",
            "~/Documents/marlbeck",
            "/Library/Shared/Targets",
        };

        for (const auto& folder : makerFolders)
            add ("folder", folder);

        for (int location = 0; location < locationCount; ++location)
            makeLocation (location);

        for (const auto& component : components)
            if (component.receipt != nullptr && random.percent (50))
                add ("receipt", component.receipt);

        makeDecoys();

        for (const auto& folder : makerFolders)
            if (random.percent (folder == "/Library/Shared/Targets" ? 3 : 6))
                add ("readonly", folder);

        if (random.percent (3))
            add ("readonly", "/Library/Audio/Plug-Ins");

        return state;
    }

private:
    void add (const std::string& kind, const std::string& path, const std::string* argument = nullptr)
    {
        state.lines.push_back (kind + "\t" + path + (argument != nullptr ? "\t" + *argument : std::string()));
    }

    void file (const std::string& path, const std::string& text) { add ("file", path, &text); }
    void link (const std::string& path, const std::string& target) { add ("symlink", path, &target); }

    /** Access lines for WHERE and every folder below it laid out since line FROM. */
    void giveFoldersToTheUser (const std::string& where, std::size_t from)
    {
        std::vector<std::string> folders { where };

        for (auto i = from; i < state.lines.size(); ++i)
        {
            const auto& line = state.lines[i];
            const auto start = line.find ('\t') + 1;
            const auto path = line.substr (start, line.find ('\t', start) - start);
            auto folder = line.rfind ("folder\t", 0) == 0 ? path : parentOf (path);

            for (; isWithin (folder, where); folder = parentOf (folder))
                if (std::find (folders.begin(), folders.end(), folder) == folders.end())
                    folders.push_back (folder);
        }

        const std::string rights = "user\t0755";
        add ("folder", where);

        for (const auto& folder : folders)
            add ("access", folder, &rights);
    }

    std::string text (const std::string& what) { return what + " " + std::to_string (random.below (1000000)); }

    void makeLocation (int location)
    {
        const std::string path = locations[location].path;
        const auto number = std::to_string (location);
        const auto kind = random.below (100);

        if (kind < 30)
            return;

        if (kind < 60)
        {
            fill (location, path);
        }
        else if (kind < 75)
        {
            file (path, text ("a plain file"));
        }
        else if (kind < 88)
        {
            // A link to a folder: next to it, elsewhere in /Library, or elsewhere in the home folder.
            std::string where, target;

            switch (random.below (3))
            {
                case 0:
                    where = parentOf (path) + "/lumeno-real-" + number;
                    target = "lumeno-real-" + number;
                    break;
                case 1:
                    where = "/Library/Shared/Targets/linked-" + number;
                    target = where;
                    break;
                default:
                    where = "~/Music/linked-" + number;
                    target = expandHome (where, state.home);
                    break;
            }

            const auto filledFrom = state.lines.size();
            fill (location, where);
            link (path, target);

            // The program runs as the user: a home folder that leads into
            // /Library leads to folders of the user's, as it would on a Mac.
            if (path.rfind ("~/", 0) == 0 && where.rfind ("/Library/", 0) == 0)
                giveFoldersToTheUser (where, filledFrom);
        }
        else
        {
            link (path, random.percent (50) ? "/Library/Shared/Targets/missing-" + number : "gone-" + number);
        }
    }

    void fill (int location, const std::string& folder)
    {
        if (location == presetsOld || location == presetsNew)
        {
            fillPresets (folder, location == presetsOld ? "old" : "new");
            return;
        }

        if (random.percent (15))
        {
            add ("folder", folder);
            return;
        }

        file (folder + "/Contents/Info.plist", text ("bundle info"));

        if (random.percent (60))
            file (folder + "/Contents/MacOS/lumeno", text ("binary"));

        // A link inside a bundle must be removed as a link, never followed.
        if (random.percent (30))
        {
            const auto kept = "/Library/Shared/Targets/kept-" + std::to_string (location);
            file (kept + "/keep.txt", text ("kept"));
            link (folder + "/Contents/Resources/outside", kept);
        }
    }

    void fillPresets (const std::string& folder, const std::string& generation)
    {
        // Some names on purpose in both generations, and names that trouble shells and paths.
        const std::vector<std::string> names = {
            "Init.preset",
            "Warm Pad.preset",
            "Lead $HOME.preset",
            "Bass \"Deep\".preset",
            "Kick's `Punch`.preset",
            "Gr\xc3\xb6\xc3\x9f"
            "e \xe2\x80\x93 \xc3\x9cn\xc3\xaf"
            "code \xe2\x9c\x93.preset",
            "-rf.preset",
            "back\\slash.preset",
            "  spaced  .preset",
            ".hidden.preset",
            "What?*.preset",
            "~Init.preset",
        };

        if (random.percent (40))
            file (folder + "/settings.xml", text (generation + " settings"));

        if (random.percent (15))
            return;

        if (generation == "new" && random.percent (6))
        {
            file (folder + "/Presets", text ("not a folder"));
            return;
        }

        auto presets = folder + "/Presets";

        if (random.percent (6))
        {
            // The presets folder itself kept elsewhere and linked.
            const auto elsewhere = "~/Music/" + generation + " bank";
            link (presets, expandHome (elsewhere, state.home));
            presets = elsewhere;
        }

        bool any = false;

        for (const auto& name : names)
        {
            if (random.percent (30))
            {
                file (presets + "/" + name, text (generation + " preset"));
                any = true;
            }
        }

        if (generation == "new" && random.percent (6))
        {
            file (presets + "/Bank A", text ("not a folder"));
            any = true;
        }
        else if (random.percent (35))
        {
            for (int i = 0; i < 1 + random.below (2); ++i)
                file (presets + "/Bank A/" + random.pick (names), text (generation + " bank preset"));

            any = true;
        }

        if (generation == "old" && random.percent (10))
        {
            // Links among the presets: to a file, to nothing, and back up the tree.
            file ("~/Music/shared.preset", text ("linked preset"));
            link (presets + "/Linked.preset", expandHome ("~/Music/shared.preset", state.home));
            link (presets + "/Dangling.preset", "nowhere.preset");
            link (presets + "/Up", "..");
            any = true;
        }

        if (! any)
            add ("folder", presets);
    }

    void makeDecoys()
    {
        const std::vector<std::string> decoys = {
            "/Library/Application Support/Avid/Audio/Plug-Ins/lumeno.aaxplugin.bak",
            "/Library/Application Support/Avid/Audio/Plug-Ins/lumeno2.aaxplugin",
            "/Library/Application Support/Avid/Audio/Plug-Ins/lumen.aaxplugin",
            "/Library/Audio/Plug-Ins/Components/lumen.component",
            "/Library/Audio/Plug-Ins/Components/lumeno2.component",
            "/Library/Audio/Plug-Ins/Components/Lumeno.component",
            "/Library/Audio/Plug-Ins/Components/lumeno.component ",
            "/Library/Audio/Plug-Ins/Components/ lumeno.component",
            "/Library/Audio/Plug-Ins/VST/lumeno.vst3",
            "/Library/Audio/Plug-Ins/VST/lumeno.vst.bak",
            "/Library/Audio/Plug-Ins/VST/-lumeno.vst",
            "/Library/Audio/Plug-Ins/VST3/lumeno.vst3.bak",
            "/Library/Audio/Plug-Ins/VST3/lumeno.vst",
            "/Library/Audio/Plug-Ins/VST3/lumeno2.vst3",
            "/Library/Audio/Plug-Ins/VST3/lumeno.vst3~",
            "/opt/Application Support/marlbeck/lumeno2",
            "/opt/Application Support/marlbeck/other",
            "/opt/Application Support/marl-beck/lumeno.bak",
            "/opt/Application Support/marl-beck/Lumeno",
            "/opt/Application Support/marlbeck-tools/lumeno",
            "/opt/Application Support/lumeno",
            "~/Documents/marlbeck/lumeno2/Presets",
            "~/Documents/marlbeck/Presets",
            "~/Documents/marlbeck/lumeno copy",
            "~/Documents/marl-beck/lumeno.bak/Presets",
            "~/Documents/lumeno/Presets",
            "~/Library/Audio/Plug-Ins/VST3/lumeno.vst3",
            "~/Library/Application Support/marlbeck/lumeno",
        };

        for (const auto& decoy : decoys)
        {
            if (! random.percent (35))
                continue;

            if (random.percent (30))
                file (decoy, text ("a decoy"));
            else
                file (decoy + "/Init.preset", text ("a decoy's"));
        }

        if (random.percent (50))
            file ("~/Documents/notes $1.txt", text ("notes"));

        const std::vector<std::string> otherReceipts = {
            "com.marlbeck.lumeno.vst3.extra",
            "com.marlbeck.other.au",
            "com.marl-beck.lumeno.aax2",
            "com.marlbeck.lumeno",
            "comXmarlbeck.lumeno.au",
            "com.marlbeckXlumenoXvst3",
            "com.marl-beck.lumeno.common.bak",
            "com.marlbeck.lumeno.AU",
            "com.marlbeck.lumeno.vst3 ",
        };

        for (const auto& receipt : otherReceipts)
            if (random.percent (30))
                add ("receipt", receipt);
    }

    Random random;
    State state;
};

//==============================================================================
/** What the sweep holds to be the right outcome of a state, worked out from the
    machine before the run, independently of the product's code. */
struct Expectation
{
    struct Found
    {
        int component;
        std::string path; ///< listed location, or empty
        bool receipt; ///< its receipt was registered
        std::string removed; ///< the removed object in the listing, when its removal goes through
    };

    std::vector<Found> present;
    Listing afterRemoval;
    Listing machine;
    std::string report;
    bool transfer = false;
    bool copied = false;
    std::string transferTarget; ///< the sandbox path of the target folder
    std::string transferHeadline;
    std::multiset<std::string> transferLines;
};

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

    static std::string receiptOf (const Component& component)
    {
        return std::string ("receipts/") + component.receipt + ".plist";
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

//==============================================================================
struct Verdict
{
    std::uint64_t checked = 0;
    std::vector<std::pair<std::string, std::string>> violations; ///< invariant, what was seen
    bool usable = true; ///< false when the state could not even be laid out
    std::string problem;
};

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

std::vector<std::string> splitLines (const std::string& text)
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

struct Section
{
    std::string name;
    std::vector<std::string> lines;
};

/** The component sections of a log, found by their underlined names. */
std::vector<Section> sectionsOf (const std::string& report)
{
    const auto lines = splitLines (report);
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

/** The object standing at a path itself, a last link not followed. */
Entry objectAt (const Stress::SandboxPaths& paths, const Listing& listing, const std::string& path)
{
    const auto relative = paths.resolve (listing, path, false);
    const auto found = relative.has_value() ? listing.find (*relative) : listing.end();
    return found == listing.end() ? Entry() : found->second;
}

bool isUnder (const std::string& path, const std::vector<std::string>& roots)
{
    return std::any_of (roots.begin(), roots.end(), [&] (const std::string& root)
                        { return path == root || isWithin (path, root); });
}

void judge (const State& state, const Listing& before, const Listing& after, const TestSupport::Outcome& finished, Verdict& verdict)
{
    Judge judge (verdict);
    Model model (state, before);
    const auto expected = model.work();
    const Stress::SandboxPaths paths (state.home);
    const auto& log = finished.out;

    judge.check (finished.exitCode == 0, "the run ends normally", [&]
                 { return "exit code " + std::to_string (finished.exitCode) + ", errors:\n" + finished.err; });

    // Where the run may leave a mark at all.
    std::vector<std::string> touched, removedRoots;

    for (const auto& found : expected.present)
    {
        if (! found.path.empty())
            if (const auto relative = paths.resolve (before, found.path, false))
                touched.push_back (*relative);

        if (! found.removed.empty())
            removedRoots.push_back (found.removed);
    }

    for (const auto& component : components)
        if (component.receipt != nullptr)
            touched.push_back (Model::receiptOf (component));

    if (expected.copied)
    {
        if (const auto target = paths.resolve (expected.machine, expected.transferTarget, true))
        {
            touched.push_back (*target);

            for (auto folder = parentOf (*target); folder.find ('/') != std::string::npos; folder = parentOf (folder))
                if (before.count (folder) == 0)
                    touched.push_back (folder);
        }
    }

    // 1. Nothing outside the catalogue's locations changes.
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

    // 2. Allowed: every listed location and receipt is gone unless its removal was made to fail.
    //    Cancelled: nothing is removed and no receipt forgotten.
    const auto newPresets = paths.toRelative (expandHome (locations[presetsNew].path, state.home));

    for (const auto& found : expected.present)
    {
        const auto& component = components[found.component];

        if (! found.path.empty())
        {
            const auto relative = *paths.resolve (before, found.path, false);
            const bool mayFail = ! state.allow || model.blocked (relative);

            if (mayFail)
            {
                for (auto it = before.lower_bound (relative); it != before.end() && (it->first == relative || isWithin (it->first, relative)); ++it)
                {
                    const auto is = after.find (it->first);
                    judge.check (is != after.end() && is->second == it->second, "a location whose removal fails stays as it was", [&]
                                 { return it->first + " of " + component.name + (state.allow ? " (read-only folder)" : " (prompt cancelled)"); });
                }
            }
            else if (expected.copied && relative == *newPresets)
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
            const bool stays = after.count (Model::receiptOf (component)) > 0;
            judge.check (stays == ! state.allow, state.allow ? "a receipt is forgotten" : "no receipt is forgotten when the prompt is cancelled", [&]
                         { return std::string (component.receipt) + (stays ? " is still registered" : " was forgotten"); });
        }
    }

    // 3. No preset file is lost.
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
            if (isUnder (file, removedRoots))
                continue;

            const auto is = after.find (file);

            // The move adds to the new folder but never replaces what is there.
            judge.check (is != after.end() && is->second == before.at (file), location == presetsOld ? "every old preset still exists" : "every new preset keeps its content", [&]
                         { return file + (is == after.end() ? " is gone" : " now holds " + TestSupport::describe (is->second)); });
        }
    }

    auto transferStart = std::string::npos;

    for (const auto* headline : { "\r\n\r\nOld presets transferred to new location", "\r\n\r\nUnable to transfer all old presets to new location:" })
        transferStart = std::min (transferStart, log.find (headline));

    const auto transferText = transferStart == std::string::npos ? std::string() : log.substr (transferStart);
    const auto transferLines = splitLines (transferText);
    const std::multiset<std::string> reportedLines (transferLines.size() > 3 ? transferLines.begin() + 3 : transferLines.end(), transferLines.end());

    if (expected.copied)
    {
        const auto oldFolder = *paths.resolve (before, expandHome (locations[presetsOld].path, state.home) + "/Presets", true);

        for (const auto& file : presetFiles (presetsOld))
        {
            if (! isWithin (file, oldFolder))
                continue;

            const auto name = file.substr (oldFolder.size() + 1);
            const auto destination = expected.transferTarget + "/" + name;
            const auto* landed = paths.find (after, destination);
            const auto was = objectAt (paths, expected.afterRemoval, destination);
            const bool copied = landed != nullptr && landed->type == 'f' && landed->data == before.at (file).data;
            const bool keptNamed = was.type != 0 && objectAt (paths, after, destination) == was
                                   && reportedLines.count ("    Kept the preset already in the new location: " + name) > 0;
            bool failureNamed = false;

            for (auto path = destination; path.size() >= expected.transferTarget.size(); path = parentOf (path))
                failureNamed = failureNamed || reportedLines.count ("    " + path) > 0;

            judge.check (copied || keptNamed || failureNamed, "each old preset is moved, or kept and named, or named as failed", [&]
                         { return name + ": " + (landed == nullptr ? "not in " + expected.transferTarget : TestSupport::describe (*landed) + " at " + destination) + ", and the log does not name it"; });
        }
    }

    // 4. The log agrees with the file system.
    const auto report = log.substr (0, log.size() - transferText.size());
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
        // The new presets are checked before the move may make their folder again.
        const auto& machine = expected.copied && found->component == newPresetsComponent ? expected.afterRemoval : after;
        const bool pathStays = ! found->path.empty() && paths.find (machine, found->path) != nullptr;
        const bool receiptStays = found->receipt && machine.count (Model::receiptOf (component)) > 0;
        const auto says = [&] (const std::string& line)
        { return std::count (section.lines.begin(), section.lines.end(), line); };
        const bool saysRemoved = says ("Component uninstalled succesfully") == 1;

        judge.check (saysRemoved == (! pathStays && ! receiptStays), "a component is reported removed exactly when it is gone", [&]
                     { return section.name + (saysRemoved ? " is reported removed" : " is reported failed") + ", path " + (pathStays ? "stays" : "gone") + ", receipt " + (receiptStays ? "stays" : "gone"); });
        judge.check (says ("Unable to remove:") == (pathStays ? 1 : 0) && (! pathStays || says ("    " + found->path) == 1), "a location left behind is named", [&]
                     { return section.name + ": " + found->path + (pathStays ? " stays" : " is gone"); });
        judge.check (says ("Unable to remove installation package") == (receiptStays ? 1 : 0), "a receipt left behind is named", [&]
                     { return section.name + (receiptStays ? ": receipt stays" : ": receipt gone"); });

        everySectionRemoved = everySectionRemoved && saysRemoved;
    }

    const bool saysAllRemoved = report.find ("Hoorraah! All components were uninstalled succesfully!") != std::string::npos;

    if (! expected.present.empty())
        judge.check (saysAllRemoved == everySectionRemoved, "the summary is the all-removed text exactly when every section is", [&]
                     { return std::string (saysAllRemoved ? "all-removed summary" : "errors summary") + (everySectionRemoved ? " with every section removed" : " with a section failed"); });

    // 5. The whole log, and the whole machine, are as worked out.
    judge.check (report == expected.report, "the log reads as expected", [&]
                 { return "expected:\n" + printable (expected.report) + "\nseen:\n" + printable (report); });

    if (expected.transfer)
    {
        const bool shaped = transferLines.size() >= 3 && transferLines[0].empty() && transferLines[1].empty();
        judge.check (shaped && transferLines[2] == expected.transferHeadline && reportedLines == expected.transferLines, "the preset move's account reads as expected", [&]
                     {
            std::string seen = "expected: " + expected.transferHeadline;
            for (const auto& line : expected.transferLines)
                seen += "\n  " + line;
            return seen + "\nseen:\n" + printable (transferText); });
    }

    std::string differences;
    int count = 0;
    everything.clear();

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

//==============================================================================
/** States that once broke a promise, kept by name and run before the random ones. */
struct NamedCase
{
    const char* name;
    State state;
};

std::vector<NamedCase> namedCases()
{
    const auto moving = [] (std::vector<std::string> lines)
    {
        State state;
        state.lines = std::move (lines);
        return state;
    };

    return {
        { "a preset whose name starts with a tilde is moved into the new preset folder",
          moving ({ "file\t~/Documents/marl-beck/lumeno/Presets/~Init.preset\told preset" }) },
        { "a preset folder whose name starts with a tilde is moved into the new preset folder",
          moving ({ "file\t~/Documents/marl-beck/lumeno/Presets/~Bank/Init.preset\told preset" }) },
        { "a preset named like another user's home folder (~root) is moved into the new preset folder",
          moving ({ "file\t~/Documents/marl-beck/lumeno/Presets/~root\told preset" }) },
    };
}

//==============================================================================
struct Options
{
    std::uint64_t seed = 20240601;
    int states = 500;
    int jobs = 0;
    long only = -1;
    bool verbose = false;
    std::string launcher, runner;
};

Verdict runState (const Options& options, const State& state)
{
    Verdict verdict;
    TestSupport::TemporaryFolder folder ("sweep");
    const auto root = folder / "machine";
    TestSupport::writeFile (folder / "layout.tsv", state.layoutFile());
    TestSupport::writeFile (folder / "readonly.tsv", state.readonlyFile());

    const std::vector<std::string> common { options.launcher, "--root", root, "--home", state.home };
    auto layout = common;
    layout.insert (layout.end(), { "--state", folder / "layout.tsv", "--", "true" });
    const auto laidOut = TestSupport::run ({ layout, {}, {} });

    if (laidOut.exitCode != 0)
    {
        verdict.usable = false;
        verdict.problem = laidOut.err;
        return verdict;
    }

    const auto before = TestSupport::listTree (root);
    auto uninstall = common;
    uninstall.insert (uninstall.end(), { "--state", folder / "readonly.tsv", "--prompt", state.allow ? "allow" : "cancel", "--bind-ro", parentOf (options.runner), "--", options.runner, std::to_string (state.oldChoice), std::to_string (state.newChoice) });
    const auto finished = TestSupport::run ({ uninstall, {}, {} });

    // The launcher's own refusal (a read-only line whose folder was dropped) is no outcome of the run.
    if (finished.exitCode == 2 && finished.err.rfind ("uninstaller-sandbox:", 0) == 0)
    {
        verdict.usable = false;
        verdict.problem = finished.err;
        return verdict;
    }

    const auto after = TestSupport::listTree (root);

    judge (state, before, after, finished, verdict);
    return verdict;
}

/** Drops lines while the state still breaks the same promise. */
State minimise (const Options& options, State state, const std::string& invariant)
{
    const auto stillFails = [&] (const State& candidate)
    {
        const auto verdict = runState (options, candidate);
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

std::uint64_t stateSeed (std::uint64_t seed, long index)
{
    Random mixer (seed ^ (0x5851f42d4c957f2dull * static_cast<std::uint64_t> (index + 1)));
    return mixer.next();
}

bool parse (int argc, char* argv[], Options& options)
{
    if (const auto* seed = std::getenv ("STRESS_SEED"))
        options.seed = std::strtoull (seed, nullptr, 10);

    if (const auto* states = std::getenv ("STRESS_STATES"))
        options.states = std::atoi (states);

    for (int i = 1; i < argc; i += 2)
    {
        const std::string name (argv[i]);

        if (name == "--verbose")
        {
            options.verbose = true;
            --i;
            continue;
        }

        if (i + 1 == argc)
            return false;

        const std::string value (argv[i + 1]);

        if (name == "--seed")
            options.seed = std::strtoull (value.c_str(), nullptr, 10);
        else if (name == "--states")
            options.states = std::atoi (value.c_str());
        else if (name == "--jobs")
            options.jobs = std::atoi (value.c_str());
        else if (name == "--only")
            options.only = std::atol (value.c_str());
        else if (name == "--launcher")
            options.launcher = value;
        else if (name == "--runner")
            options.runner = value;
        else
            return false;
    }

    return ! options.launcher.empty() && ! options.runner.empty() && options.states > 0;
}
} // namespace

int main (int argc, char* argv[])
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::cerr << "usage: stress_sweep --launcher PATH --runner PATH [--seed N] [--states N] [--jobs N] [--only INDEX] [--verbose]\n";
        return 2;
    }

    // Each state mostly waits on its child processes, so twice the cores keeps them busy.
    if (options.jobs <= 0)
        options.jobs = std::clamp (2 * Stress::usableCores(), 4, 16);

    std::cout << "sweep seed: " << options.seed << " (replay with STRESS_SEED=" << options.seed << ")" << std::endl;

    const long first = options.only >= 0 ? options.only : 0;
    const long last = options.only >= 0 ? options.only + 1 : options.states;
    std::atomic<long> nextIndex { first };
    std::atomic<std::uint64_t> checked { 0 }, violations { 0 };
    std::atomic<long> statesRun { 0 }, unusable { 0 };
    std::mutex lock;
    long firstFailing = -1;
    std::string firstInvariant;
    std::map<std::string, std::pair<long, long>> tally; ///< invariant -> violations, first state

    bool namedCasesHold = true;

    if (options.only < 0)
    {
        for (const auto& named : namedCases())
        {
            const auto verdict = runState (options, named.state);
            ++statesRun;
            checked += verdict.checked;
            violations += verdict.violations.size();

            if (verdict.usable && verdict.violations.empty())
                continue;

            namedCasesHold = false;
            std::cout << "named case broken: " << named.name << "\n"
                      << named.state.describe();

            if (! verdict.usable)
                std::cout << "  could not be laid out: " << verdict.problem << "\n";

            for (const auto& [invariant, seen] : verdict.violations)
                std::cout << "  broken: " << invariant << "\n    " << seen << "\n";
        }
    }

    const auto work = [&]
    {
        for (long index; (index = nextIndex++) < last;)
        {
            const auto state = StateMaker (stateSeed (options.seed, index)).make();
            Verdict verdict;

            try
            {
                verdict = runState (options, state);
            }
            catch (const std::exception& error)
            {
                verdict.usable = false;
                verdict.problem = error.what();
            }

            ++statesRun;
            checked += verdict.checked;
            violations += verdict.violations.size();
            const std::lock_guard<std::mutex> guard (lock);

            if (! verdict.usable)
            {
                ++unusable;
                std::cout << "state " << index << " could not be laid out: " << verdict.problem << std::endl;
                continue;
            }

            for (const auto& [invariant, seen] : verdict.violations)
            {
                if (options.verbose)
                    std::cout << "state " << index << ": " << invariant << "\n    " << seen << std::endl;

                auto& [count, firstState] = tally[invariant];

                if (count++ == 0 || index < firstState)
                    firstState = index;
            }

            if (! verdict.violations.empty() && (firstFailing < 0 || index < firstFailing))
            {
                firstFailing = index;
                firstInvariant = verdict.violations.front().first;
            }
        }
    };

    std::vector<std::thread> workers;

    for (int i = 0; i < options.jobs; ++i)
        workers.emplace_back (work);

    for (auto& worker : workers)
        worker.join();

    if (firstFailing >= 0)
    {
        for (const auto& [invariant, counts] : tally)
            std::cout << "violated: " << invariant << " (" << counts.first << " times, first in state " << counts.second << ")" << std::endl;

        const auto state = StateMaker (stateSeed (options.seed, firstFailing)).make();
        const auto smallest = minimise (options, state, firstInvariant);
        const auto verdict = runState (options, smallest);

        std::cout << "\nfirst failing state: " << firstFailing << " (replay with --seed " << options.seed << " --only " << firstFailing << "), minimised to:\n"
                  << smallest.describe();

        for (const auto& [invariant, seen] : verdict.violations)
            std::cout << "  broken: " << invariant << "\n    " << seen << "\n";

        TestSupport::writeFile ("sweep-failing-state.tsv", smallest.layoutFile() + smallest.readonlyFile());
        std::cout << "  (the minimised state file is sweep-failing-state.tsv in the working folder)\n";
    }

    std::cout << "sweep: " << statesRun << " states, " << checked << " invariants checked, " << violations << " violations, "
              << unusable << " states not laid out, seed " << options.seed << std::endl;

    return namedCasesHold && firstFailing < 0 && unusable == 0 ? 0 : 1;
}
