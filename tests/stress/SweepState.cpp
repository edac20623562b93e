#include "SweepState.h"

#include <algorithm>
#include <functional>
#include <map>

namespace Sweep
{
namespace
{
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
                add (::folder (folder));

            for (int location = 0; location < locationCount; ++location)
                makeLocation (location);

            for (const auto& component : components)
                if (component.receipt != nullptr && random.percent (50))
                    add (::receipt (component.receipt));

            makeDecoys();

            for (const auto& folder : makerFolders)
                if (random.percent (folder == "/Library/Shared/Targets" ? 3 : 6))
                    add (::readOnly (folder));

            if (random.percent (3))
                add (::readOnly ("/Library/Audio/Plug-Ins"));

            if (random.percent (15))
                linkCatalogueFolder();

            if (random.percent (25))
                restrictAccess();

            for (const auto& locked : lockedOld)
                giveAccess (locked, "user", "0000");

            if (random.percent (8))
            {
                state.tool = static_cast<ReceiptTool> (1 + random.below (4));
                state.features.insert (std::string ("receipt tool ") + toolName (state.tool));
            }

            // While the prompt is open, a process of the user's swaps a folder on
            // the way for a link to root's folder of someone else's lumeno, or
            // renames a sibling folder onto it. The move reads after the prompt,
            // so it is left out of these states.
            if (state.oldChoice != 3 && random.percent (12))
            {
                if (random.percent (40))
                    renameOntoTheWay();
                else
                    swapForALink();
            }

            // The guard looks into the kept presets only when the other generation goes.
            if ((state.oldChoice == 2) != (state.newChoice == 2) && std::any_of (state.lines.begin(), state.lines.end(), [] (const StateLine& line)
                                                                                 { return line.kind == StateLine::Kind::symlink && (isWithin (line.path, locations[presetsOld].path) || isWithin (line.path, locations[presetsNew].path) || line.path.rfind ("~/Music/", 0) == 0); }))
                state.features.insert ("a link below the kept presets while the others go");

            return state;
        }

    private:
        void add (StateLine line) { state.lines.push_back (std::move (line)); }

        void swapForALink()
        {
            const std::string ways[] = { "~/Documents/marlbeck", "~/Documents/marl-beck", "~/Documents" };
            state.swapped = ways[random.below (3)];
            const std::string in (swappedIn);

            for (const auto* maker : { "marlbeck/", "marl-beck/" })
                file (in + "/" + (state.swapped == "~/Documents" ? maker : "") + "lumeno/keep.txt", text ("someone else's"));

            state.features.insert ("a folder on the way swapped during the prompt");
        }

        /** The AU folder renamed onto the VST folder's name, in a plug-in folder
            that is the user's or root's open to all, where a lumeno.vst of
            root's the scan never examined stands; or one preset maker folder
            renamed onto the other's name. */
        void renameOntoTheWay()
        {
            // A folder mounted read-only cannot be renamed; such a state swaps for a link instead.
            const auto readOnly = [this] (const std::string& path)
            { return std::any_of (state.lines.begin(), state.lines.end(), [&] (const StateLine& line)
                                  { return line.kind == StateLine::Kind::readOnly && line.path == path; }); };

            if (readOnly ("/Library/Audio/Plug-Ins/VST") || readOnly ("/Library/Audio/Plug-Ins/Components") || readOnly ("/Library/Audio/Plug-Ins")
                || readOnly ("~/Documents/marlbeck") || readOnly ("~/Documents/marl-beck"))
                return swapForALink();

            if (random.percent (50))
            {
                const std::string plugIns ("/Library/Audio/Plug-Ins");
                state.swapped = plugIns + "/VST";
                state.renamedFrom = plugIns + "/Components";
                file (state.renamedFrom + "/lumeno.vst/keep.txt", text ("not the one the scan saw"));
                add (random.percent (50) ? ::access (plugIns, "user", "0755") : ::access (plugIns, "root", "0777"));
            }
            else
            {
                const bool newOntoOld = random.percent (50);
                state.swapped = newOntoOld ? "~/Documents/marl-beck" : "~/Documents/marlbeck";
                state.renamedFrom = newOntoOld ? "~/Documents/marlbeck" : "~/Documents/marl-beck";
            }

            state.features.insert ("a sibling folder renamed onto the way during the prompt");
        }

        void file (const std::string& path, const std::string& text) { add (::file (path, text)); }
        void link (const std::string& path, const std::string& target) { add (::symlink (path, target)); }

        /** Access lines for WHERE and every folder below it laid out since line FROM. */
        void giveFoldersToTheUser (const std::string& where, std::size_t from)
        {
            std::vector<std::string> folders { where };

            for (auto i = from; i < state.lines.size(); ++i)
            {
                const auto& line = state.lines[i];
                auto folder = line.kind == StateLine::Kind::folder ? line.path : parentOf (line.path);

                for (; isWithin (folder, where); folder = parentOf (folder))
                    if (std::find (folders.begin(), folders.end(), folder) == folders.end())
                        folders.push_back (folder);
            }

            add (::folder (where));

            for (const auto& folder : folders)
                add (::access (folder, "user", "0755"));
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
                add (::folder (folder));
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

            if (generation == "new" && random.percent (8))
            {
                // Both versions sharing one set of presets, as an upgrade may leave them.
                link (folder + "/Presets", expandHome (std::string (locations[presetsOld].path) + "/Presets", state.home));
                state.features.insert ("the new Presets folder linked to the old");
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

            if (generation == "new")
                newPresetsFolder = presets;

            // Now and then the new presets hold some of the very old ones: kept, not named.
            sameAsOld = generation == "new" && random.percent (40);
            bool any = false;

            for (const auto& name : names)
            {
                if (random.percent (30))
                {
                    file (presets + "/" + name, presetText (name, generation, "preset"));
                    any = true;
                }
            }

            any = leaveWhatIsNoPreset (presets, generation, names) || any;

            if (generation == "new" && ! oldPresetTexts.empty() && random.percent (15))
            {
                // One old preset shared by the new version.
                link (presets + "/Shared.preset", expandHome (std::string (locations[presetsOld].path) + "/Presets/" + oldPresetTexts.begin()->first, state.home));
                state.features.insert ("a link from the new presets to an old preset");
                any = true;
            }

            if (generation == "new" && random.percent (6))
            {
                file (presets + "/Bank A", text ("not a folder"));
                any = true;
            }
            else if (generation == "new" && ! oldBank.empty() && random.percent (25))
            {
                // A folder of the new presets that leads into the old ones.
                link (presets + "/Bank A", expandHome (oldBank, state.home));
                state.features.insert ("a link from the new presets into the old");
                any = true;
            }
            else if (random.percent (35))
            {
                for (int i = 0; i < 1 + random.below (2); ++i)
                {
                    const auto name = "Bank A/" + random.pick (names);
                    file (presets + "/" + name, presetText (name, generation, "bank preset"));
                }

                if (generation == "old")
                    oldBank = presets + "/Bank A";

                any = true;
            }

            if (random.percent (5))
            {
                // More presets than the log names one by one, the same names in both generations.
                for (int i = 0; i < 25; ++i)
                {
                    const auto name = "Big Bank/Preset " + std::to_string (i) + ".preset";
                    file (presets + "/" + name, presetText (name, generation, "big bank preset"));
                }

                state.features.insert ("more presets than the log names");

                if (generation == "new" && random.percent (50))
                {
                    // Root's, so that the user may not copy into it.
                    add (::access (presets + "/Big Bank", "root", "0755"));
                }

                any = true;
            }

            if (generation == "old")
                any = linkAmongOldPresets (presets) || any;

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
                add (::folder (presets));
        }

        /** An old preset's content, or a new one's, which is now and then the very old preset of that name. */
        std::string presetText (const std::string& relative, const std::string& generation, const std::string& what)
        {
            if (generation == "old")
                return oldPresetTexts[relative] = text ("old " + what);

            const auto old = oldPresetTexts.find (relative);

            if (! sameAsOld || old == oldPresetTexts.end() || ! random.percent (50))
                return text ("new " + what);

            state.features.insert ("the same preset in both generations");
            return old->second;
        }

        /** Finder's own files, an iCloud placeholder and an unfinished copy a killed
            run left: none of them is a preset. True when it laid any out. */
        bool leaveWhatIsNoPreset (const std::string& presets, const std::string& generation, const std::vector<std::string>& names)
        {
            bool any = false;

            if (random.percent (15))
            {
                file (presets + "/.DS_Store", text ("Finder's"));
                file (presets + "/._" + random.pick (names), text ("AppleDouble"));
                state.features.insert ("Finder files among the presets");
                any = true;
            }

            if (random.percent (8))
            {
                file (presets + "/.lumeno-uninstaller-unfinished-" + std::to_string (random.below (100000)) + "-0", text ("half a preset of a killed run"));
                state.features.insert ("an unfinished copy a killed run left");
                any = true;
            }

            if (generation == "old" && random.percent (8))
            {
                file (presets + "/." + random.pick (names) + ".icloud", text ("iCloud placeholder"));
                state.features.insert ("a preset still in iCloud");
                any = true;
            }

            return any;
        }

        /** Links between preset folders, pipes and devices: what the copy must not
            follow, open or copy twice, and what it must copy under both names. */
        bool linkAmongOldPresets (const std::string& presets)
        {
            bool any = false;
            const auto maybe = [&] (int chance, const std::function<void()>& make)
            {
                if (random.percent (chance))
                {
                    make();
                    any = true;
                }
            };

            maybe (10, [&]
                   {
                if (oldBank.empty())
                    file (presets + "/Bank A/Init.preset", text ("old bank preset"));

                oldBank = presets + "/Bank A";
                link (presets + "/Bank Link", "Bank A");
                state.features.insert ("a link between old preset banks"); });
            maybe (5, [&]
                   {
                file (presets + "/Deep/Inner.preset", text ("old deep preset"));
                link (presets + "/Deep/Back", ".."); });
            maybe (4, [&]
                   { link (presets + "/Self", "."); });
            maybe (5, [&]
                   {
                link (presets + "/To New", expandHome (std::string (locations[presetsNew].path) + "/Presets", state.home));
                state.features.insert ("a link from the old presets into the new"); });
            maybe (4, [&]
                   { link (presets + "/Documents", expandHome ("~/Documents", state.home)); });
            maybe (5, [&]
                   {
                link (presets + "/zero.preset", "/dev/zero");
                state.features.insert ("a link to a device"); });
            maybe (5, [&]
                   {
                add (::fifo (presets + "/pipe.preset"));
                state.features.insert ("a pipe"); });
            maybe (6, [&]
                   {
                // An old preset and an old bank the user may not read.
                file (presets + "/Locked.preset", text ("old locked preset"));
                file (presets + "/Locked Bank/Hidden.preset", text ("old locked bank preset"));
                lockedOld = { presets + "/Locked.preset", presets + "/Locked Bank" }; });
            return any;
        }

        /** The state's lines as the launcher lays them out: is anything there, and is a link on the way? */
        bool laidOut (const std::string& path) const
        {
            bool there = false;

            for (const auto& line : state.lines)
            {
                using Kind = StateLine::Kind;
                const auto& at = line.path;

                if (line.kind == Kind::symlink && (at == path || isWithin (path, at)))
                    return false;

                if (line.kind != Kind::receipt && line.kind != Kind::readOnly && line.kind != Kind::access && (at == path || isWithin (at, path)))
                    there = true;
            }

            return there;
        }

        /** Owners and modes: folders the user may not search, read or write, and
            a new preset folder that root made. */
        void giveAccess (const std::string& path, const char* owner, const char* mode)
        {
            if (laidOut (path))
            {
                add (::access (path, owner, mode));
                state.features.insert ("owners and modes");
            }
        }

        void restrictAccess()
        {
            const auto give = [&] (const std::string& path, const char* owner, const char* mode)
            { giveAccess (path, owner, mode); };

            switch (random.below (6))
            {
                case 0:
                    give ("/Library/Audio/Plug-Ins/Components", "root", "0700");
                    break;
                case 1:
                    give (random.percent (50) ? "/opt/Application Support/marlbeck" : "/opt/Application Support/marl-beck", "root", "0700");
                    break;
                case 2:
                    give ("~/Documents/marl-beck/lumeno", "user", "0000");
                    break;
                case 3:
                    if (! newPresetsFolder.empty())
                    {
                        const auto rootMadeIt = random.percent (50);
                        give (newPresetsFolder, rootMadeIt ? "root" : "user", rootMadeIt ? "0755" : "0555");
                    }
                    break;
                case 4:
                    give ("~/Documents/marlbeck", "user", "0555");
                    break;
                default:
                    break;
            }
        }

        /** A folder of the catalogue made a link to another one, into the home or
            out of it: either the other folder's content is all there is (the
            lines below the link go), or the content moves to where the link leads. */
        void linkCatalogueFolder()
        {
            struct Relink
            {
                const char* path;
                const char* target; ///< "~/" for the home folder
                bool keepContent;
            };

            const std::vector<Relink> relinks = {
                { "~/Documents/marlbeck", "marl-beck", false },
                { "~/Documents/marl-beck", "marlbeck", false },
                { "/opt/Application Support/marlbeck", "~/Documents/marlbeck", false },
                { "/opt/Application Support/marl-beck", "marlbeck", false },
                { "~/Documents/marlbeck", "/Library/Application Support/Other", true },
                { "~/Documents/marl-beck", "/Library/Shared/Targets/old maker", true },
                { "~/Documents/marlbeck/lumeno", "~/Documents/marl-beck/lumeno", false },
                { "~/Documents/marl-beck/lumeno", "~/Documents/marlbeck/lumeno", false },
                { "/opt/Application Support/marlbeck/lumeno", "~/Documents/marlbeck/lumeno", false },
            };

            const auto& relink = random.pick (relinks);
            const std::string folder (relink.path);
            InstalledState lines;

            for (const auto& line : state.lines)
            {
                if (line.path != folder && ! isWithin (line.path, folder))
                {
                    lines.push_back (line);
                }
                else if (relink.keepContent)
                {
                    auto moved = line;
                    moved.path = relink.target + line.path.substr (folder.size());
                    lines.push_back (moved);
                }
            }

            state.lines = lines;
            link (folder, expandHome (relink.target, state.home));
            state.features.insert ("a linked catalogue folder");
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
                    add (::receipt (receipt));
        }

        Random random;
        State state;
        std::string oldBank; ///< a folder of old presets, once there is one
        std::vector<std::string> lockedOld; ///< old presets for the user not to read
        std::string newPresetsFolder; ///< where the new Presets folder was laid out, once it was
        std::map<std::string, std::string> oldPresetTexts; ///< what each old preset holds, by its path below the Presets folder
        bool sameAsOld = false; ///< the new presets laid out now may hold old ones
    };
} // namespace

State makeState (std::uint64_t seed)
{
    auto state = StateMaker (seed).make();

    // Drawn apart from the state, so that a seed lays out what it always has.
    if (Random (~seed).percent (20))
    {
        state.caseInsensitiveHome = true;
        state.features.insert ("the home case-insensitive");
    }

    return state;
}

std::uint64_t stateSeed (std::uint64_t seed, long index)
{
    Random mixer (seed ^ (0x5851f42d4c957f2dull * static_cast<std::uint64_t> (index + 1)));
    return mixer.next();
}
} // namespace Sweep
