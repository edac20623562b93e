#include "E2eFixture.h"
#include "ExpectedLog.h"
#include "ProductLayout.h"
#include "ToolUnderTest.h"
#include "Wait.h"
#include "dialog/run/PresetChoice.h"

#include <algorithm>
#include <ostream>
#include <regex>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace ProductPaths;
namespace text = expectedLog;

/** Positions in the lists, top first, as the user sees them. */
enum class OldPresets
{
    leave = 0,
    remove = 1,
    move = 2
};

enum class NewPresets
{
    leave = 0,
    remove = 1
};

struct Scenario
{
    const char* name;

    /** Laid out after the decoys. */
    InstalledState installed;

    OldPresets oldPresets;
    NewPresets newPresets;
    juce::String expectedLog;

    /** Removed with everything inside; a receipt line stands for its receipt. */
    InstalledState gone = {};

    /** What the run makes, with the content it must have. */
    InstalledState made = {};

    juce::String prompt = "allow";
    juce::String home = {};

    /** A shell script that stands in for the receipt tool; empty for the sandbox's own. */
    juce::String receiptTool = {};

    /** The scenario needs the program to run as a user apart from root, which
        the sandbox gives only when its launcher is started by root. Owners and
        modes (access lines) always do: uid 0 in a sandbox of one uid passes them. */
    bool needsTwoUids = false;

    /** A folder on the way that a process of the user's swaps, while the
        prompt is open, for a link to swapTo; it is moved aside to FOLDER-aside.
        With swapByRename, the folder swapTo is renamed onto it instead. */
    juce::String swapped = {};
    juce::String swapTo = {};

    /** The user's side of the swap, as a shell script. */
    juce::String duringPrompt() const
    {
        if (swapped.isEmpty())
            return {};

        const auto quoted = [] (const juce::String& path)
        { return path.startsWith ("~/") ? "\"$HOME" + path.substring (1) + "\"" : "\"" + path + "\""; };
        const auto folder = quoted (swapped);
        const auto aside = "mv " + folder + " " + quoted (swapped + "-aside") + " && ";
        return aside + (swapByRename ? "mv " + quoted (swapTo) + " " + folder : "ln -s '" + swapTo + "' " + folder);
    }

    /** The launcher's --case-insensitive folders, for a disk that ignores
        letter case as a Mac's does; empty for Linux's own. */
    juce::String caseInsensitive = {};

    bool swapByRename = false;

    bool runsOnlyWithTwoUids() const
    {
        return needsTwoUids || std::any_of (installed.begin(), installed.end(), [] (const StateLine& line)
                                            { return line.kind == StateLine::Kind::access; });
    }
};

void PrintTo (const Scenario& scenario, std::ostream* stream)
{
    *stream << scenario.name;
}

/** Other things in the same folders, which every scenario must leave exactly as they were. */
InstalledState decoys()
{
    return {
        file ("/Library/Application Support/Avid/Audio/Plug-Ins/Other.aaxplugin/Contents/Info.plist", "another maker's AAX"),
        file ("/Library/Audio/Plug-Ins/Components/Other.component/Contents/Info.plist", "another AU"),
        file ("/Library/Audio/Plug-Ins/VST/other.vst", "another VST2"),
        file ("/Library/Audio/Plug-Ins/VST3/other.vst3/Contents/Info.plist", "another VST3"),
        file ("/Library/Audio/Plug-Ins/VST3/lumenp.vst3/Contents/Info.plist", "one letter off"),
        file ("/opt/Application Support/marl-beck/other/settings.xml", "<other/>"),
        file ("/opt/Application Support/marlbeck/other/settings.xml", "<other/>"),
        file ("/opt/Application Support/marlbeck/lumeno.txt", "not the folder"),
        file ("~/Documents/notes.txt", "my notes"),
        file ("~/Documents/Presets/loose.preset", "someone else's"),
        file ("~/Documents/marlbeck/lumenp/mine.preset", "one letter off"),
        file ("~/Documents/marlbeck/other/x.preset", "another product"),
        file ("~/Documents/marl-beck/other/y.preset", "another product"),
        receipt ("com.marlbeck.other.vst3"),
        receipt ("com.marlbeck.lumeno.vst3.extra"),
        receipt ("com.marl-beck.lumeno"),
        // The receipt tool's pattern matches this one too; only an exact name counts.
        receipt ("comXmarlbeck.lumeno.aax"),
    };
}

/** The decoys, less those that would lie behind a link the scenario makes. */
InstalledState decoysBeside (const InstalledState& installed)
{
    InstalledState kept;

    for (const auto& decoy : decoys())
    {
        const auto behindALink = std::any_of (installed.begin(), installed.end(), [&] (const StateLine& line)
                                              { return line.kind == StateLine::Kind::symlink && (decoy.path == line.path || decoy.path.rfind (line.path + "/", 0) == 0); });

        if (! behindALink)
            kept.push_back (decoy);
    }

    return kept;
}

/** SCENARIO with a process of the user's renaming the sibling folder FROM onto
    the folder FOLDER on the way while the prompt is open, FOLDER moved aside. */
Scenario withARenameDuringThePrompt (Scenario scenario, const juce::String& folder, const juce::String& from)
{
    scenario.swapped = folder;
    scenario.swapTo = from;
    scenario.swapByRename = true;
    scenario.needsTwoUids = true;
    return scenario;
}

/** The one line that names a location the run left alone, then the empty line after it. */
juce::String leftAlone (const juce::String& why, const juce::String& path, const juce::String& leadsTo)
{
    return "Left alone, as " + why + ": " + path + " -> " + leadsTo + "\n\n";
}

InstalledState everything()
{
    return bundle (aaxBundle) + bundle (auBundle) + bundle (vst2Bundle) + bundle (vst3Bundle)
           + InstalledState {
                 file (oldCommonFiles + "/license.txt", "old licence"),
                 file (newCommonFiles + "/license.txt", "new licence"),
                 file (oldPresets + "/Presets/warm.preset", "old warm"),
                 file (newPresets + "/Presets/cold.preset", "new cold"),
                 receipt (oldAaxReceipt),
                 receipt (oldAuReceipt),
                 receipt (oldVst2Receipt),
                 receipt (oldCommonReceipt),
                 receipt (newAaxReceipt),
                 receipt (newAuReceipt),
                 receipt (newVst2Receipt),
                 receipt (vst3Receipt),
                 receipt (newCommonReceipt),
             };
}

InstalledState allReceipts()
{
    return { receipt (oldAaxReceipt), receipt (oldAuReceipt), receipt (oldVst2Receipt), receipt (oldCommonReceipt), receipt (newAaxReceipt), receipt (newAuReceipt), receipt (newVst2Receipt), receipt (vst3Receipt), receipt (newCommonReceipt) };
}

InstalledState oldPresetFiles()
{
    return { file (oldPresets + "/Presets/warm.preset", "old warm"), file (oldPresets + "/Presets/Bank/bright.preset", "old bright") };
}

/** Banks B01 ... B16 of old presets, each but the last with two links to the next:
    each bank is copied once, and the log names the links. */
struct LinkedBanks
{
    InstalledState installed, made;
    juce::String log;
};

const LinkedBanks& linkedBanks()
{
    static const LinkedBanks banks = []
    {
        LinkedBanks made;
        made.made = { folder (newPresets), folder (newPresets + "/Presets") };
        juce::StringArray links;

        for (int bank = 1; bank <= 16; ++bank)
        {
            const auto name = "/Presets/B" + juce::String (bank).paddedLeft ('0', 2).toStdString();
            const auto next = "B" + juce::String (bank + 1).paddedLeft ('0', 2).toStdString();
            made.installed.push_back (file (oldPresets + name + "/bank.preset", juce::String (name)));
            made.made.push_back (folder (newPresets + name));
            made.made.push_back (file (newPresets + name + "/bank.preset", juce::String (name)));

            if (bank == 16)
                continue;

            for (const auto* link : { "/next", "/next too" })
            {
                made.installed.push_back (symlink (oldPresets + name + link, juce::String ("../" + next)));
                links.add (inHome (defaultHome, newPresets + name + link) + " (the same folder as " + inHome (defaultHome, newPresets + "/Presets/" + next) + ")");
            }
        }

        made.log = text::presetsNotTransferred (links[0]);

        for (int i = 1; i < 20; ++i)
            made.log << "\n    " << links[i];

        made.log << "\n    ... and " << (links.size() - 20) << " more presets not transferred";
        return made;
    }();

    return banks;
}

// Shell and AppleScript both treat these specially: " $ ` \ '
const juce::String awkwardHome = R"(/Users/o"d$d`b\a'l)";
/** As the log shows it: the backslash escaped, so that no other name reads alike. */
const juce::String awkwardHomeAsShown = R"(/Users/o"d$d`b\\a'l)";

/** SCENARIO on a disk that ignores letter case and keeps it, as a Mac's, with
    the program as the user and root apart. Its state is laid out first, so the
    decoys land in the folders as it spells them. */
Scenario onAMacsDisk (Scenario scenario, const juce::String& folders = "home")
{
    scenario.caseInsensitive = folders;
    scenario.needsTwoUids = true;
    return scenario;
}

// The product's folders as an installer on a Mac may have spelled them; the
// catalogue spells them its own way and finds them all the same.
const juce::String newPresetsOnDisk ("~/Documents/MarlBeck/Lumeno");
const juce::String newCommonFilesOnDisk ("/Library/Application Support/MarlBeck/Lumeno");
const juce::String vst3BundleOnDisk ("/Library/Audio/Plug-Ins/VST3/Lumeno.vst3");

std::vector<Scenario> scenarios()
{
    const auto linkToOtherVst3 = symlink (vst3Bundle, "/Library/Audio/Plug-Ins/VST3/other.vst3");
    const juce::String pluginFolders ("/Library/Audio/Plug-Ins");
    const auto vst2KeptAfterTheRename = text::oldVersionBanner + text::vst2Old + text::pathRemains (vst2Bundle) + text::sectionEnd
                                        + text::currentVersionBanner + text::vst2New + text::pathRemains (vst2Bundle) + text::sectionEnd + text::errors;
    const juce::String newMakerFolder ("~/Documents/marlbeck");

    return {
        { "NothingPresentLeaveBoth", {}, OldPresets::leave, NewPresets::leave, text::nothingFound },
        { "NothingPresentDeleteBoth", {}, OldPresets::remove, NewPresets::remove, text::nothingFound },
        { "NothingPresentMoveOldLeaveNew", {}, OldPresets::move, NewPresets::leave, text::nothingFound + text::presetsTransferred },
        { "NothingPresentMoveOldDeleteNew", {}, OldPresets::move, NewPresets::remove, text::nothingFound + text::presetsTransferred },

        { "OnlyNewLayoutComponents",
          bundle (vst3Bundle) + InstalledState { receipt (vst3Receipt), receipt (newAuReceipt), file (newCommonFiles + "/license.txt", "licence"), receipt (newCommonReceipt), file (newPresets + "/Presets/cold.preset", "cold") },
          OldPresets::leave,
          NewPresets::remove,
          text::auNew + text::removed + text::sectionEnd
              + text::vst3 + text::removed + text::sectionEnd
              + text::commonNew + text::removed + text::sectionEnd
              + text::presetsNew + text::removed + text::sectionEnd
              + text::allRemoved,
          { folder (vst3Bundle), folder (newCommonFiles), folder (newPresets), receipt (vst3Receipt), receipt (newAuReceipt), receipt (newCommonReceipt) } },

        { "EverythingPresentDeleteBothPresets",
          everything(),
          OldPresets::remove,
          NewPresets::remove,
          text::oldVersionBanner
              + text::aaxOld + text::removed + text::sectionEnd
              + text::auOld + text::removed + text::sectionEnd
              + text::vst2Old + text::removed + text::sectionEnd
              + text::commonOld + text::removed + text::sectionEnd
              + text::presetsOld + text::removed + text::sectionEnd
              + text::currentVersionBanner
              + text::aaxNew + text::removed + text::sectionEnd
              + text::auNew + text::removed + text::sectionEnd
              + text::vst2New + text::removed + text::sectionEnd
              + text::vst3 + text::removed + text::sectionEnd
              + text::commonNew + text::removed + text::sectionEnd
              + text::presetsNew + text::removed + text::sectionEnd
              + text::allRemoved,
          InstalledState { folder (aaxBundle), folder (auBundle), folder (vst2Bundle), folder (vst3Bundle), folder (oldCommonFiles), folder (newCommonFiles), folder (oldPresets), folder (newPresets) }
              + allReceipts() },

        { "EverythingPresentMoveOldPresets",
          everything() + oldPresetFiles(),
          OldPresets::move,
          NewPresets::leave,
          text::oldVersionBanner
              + text::aaxOld + text::removed + text::sectionEnd
              + text::auOld + text::removed + text::sectionEnd
              + text::vst2Old + text::removed + text::sectionEnd
              + text::commonOld + text::removed + text::sectionEnd
              + text::currentVersionBanner
              + text::aaxNew + text::removed + text::sectionEnd
              + text::auNew + text::removed + text::sectionEnd
              + text::vst2New + text::removed + text::sectionEnd
              + text::vst3 + text::removed + text::sectionEnd
              + text::commonNew + text::removed + text::sectionEnd
              + text::allRemoved
              + text::presetsTransferred,
          InstalledState { folder (aaxBundle), folder (auBundle), folder (vst2Bundle), folder (vst3Bundle), folder (oldCommonFiles), folder (newCommonFiles) } + allReceipts(),
          { file (newPresets + "/Presets/warm.preset", "old warm"), folder (newPresets + "/Presets/Bank"), file (newPresets + "/Presets/Bank/bright.preset", "old bright") } },

        { "BundleWithOnlyItsNewReceipt",
          bundle (aaxBundle) + InstalledState { receipt (newAaxReceipt) },
          OldPresets::leave,
          NewPresets::leave,
          text::oldVersionBanner
              + text::aaxOld + text::removed + text::sectionEnd
              + text::currentVersionBanner
              + text::aaxNew + text::removed + text::sectionEnd
              + text::allRemoved,
          { folder (aaxBundle), receipt (newAaxReceipt) } },

        { "ComponentsPresentOnlyThroughTheirReceipts",
          // A plain file where the common folder belongs is not the component.
          { receipt (oldVst2Receipt), receipt (oldCommonReceipt), file (oldCommonFiles, "a file, not a folder") },
          OldPresets::leave,
          NewPresets::leave,
          text::oldVersionBanner
              + text::vst2Old + text::removed + text::sectionEnd
              + text::commonOld + text::removed + text::sectionEnd
              + text::allRemoved,
          { receipt (oldVst2Receipt), receipt (oldCommonReceipt) } },

        { "BundleThatLinksToAnotherMakersBundle",
          // Removing the link must leave what it points to alone.
          { linkToOtherVst3, receipt (vst3Receipt) },
          OldPresets::leave,
          NewPresets::leave,
          text::vst3 + text::removed + "Only a link was removed: " + vst3Bundle + "; what it led to is still at /Library/Audio/Plug-Ins/VST3/other.vst3\n" + text::sectionEnd + text::allRemoved,
          { linkToOtherVst3, receipt (vst3Receipt) } },

        { "OldPresetsJoinTheOldLayoutSections",
          bundle (vst3Bundle) + InstalledState { receipt (vst3Receipt), file (oldCommonFiles + "/license.txt", "old licence"), receipt (oldCommonReceipt) } + oldPresetFiles(),
          OldPresets::remove,
          NewPresets::leave,
          text::oldVersionBanner
              + text::commonOld + text::removed + text::sectionEnd
              + text::presetsOld + text::removed + text::sectionEnd
              + text::currentVersionBanner
              + text::vst3 + text::removed + text::sectionEnd
              + text::allRemoved,
          { folder (vst3Bundle), folder (oldCommonFiles), folder (oldPresets), receipt (vst3Receipt), receipt (oldCommonReceipt) } },

        { "PromptCancelledWithThreeComponents",
          bundle (vst3Bundle) + InstalledState { receipt (vst3Receipt), receipt (newAaxReceipt), file (newCommonFiles + "/license.txt", "licence"), receipt (newCommonReceipt) },
          OldPresets::leave,
          NewPresets::leave,
          text::aaxNew + text::receiptRemains + text::sectionEnd
              + text::vst3 + text::pathRemains (vst3Bundle) + text::receiptRemains + text::sectionEnd
              + text::commonNew + text::pathRemains (newCommonFiles) + text::receiptRemains + text::sectionEnd
              + text::errors,
          {},
          {},
          "cancel" },

        // The program runs as the user, and root owns the bundles and common files:
        // without the prompt nothing can go, whatever the program tries itself.
        { "PromptCancelledWithRootOwnedBundles",
          everything(),
          OldPresets::remove,
          NewPresets::remove,
          text::oldVersionBanner
              + text::aaxOld + text::pathRemains (aaxBundle) + text::receiptRemains + text::sectionEnd
              + text::auOld + text::pathRemains (auBundle) + text::receiptRemains + text::sectionEnd
              + text::vst2Old + text::pathRemains (vst2Bundle) + text::receiptRemains + text::sectionEnd
              + text::commonOld + text::pathRemains (oldCommonFiles) + text::receiptRemains + text::sectionEnd
              + text::presetsOld + text::pathRemains (inHome (defaultHome, oldPresets)) + text::sectionEnd
              + text::currentVersionBanner
              + text::aaxNew + text::pathRemains (aaxBundle) + text::receiptRemains + text::sectionEnd
              + text::auNew + text::pathRemains (auBundle) + text::receiptRemains + text::sectionEnd
              + text::vst2New + text::pathRemains (vst2Bundle) + text::receiptRemains + text::sectionEnd
              + text::vst3 + text::pathRemains (vst3Bundle) + text::receiptRemains + text::sectionEnd
              + text::commonNew + text::pathRemains (newCommonFiles) + text::receiptRemains + text::sectionEnd
              + text::presetsNew + text::pathRemains (inHome (defaultHome, newPresets)) + text::sectionEnd
              + text::errors,
          {},
          {},
          "cancel" },

        { "OneRemovalFailsInAReadOnlyFolder",
          bundle (auBundle) + bundle (vst2Bundle) + bundle (vst3Bundle)
              + InstalledState { receipt (newAuReceipt), receipt (oldVst2Receipt), receipt (vst3Receipt), readOnly ("/Library/Audio/Plug-Ins/Components") },
          OldPresets::leave,
          NewPresets::leave,
          text::oldVersionBanner
              + text::auOld + text::pathRemains (auBundle) + text::sectionEnd
              + text::vst2Old + text::removed + text::sectionEnd
              + text::currentVersionBanner
              + text::auNew + text::pathRemains (auBundle) + text::sectionEnd
              + text::vst2New + text::removed + text::sectionEnd
              + text::vst3 + text::removed + text::sectionEnd
              + text::errors,
          { folder (vst2Bundle), folder (vst3Bundle), receipt (newAuReceipt), receipt (oldVst2Receipt), receipt (vst3Receipt) } },

        { "AwkwardHomeDeleteNewPresets",
          { file (newPresets + "/Presets/cold.preset", "cold"), file (newPresets + "/settings.xml", "<settings/>") },
          OldPresets::leave,
          NewPresets::remove,
          text::presetsNew + text::removed + text::sectionEnd + text::allRemoved,
          { folder (newPresets) },
          {},
          "allow",
          awkwardHome },

        { "AwkwardHomeNamesTheFolderItCouldNotRemove",
          oldPresetFiles() + InstalledState { readOnly (oldPresets), file (newPresets + "/Presets/cold.preset", "cold") },
          OldPresets::remove,
          NewPresets::remove,
          text::oldVersionBanner
              + text::presetsOld + text::pathRemains (inHome (awkwardHomeAsShown, oldPresets)) + text::sectionEnd
              + text::currentVersionBanner
              + text::presetsNew + text::removed + text::sectionEnd
              + text::errors,
          { folder (newPresets) },
          {},
          "allow",
          awkwardHome },

        // Root takes the preset folder aside to remove it; what it cannot
        // remove (a bank mounted read-only) goes back under the folder's name,
        // where the check finds it and the log names it.
        { "WhatAPinnedRemovalCannotRemoveStaysAtItsLocation",
          { file (newPresets + "/settings.xml", "<settings/>"), file (newPresets + "/Presets/Bank/cold.preset", "cold"), readOnly (newPresets + "/Presets/Bank") },
          OldPresets::leave,
          NewPresets::remove,
          text::presetsNew + text::pathRemains (inHome (defaultHome, newPresets)) + text::sectionEnd + text::errors,
          { file (newPresets + "/settings.xml", "<settings/>") } },

        { "MovePresetsWithoutANewPresetFolder",
          oldPresetFiles(),
          OldPresets::move,
          NewPresets::leave,
          text::nothingFound + text::presetsTransferred,
          {},
          { folder (newPresets),
            folder (newPresets + "/Presets"),
            file (newPresets + "/Presets/warm.preset", "old warm"),
            folder (newPresets + "/Presets/Bank"),
            file (newPresets + "/Presets/Bank/bright.preset", "old bright") } },

        { "MovePresetsIntoTheExistingNewPresetFolder",
          oldPresetFiles() + bundle (vst3Bundle) + InstalledState { receipt (vst3Receipt), file (newPresets + "/Presets/cold.preset", "new cold") },
          OldPresets::move,
          NewPresets::leave,
          text::vst3 + text::removed + text::sectionEnd + text::allRemoved + text::presetsTransferred,
          { folder (vst3Bundle), receipt (vst3Receipt) },
          { file (newPresets + "/Presets/warm.preset", "old warm"),
            folder (newPresets + "/Presets/Bank"),
            file (newPresets + "/Presets/Bank/bright.preset", "old bright") } },

        { "MovePresetsKeepsTheNewerPresetOfTheSameName",
          // The same preset already there is kept; a different one leaves the old one not transferred.
          oldPresetFiles() + InstalledState { file (newPresets + "/Presets/Bank/bright.preset", "my newer bright"), file (newPresets + "/Presets/warm.preset", "old warm") },
          OldPresets::move,
          NewPresets::leave,
          text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, newPresets + "/Presets/Bank/bright.preset") + " (a different preset is already there under this name)")
              + text::presetKept ("warm.preset") },

        { "MovePresetsLeavesFinderFilesAndNamesAPresetStillInICloud",
          // A killed copy's unfinished file is cleared and said; "._NAME" alone and a name
          // close to the copy's own are presets; the copy's very own name is named.
          oldPresetFiles()
              + InstalledState { file (oldPresets + "/Presets/.DS_Store", "Finder's"),
                                 file (oldPresets + "/Presets/Bank/._bright.preset", "AppleDouble"),
                                 file (oldPresets + "/Presets/._Bass.preset", "alone"),
                                 file (oldPresets + "/Presets/.lumeno-uninstaller-unfinished-mine.preset", "mine"),
                                 file (oldPresets + "/Presets/.lumeno-uninstaller-unfinished-7-0", "under the copy's own name"),
                                 file (oldPresets + "/Presets/.cold.preset.icloud", "placeholder"),
                                 file (newPresets + "/Presets/.lumeno-uninstaller-unfinished-1-0", "half of a preset from a killed run") },
          OldPresets::move,
          NewPresets::leave,
          text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, newPresets + "/Presets/cold.preset") + " (still in iCloud, not downloaded)")
              + "\n    " + inHome (defaultHome, newPresets + "/Presets/.lumeno-uninstaller-unfinished-7-0") + " (this program gives that name to its unfinished copies)"
              + "\n    Removed 1 unfinished copy an interrupted earlier run had left in the new location",
          { file (newPresets + "/Presets/.lumeno-uninstaller-unfinished-1-0", "half of a preset from a killed run") },
          { file (newPresets + "/Presets/warm.preset", "old warm"),
            file (newPresets + "/Presets/._Bass.preset", "alone"),
            file (newPresets + "/Presets/.lumeno-uninstaller-unfinished-mine.preset", "mine"),
            folder (newPresets + "/Presets/Bank"),
            file (newPresets + "/Presets/Bank/bright.preset", "old bright") } },

        { "MovePresetsAfterDeletingTheNewPresets",
          oldPresetFiles() + InstalledState { file (newPresets + "/Presets/cold.preset", "new cold") },
          OldPresets::move,
          NewPresets::remove,
          text::presetsNew + text::removed + text::sectionEnd + text::allRemoved + text::presetsTransferred,
          { folder (newPresets) },
          { folder (newPresets),
            folder (newPresets + "/Presets"),
            file (newPresets + "/Presets/warm.preset", "old warm"),
            folder (newPresets + "/Presets/Bank"),
            file (newPresets + "/Presets/Bank/bright.preset", "old bright") } },

        { "MovePresetsNamesTheOneFolderItCouldNotMake",
          oldPresetFiles() + InstalledState { file (newPresets + "/Presets/Bank", "a file where a folder belongs") },
          OldPresets::move,
          NewPresets::leave,
          text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, newPresets + "/Presets/Bank")),
          {},
          { file (newPresets + "/Presets/warm.preset", "old warm") } },

        { "MovePresetsOntoAFileWhereTheTargetBelongs",
          oldPresetFiles() + InstalledState { file (newPresets + "/Presets", "a file, not a folder") },
          OldPresets::move,
          NewPresets::leave,
          text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, newPresets + "/Presets")) },

        { "NewMakerFolderLinkedToTheOldDeleteNewMoveOld",
          // Deleting the new presets would delete the old ones the move reads.
          { symlink (newMakerFolder, juce::String ("marl-beck")), file (oldPresets + "/Presets/warm.preset", "old warm") },
          OldPresets::move,
          NewPresets::remove,
          text::presetsNew + leftAlone ("it leads to presets that stay", inHome (defaultHome, newPresets), inHome (defaultHome, oldPresets)) + text::sectionEnd
              + text::errors + text::presetsIntoThemselves },

        { "CommonFilesMakerFolderLeadingIntoDocumentsLeaveBoth",
          { symlink (juce::String ("/opt/Application Support/marlbeck"), defaultHome + "/Documents/marlbeck"), file (newPresets + "/Presets/cold.preset", "new cold"), receipt (newCommonReceipt) },
          OldPresets::leave,
          NewPresets::leave,
          text::commonNew + leftAlone ("it leads to presets that stay", newCommonFiles, inHome (defaultHome, newPresets)) + text::sectionEnd + text::errors,
          { receipt (newCommonReceipt) } },

        { "NewMakerFolderLinkedToAnotherMakersFolderDeleteNew",
          { file ("/Library/Application Support/Other/lumeno/Presets/theirs.preset", "another maker's"), symlink (newMakerFolder, juce::String ("/Library/Application Support/Other")) },
          OldPresets::leave,
          NewPresets::remove,
          text::presetsNew + leftAlone ("it leads out of the home folder", inHome (defaultHome, newPresets), "/Library/Application Support/Other/lumeno") + text::sectionEnd
              + text::errors },

        { "ScanWithoutAnAnswerStillMovesThePresets",
          bundle (vst3Bundle) + InstalledState { receipt (vst3Receipt) } + oldPresetFiles(),
          OldPresets::move,
          NewPresets::leave,
          "Could not check which components are installed: the receipt tool could not be run (exit status 127)\n\nNothing was removed." + text::presetsTransferred,
          {},
          { folder (newPresets),
            folder (newPresets + "/Presets"),
            file (newPresets + "/Presets/warm.preset", "old warm"),
            folder (newPresets + "/Presets/Bank"),
            file (newPresets + "/Presets/Bank/bright.preset", "old bright") },
          "allow",
          {},
          "exit 127\n" },

        { "BundleInAFolderTheUserCannotSearch",
          // What the user cannot see is neither removed nor reported removed.
          bundle (auBundle) + InstalledState { receipt (newAuReceipt), access ("/Library/Audio/Plug-Ins/Components", "root", "700") },
          OldPresets::leave,
          NewPresets::leave,
          text::oldVersionBanner
              + text::auOld + text::pathRemains (auBundle) + text::sectionEnd
              + text::currentVersionBanner
              + text::auNew + text::pathRemains (auBundle) + text::sectionEnd
              + text::errors,
          { receipt (newAuReceipt) },
          {},
          "allow",
          {},
          {},
          true },

        { "CommonFilesInAMakerFolderTheUserCannotSearch",
          { file (newCommonFiles + "/license.txt", "new licence"), receipt (newCommonReceipt), access ("/Library/Application Support/marlbeck", "root", "700") },
          OldPresets::leave,
          NewPresets::leave,
          text::commonNew + text::pathRemains (newCommonFiles) + text::sectionEnd + text::errors,
          { receipt (newCommonReceipt) },
          {},
          "allow",
          {},
          {},
          true },

        { "MovePresetsNamesALinkBesideTheBankItLeadsTo",
          oldPresetFiles() + InstalledState { symlink (oldPresets + "/Presets/BankLink", "Bank") },
          OldPresets::move,
          NewPresets::leave,
          text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, newPresets + "/Presets/BankLink") + " (the same folder as " + inHome (defaultHome, newPresets + "/Presets/Bank") + ")"),
          {},
          { folder (newPresets),
            folder (newPresets + "/Presets"),
            file (newPresets + "/Presets/warm.preset", "old warm"),
            folder (newPresets + "/Presets/Bank"),
            file (newPresets + "/Presets/Bank/bright.preset", "old bright") } },

        { "MovePresetsCopiesSixteenBanksLinkedTwiceToTheNextOnce",
          linkedBanks().installed,
          OldPresets::move,
          NewPresets::leave,
          text::nothingFound + linkedBanks().log,
          {},
          linkedBanks().made },

        { "MovePresetsNamesABankTheUserCannotReadAndBringsTheRest",
          oldPresetFiles() + InstalledState { access (oldPresets + "/Presets/Bank", "user", "000") },
          OldPresets::move,
          NewPresets::leave,
          text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, newPresets + "/Presets/Bank")),
          {},
          { folder (newPresets), folder (newPresets + "/Presets"), file (newPresets + "/Presets/warm.preset", "old warm") } },

        { "MovePresetsNamesTheOldPresetsWhenTheUserCannotLookIntoTheOldMakerFolder",
          oldPresetFiles() + InstalledState { access ("~/Documents/marl-beck", "user", "000") },
          OldPresets::move,
          NewPresets::leave,
          text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, oldPresets + "/Presets")) },

        { "MovePresetsNamesEveryPresetWhenTheUserCannotWriteTheNewFolder",
          oldPresetFiles() + InstalledState { file (oldPresets + "/Presets/soft.preset", "old soft"), file (newPresets + "/Presets/cold.preset", "new cold"), access (newPresets + "/Presets", "root", "755") },
          OldPresets::move,
          NewPresets::leave,
          text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, newPresets + "/Presets/Bank"))
              + "\n    " + inHome (defaultHome, newPresets + "/Presets/soft.preset")
              + "\n    " + inHome (defaultHome, newPresets + "/Presets/warm.preset") },

        { "MovePresetsNamesAnOldPresetThatIsAPipe",
          oldPresetFiles() + InstalledState { fifo (oldPresets + "/Presets/pipe.preset") },
          OldPresets::move,
          NewPresets::leave,
          text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, newPresets + "/Presets/pipe.preset")),
          {},
          { folder (newPresets),
            folder (newPresets + "/Presets"),
            file (newPresets + "/Presets/warm.preset", "old warm"),
            folder (newPresets + "/Presets/Bank"),
            file (newPresets + "/Presets/Bank/bright.preset", "old bright") } },

        onAMacsDisk ({ "MacDiskDeleteOldPresetsKeepsTheNewOnesSpelledMarlBeckLumeno",
                       oldPresetFiles() + InstalledState { file (newPresetsOnDisk + "/Presets/cold.preset", "new cold"), file (newPresetsOnDisk + "/settings.xml", "<settings/>") },
                       OldPresets::remove,
                       NewPresets::leave,
                       text::oldVersionBanner + text::presetsOld + text::removed + text::sectionEnd + text::allRemoved,
                       { folder (oldPresets) } }),

        onAMacsDisk ({ "MacDiskOldMakerFolderLinkedToTheNewOneSpelledInAnotherCaseDeleteOld",
                       // The old presets are the new ones: deleting them would delete what stays.
                       // Where they lead is spelled as Linux's realpath gives it, through the
                       // link's own spelling; a Mac's answers the case on disk, "MarlBeck/Lumeno".
                       { symlink (juce::String ("~/Documents/marl-beck"), juce::String ("MarlBeck")), file (newPresetsOnDisk + "/Presets/cold.preset", "new cold") },
                       OldPresets::remove,
                       NewPresets::leave,
                       text::oldVersionBanner + text::presetsOld + leftAlone ("it leads to presets that stay", inHome (defaultHome, oldPresets), defaultHome + "/Documents/MarlBeck/lumeno") + text::sectionEnd + text::errors }),

        onAMacsDisk ({ "MacDiskMovePresetsNeverOverwritesANewPresetNamedInAnotherCase",
                       oldPresetFiles() + InstalledState { file (oldPresets + "/Presets/soft.preset", "old soft"), file (newPresetsOnDisk + "/Presets/WARM.preset", "my newer warm"), file (newPresetsOnDisk + "/Presets/bank/Bright.preset", "my newer bright") },
                       OldPresets::move,
                       NewPresets::leave,
                       // The names are taken by other presets: the old ones are named, the new ones stay.
                       text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, newPresets + "/Presets/Bank/bright.preset") + " (a different preset is already there under this name)")
                           + "\n    " + inHome (defaultHome, newPresets + "/Presets/warm.preset") + " (a different preset is already there under this name)",
                       {},
                       { file (newPresetsOnDisk + "/Presets/soft.preset", "old soft") } }),

        onAMacsDisk ({ "MacDiskRemovesTheBundleAndCommonFilesSpelledInAnotherCase",
                       bundle (vst3BundleOnDisk) + InstalledState { receipt (vst3Receipt), file (newCommonFilesOnDisk + "/license.txt", "licence"), receipt (newCommonReceipt), file (newPresetsOnDisk + "/Presets/cold.preset", "new cold") },
                       OldPresets::leave,
                       NewPresets::leave,
                       text::vst3 + text::removed + text::sectionEnd + text::commonNew + text::removed + text::sectionEnd + text::allRemoved,
                       { folder (vst3BundleOnDisk), folder (newCommonFilesOnDisk), receipt (vst3Receipt), receipt (newCommonReceipt) } },
                     "both"),

        // The new version shares the old one's presets through a link inside its
        // kept folder: deleting the old folder would take every one of them.
        { "NewPresetsFolderLinkedToTheOldDeleteOldKeepNew",
          oldPresetFiles() + InstalledState { symlink (newPresets + "/Presets", inHome (defaultHome, oldPresets + "/Presets")) },
          OldPresets::remove,
          NewPresets::leave,
          text::oldVersionBanner + text::presetsOld + leftAlone ("it leads to presets that stay", inHome (defaultHome, oldPresets), inHome (defaultHome, oldPresets + "/Presets")) + text::sectionEnd + text::errors },

        { "NewBankLinkedIntoTheOldPresetsDeleteOldKeepNew",
          oldPresetFiles() + InstalledState { file (newPresets + "/Presets/cold.preset", "new cold"), symlink (newPresets + "/Presets/Bank", inHome (defaultHome, oldPresets + "/Presets/Bank")) },
          OldPresets::remove,
          NewPresets::leave,
          text::oldVersionBanner + text::presetsOld + leftAlone ("it leads to presets that stay", inHome (defaultHome, oldPresets), inHome (defaultHome, oldPresets + "/Presets/Bank")) + text::sectionEnd + text::errors },

        { "DeleteOldPresetsWhileANewBankCannotBeRead",
          // What the kept bank leads to is unknown, so the old presets stay.
          oldPresetFiles() + InstalledState { file (newPresets + "/Presets/Bank/cold.preset", "new cold"), access (newPresets + "/Presets/Bank", "user", "000") },
          OldPresets::remove,
          NewPresets::leave,
          text::oldVersionBanner + text::presetsOld + "Left alone, as the presets that stay could not all be looked into: " + inHome (defaultHome, oldPresets) + " ("
              + inHome (defaultHome, newPresets + "/Presets/Bank") + ": Permission denied)\n\n" + text::sectionEnd + text::errors },

        onAMacsDisk ({ "MacDiskNewPresetsLinkedToTheOldSpelledInAnotherCaseDeleteOld",
                       // Only the device and inode tell that the link's spelling names the old folder.
                       oldPresetFiles() + InstalledState { symlink (newPresets + "/Presets", defaultHome + "/Documents/Marl-Beck/Lumeno/Presets") },
                       OldPresets::remove,
                       NewPresets::leave,
                       text::oldVersionBanner + text::presetsOld + leftAlone ("it leads to presets that stay", inHome (defaultHome, oldPresets), defaultHome + "/Documents/Marl-Beck/Lumeno/Presets") + text::sectionEnd + text::errors }),

        { "MovePresetsIntoAReadOnlyNewPresetFolder",
          oldPresetFiles() + InstalledState { file (newPresets + "/readme.txt", "read me"), readOnly (newPresets) },
          OldPresets::move,
          NewPresets::leave,
          text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, newPresets + "/Presets")) },
        // While the prompt is open, a process of the user's puts a link to a
        // root-owned folder holding someone else's lumeno on the way: root's
        // line finds its folder changed and removes nothing.
        { "AMakerFolderSwappedForALinkWhileThePromptIsOpen",
          { file (newPresets + "/Presets/cold.preset", "new cold"), file ("/Library/Application Support/Other/lumeno/Presets/theirs.preset", "another maker's") },
          OldPresets::leave,
          NewPresets::remove,
          text::presetsNew + text::pathRemains (inHome (defaultHome, newPresets)) + text::sectionEnd + text::errors,
          {},
          {},
          "allow",
          {},
          {},
          true,
          "~/Documents/marlbeck",
          "/Library/Application Support/Other" },

        // The plug-in folders' own folder is the user's, or root's but open to
        // all: while the prompt is open the user's side renames the VST folder
        // aside and the AU folder onto its name, where a root-owned lumeno.vst
        // the scan never examined now stands. Root removes neither.
        withARenameDuringThePrompt ({ "ASiblingFolderRenamedOntoTheWayWhileThePromptIsOpen",
                                      bundle (vst2Bundle) + InstalledState { receipt (oldVst2Receipt), receipt (newVst2Receipt), file (pluginFolders + "/Components/lumeno.vst/Contents/Info.plist", "not the one the scan saw"), access (pluginFolders, "user", "0755") },
                                      OldPresets::leave,
                                      NewPresets::leave,
                                      vst2KeptAfterTheRename,
                                      { receipt (oldVst2Receipt), receipt (newVst2Receipt) } },
                                    pluginFolders + "/VST",
                                    pluginFolders + "/Components"),

        withARenameDuringThePrompt ({ "ASiblingFolderRenamedOntoTheWayInARootFolderOthersMayWrite",
                                      bundle (vst2Bundle) + InstalledState { receipt (oldVst2Receipt), receipt (newVst2Receipt), file (pluginFolders + "/Components/lumeno.vst/Contents/Info.plist", "not the one the scan saw"), access (pluginFolders, "root", "0777") },
                                      OldPresets::leave,
                                      NewPresets::leave,
                                      vst2KeptAfterTheRename,
                                      { receipt (oldVst2Receipt), receipt (newVst2Receipt) } },
                                    pluginFolders + "/VST",
                                    pluginFolders + "/Components"),

        { "TheDocumentsFolderSwappedForALinkWhileThePromptIsOpen",
          { file (newPresets + "/Presets/cold.preset", "new cold"), file ("/Library/Application Support/Other/marlbeck/lumeno/Presets/theirs.preset", "another maker's") },
          OldPresets::leave,
          NewPresets::remove,
          text::presetsNew + text::pathRemains (inHome (defaultHome, newPresets)) + text::sectionEnd + text::errors,
          {},
          {},
          "allow",
          {},
          {},
          true,
          "~/Documents",
          "/Library/Application Support/Other" },

        { "AnOldMakerFolderOfTheCommonFilesLinkedIntoTheHome",
          { symlink (juce::String ("/opt/Application Support/marl-beck"), defaultHome + "/Documents"), file ("~/Documents/lumeno/project.txt", "the user's own"), receipt (oldCommonReceipt) },
          OldPresets::leave,
          NewPresets::leave,
          text::oldVersionBanner + text::commonOld + leftAlone ("it leads into a home folder", oldCommonFiles, defaultHome + "/Documents/lumeno") + text::sectionEnd + text::errors,
          { receipt (oldCommonReceipt) } },

        { "BothPresetChoicesDeleteWithOneMakerFolderLinkedToTheOther",
          { symlink (newMakerFolder, juce::String ("marl-beck")), file (oldPresets + "/Presets/warm.preset", "old warm") },
          OldPresets::remove,
          NewPresets::remove,
          text::oldVersionBanner + text::presetsOld + text::removed + text::sectionEnd + text::currentVersionBanner + text::presetsNew + text::removed + text::sectionEnd + text::allRemoved,
          { folder (oldPresets) } },

        { "ALinkedNewPresetFolderDeleted",
          { file ("~/Documents/elsewhere/Presets/cold.preset", "new cold"), symlink (newPresets, defaultHome + "/Documents/elsewhere") },
          OldPresets::leave,
          NewPresets::remove,
          text::presetsNew + text::removed + "Only a link was removed: " + inHome (defaultHome, newPresets) + "; what it led to is still at " + defaultHome + "/Documents/elsewhere\n" + text::sectionEnd + text::allRemoved,
          { symlink (newPresets, defaultHome + "/Documents/elsewhere") } },

        { "DeletePresetsTheUserMayNotLookAtIsSaidInOneLine",
          { file (oldPresets + "/Presets/warm.preset", "old warm"), file (newPresets + "/Presets/cold.preset", "new cold"), access ("~/Documents/marl-beck", "user", "000") },
          OldPresets::remove,
          NewPresets::remove,
          text::oldVersionBanner + text::presetsOld + "Could not look into " + inHome (defaultHome, oldPresets) + ": Permission denied\n\n" + text::sectionEnd
              + text::currentVersionBanner + text::presetsNew + text::removed + text::sectionEnd + text::errors,
          { folder (newPresets) } },
    };
}

juce::String relativePathOf (const StateLine& line)
{
    return line.kind == StateLine::Kind::receipt ? receiptRelativePath (line.path) : machineRelativePath (line.path);
}

MachineSnapshot::Entry entryFor (const StateLine& line)
{
    if (line.kind == StateLine::Kind::folder)
        return MachineSnapshot::folderEntry();

    if (line.kind == StateLine::Kind::file)
        return MachineSnapshot::fileEntry (line.argument);

    throw std::invalid_argument (std::string ("a run makes only folders and files, not ") + line.kindName());
}

/** The machine as the scenario leaves it: without what goes, with what the run makes. */
MachineSnapshot expectedAfter (const Scenario& scenario, const MachineSnapshot& before)
{
    auto expected = before;

    if (scenario.swapped.isNotEmpty())
    {
        const juce::String folder = machineRelativePath (scenario.swapped);

        for (const auto& [path, entry] : before.getEntries())
            if (path == folder || path.startsWith (folder + "/"))
                expected = expected.without (path).with (folder + "-aside" + path.substring (folder.length()), entry);

        if (scenario.swapByRename)
        {
            const juce::String from = machineRelativePath (scenario.swapTo);

            for (const auto& [path, entry] : before.getEntries())
                if (path == from || path.startsWith (from + "/"))
                    expected = expected.without (path).with (folder + path.substring (from.length()), entry);
        }
        else
        {
            expected = expected.with (folder, { "symlink", scenario.swapTo });
        }
    }

    for (const auto& line : scenario.gone)
    {
        const auto path = relativePathOf (line);

        if (! before.contains (path))
            throw std::invalid_argument ("the scenario does not install " + path.toStdString());

        expected = expected.without (path);
    }

    for (const auto& line : scenario.made)
    {
        const auto path = relativePathOf (line);

        if (expected.contains (path))
            throw std::invalid_argument ("the scenario already has " + path.toStdString());

        expected = expected.with (path, entryFor (line));
    }

    return expected;
}

PresetChoice choiceOf (OldPresets position)
{
    return position == OldPresets::move ? PresetChoice::copy : position == OldPresets::remove ? PresetChoice::remove
                                                                                              : PresetChoice::leave;
}

PresetChoice choiceOf (NewPresets position) { return position == NewPresets::remove ? PresetChoice::remove : PresetChoice::leave; }

juce::String optionName (PresetChoice choice)
{
    return choice == PresetChoice::copy ? "copy" : choice == PresetChoice::remove ? "delete"
                                                                                  : "keep";
}

/** The lines the tool prints before it acts: the two choices, then an empty line. */
juce::String toolChoices (const Scenario& scenario, const juce::String& owner = {})
{
    const auto describe = [] (PresetChoice choice)
    {
        return choice == PresetChoice::copy ? juce::String ("copy to the new location, replacing none already there") : optionName (choice);
    };

    const auto oldChoice = choiceOf (scenario.oldPresets);
    const auto newChoice = choiceOf (scenario.newPresets);
    return "Old presets (1.0.7 or earlier): " + describe (oldChoice) + " (--old-presets " + optionName (oldChoice) + ")\n"
           + "New presets (1.1.0 and later): " + describe (newChoice) + " (--new-presets " + optionName (newChoice) + ")\n"
           + (owner.isEmpty() ? juce::String() : "Presets of: " + owner + "\n") + "\n";
}

/** The window's log as the tool prints it: ending in a line feed. */
juce::String asToolPrintsIt (const juce::String& log) { return log.endsWith ("\n") ? log : log + "\n"; }

const juce::String nameTaken (" (a different preset is already there under this name)");

/** The exit status a run with this log gives: an old preset whose name a
    different preset has in the new folder is named, and is no failure. */
int toolStatusFor (const Scenario& scenario)
{
    if (scenario.prompt == "cancel")
        return 3;

    for (const auto* failure : { LogTexts::errors, LogTexts::presetsIntoThemselves, "Could not check which components are installed" })
        if (scenario.expectedLog.contains (failure))
            return 1;

    if (scenario.expectedLog.contains (LogTexts::presetsNotTransferred))
        for (const auto& line : juce::StringArray::fromLines (scenario.expectedLog.fromFirstOccurrenceOf (LogTexts::presetsNotTransferred, false, false)))
            if (line.startsWith ("    ") && ! line.startsWith ("    Kept the preset") && ! line.startsWith ("    Removed ") && ! line.startsWith ("    ... and ")
                && ! line.endsWith (nameTaken) && ! line.contains (" (the same folder as "))
                return 1;

    return 0;
}

juce::StringArray toolArguments (const Scenario& scenario)
{
    return { "--old-presets", optionName (choiceOf (scenario.oldPresets)), "--new-presets", optionName (choiceOf (scenario.newPresets)) };
}

ToolUnderTest::Options toolOptionsFor (const Scenario& scenario, const juce::File& workFolder)
{
    ToolUnderTest::Options options;
    options.workFolder = workFolder;
    const auto decoysToo = decoysBeside (scenario.installed);
    options.installed = scenario.caseInsensitive.isEmpty() ? decoysToo + scenario.installed : scenario.installed + decoysToo;
    options.caseInsensitive = scenario.caseInsensitive;
    options.duringPrompt = scenario.duringPrompt();
    options.prompt = scenario.prompt;
    options.home = scenario.home;
    options.receiptTool = scenario.receiptTool;
    return options;
}
} // namespace

class UninstallScenario : public E2eTest
    , public ::testing::WithParamInterface<Scenario>
{
};

TEST_P (UninstallScenario, RemovesWhatIsPresentReportsItAndLeavesTheRest)
{
    const auto& scenario = GetParam();

    if (scenario.runsOnlyWithTwoUids() && geteuid() != 0)
        GTEST_SKIP() << "the program runs as a user apart from root only when the sandbox's launcher is started by root";

    if (scenario.caseInsensitive.isNotEmpty())
    {
        if (const auto why = ProgramUnderTest::whyNoCaseInsensitiveFolders(); why.isNotEmpty())
            GTEST_SKIP() << why;
    }

    const auto decoysToo = decoysBeside (scenario.installed);
    start (scenario.caseInsensitive.isEmpty() ? decoysToo + scenario.installed : scenario.installed + decoysToo,
           scenario.prompt,
           scenario.home,
           scenario.receiptTool,
           scenario.caseInsensitive,
           scenario.duringPrompt());

    const auto before = snapshot();
    const auto expected = expectedAfter (scenario, before);

    window->chooseNewPresets (static_cast<int> (scenario.newPresets));
    window->chooseOldPresets (static_cast<int> (scenario.oldPresets));
    window->pressButton();
    window->waitUntilFinished();

    EXPECT_EQ (window->readLog().toStdString(), scenario.expectedLog.toStdString());

    const auto afterRun = snapshot();
    EXPECT_EQ (MachineSnapshot::describeDifferences (expected, afterRun), juce::String());

    // "close", pressed twice as an impatient user would: the program ends,
    // and nothing runs again.
    window->pressButton();
    window->pressButton();

    const auto status = program->waitForExit (exitTimeoutMs);
    ASSERT_TRUE (status.has_value()) << "the program is still running after \"close\"";
    EXPECT_EQ (*status, 0);
    EXPECT_EQ (MachineSnapshot::describeDifferences (afterRun, snapshot()), juce::String());
}

INSTANTIATE_TEST_SUITE_P (Scenarios,
                          UninstallScenario,
                          ::testing::ValuesIn (scenarios()),
                          [] (const ::testing::TestParamInfo<Scenario>& param)
                          { return std::string (param.param.name); });

namespace
{
const juce::String usersOwnToolsFolder = inHome (defaultHome, "~/bin");
const juce::String usersOwnToolsMarks = "~/bin/marks";

/** The user's own pkgutil, sudo and osascript in ~/bin: each one that runs
    leaves a mark and does nothing else. A state line holds no line feed, so
    they are scripts without "#!", which the shell runs itself. */
InstalledState usersOwnTools()
{
    InstalledState tools;

    for (const juce::String name : { "pkgutil", "sudo", "osascript" })
        tools = tools + InstalledState { file ("~/bin/" + name, "echo \"$0 $*\" >> '" + inHome (defaultHome, usersOwnToolsMarks) + "'; exit 1"), access ("~/bin/" + name, "user", "0755") };

    return tools;
}
} // namespace

TEST_F (E2eTest, TheWindowRunsNoProgramFromAFolderOfTheUsersFirstOnThePath)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the two-uid sandbox, which only a launcher started by root makes";

    ProgramUnderTest::Options options;
    options.installed = everything() + usersOwnTools();
    options.pathFirst = usersOwnToolsFolder;
    startWith (options);
    window->pressButton();
    window->waitUntilFinished();

    const auto marks = program->getMachineFolder().getChildFile (machineRelativePath (usersOwnToolsMarks));
    EXPECT_FALSE (marks.exists()) << marks.loadFileAsString();
    EXPECT_TRUE (window->readLog().contains (LogTexts::allRemoved)) << window->readLog();
}

TEST_F (E2eTest, TheProgramRunsAsTheUserSoACancelledPromptLeavesRootsBundle)
{
    // Started by root, the sandbox runs the program as uid 501, group 20; otherwise with one uid.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the two-uid sandbox, which only a launcher started by root makes";

    start (bundle (vst3Bundle) + InstalledState { receipt (vst3Receipt) } + oldPresetFiles(), "cancel");
    window->chooseOldPresets (static_cast<int> (OldPresets::move));
    window->pressButton();
    window->waitUntilFinished();

    EXPECT_EQ (window->readLog().toStdString(),
               (text::vst3 + text::pathRemains (vst3Bundle) + text::receiptRemains + text::sectionEnd + text::errors + text::presetsTransferred).toStdString());

    const auto machine = program->getMachineFolder();
    struct stat bundleInfo
    {
    }, movedPreset {};

    ASSERT_EQ (lstat (machine.getChildFile (juce::String (machineRelativePath (vst3Bundle))).getFullPathName().toRawUTF8(), &bundleInfo), 0) << "the bundle went";
    EXPECT_EQ (bundleInfo.st_uid, 0u);

    ASSERT_EQ (lstat (machine.getChildFile (juce::String (machineRelativePath (newPresets + "/Presets/warm.preset"))).getFullPathName().toRawUTF8(), &movedPreset), 0);
    EXPECT_EQ (movedPreset.st_uid, 501u);
    EXPECT_EQ (movedPreset.st_gid, 20u);
}

// The same table through lumeno-uninstall: the same log, line for line, and the same machine afterwards.
class ToolTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (! HasFailure())
            E2eTest::getWorkFolder().deleteRecursively();
    }
};

class ToolScenario : public ToolTest
    , public ::testing::WithParamInterface<Scenario>
{
};

TEST_P (ToolScenario, RemovesTheSameAndPrintsTheWindowsLog)
{
    const auto& scenario = GetParam();

    // The tool tells a user from root by its uid; a sandbox of one uid has root alone.
    if (geteuid() != 0)
        GTEST_SKIP() << "the tool runs as a user apart from root only when the sandbox's launcher is started by root";

    if (scenario.caseInsensitive.isNotEmpty())
    {
        if (const auto why = ProgramUnderTest::whyNoCaseInsensitiveFolders(); why.isNotEmpty())
            GTEST_SKIP() << why;
    }

    ToolUnderTest tool (toolOptionsFor (scenario, E2eTest::getWorkFolder()));
    const auto expected = expectedAfter (scenario, MachineSnapshot (tool.layOutTwin()));
    const auto result = tool.run (toolArguments (scenario));

    EXPECT_EQ (result.out.toStdString(), (toolChoices (scenario) + asToolPrintsIt (scenario.expectedLog)).toStdString()) << result.err;
    EXPECT_EQ (result.exitCode, toolStatusFor (scenario)) << result.err;
    EXPECT_EQ (MachineSnapshot::describeDifferences (expected, MachineSnapshot (tool.getMachineFolder())), juce::String());
}

INSTANTIATE_TEST_SUITE_P (Scenarios,
                          ToolScenario,
                          ::testing::ValuesIn (scenarios()),
                          [] (const ::testing::TestParamInfo<Scenario>& param)
                          { return std::string (param.param.name); });

namespace
{
const char* const needsTwoUids = "the tool runs as a user apart from root only when the sandbox's launcher is started by root";

const Scenario& scenarioNamed (const juce::String& name)
{
    static const auto all = scenarios();

    for (const auto& scenario : all)
        if (name == scenario.name)
            return scenario;

    throw std::invalid_argument ("no scenario " + name.toStdString());
}

/** The list with each examined entry's device and inode written as "DEVICE
    INODE": two machines laid out alike differ in their inodes only. */
juce::String withoutIdentities (const juce::String& list)
{
    static const std::regex identity (R"(= "[0-9]+ [0-9]+" \])");
    return std::regex_replace (list.toStdString(), identity, "= \"DEVICE INODE\" ]");
}

/** The list's line for a location: root's own folders plainly, the home's
    removing the examined entry only, as the user may change the way to it. */
juce::String removalLineOf (const juce::String& path)
{
    if (! path.startsWith (defaultHome + "/"))
        return "sudo rm -rf \"" + path + "\";";

    const auto parent = "\"" + path.upToLastOccurrenceOf ("/", false, false) + "\"";
    const auto name = "\"" + path.fromLastOccurrenceOf ("/", false, false) + "\"";
    return "cd -P -- " + parent + " && [ \"$(pwd -P)\" = " + parent + " ] && q=$(mktemp -d ./.lumeno-uninstall.XXXXXX) && { (cd -P -- \"$q\" && "
           + "[ \"$(stat -c '%u %a' .)\" = \"$(id -u) 700\" ] && mv -n -- \"../" + name.substring (1) + " . && if [ \"$(stat -c '%d %i' -- " + name + ")\" = \"DEVICE INODE\" ]; "
           + "then rm -rf -- " + name + " || mv -n -- " + name + " ..; else mv -n -- " + name + " ..; fi); rmdir -- \"$q\"; }; cd /;";
}
} // namespace

TEST_F (ToolTest, RootCopiesPresetsForTheNamedUserWhoOwnsThem)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the two-uid sandbox, which only a launcher started by root makes";

    // Root removes the bundles; the user's own child removes their new presets and copies the old ones.
    for (const auto* name : { "EverythingPresentMoveOldPresets", "MovePresetsAfterDeletingTheNewPresets" })
    {
        SCOPED_TRACE (name);
        const auto& scenario = scenarioNamed (name);
        auto options = toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile (name));
        options.asRoot = true;
        ToolUnderTest tool (options);
        const auto expected = expectedAfter (scenario, MachineSnapshot (tool.layOutTwin()));

        auto arguments = toolArguments (scenario);
        arguments.addArray ({ "--user", "tester" });
        const auto result = tool.run (arguments);

        EXPECT_EQ (result.out.toStdString(), (toolChoices (scenario, "tester (" + defaultHome + ")") + asToolPrintsIt (scenario.expectedLog)).toStdString()) << result.err;
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (MachineSnapshot::describeDifferences (expected, MachineSnapshot (tool.getMachineFolder())), juce::String());

        for (const auto* made : { "/Presets", "/Presets/warm.preset", "/Presets/Bank", "/Presets/Bank/bright.preset" })
        {
            struct stat info
            {
            };

            const auto path = tool.getMachineFolder().getChildFile (machineRelativePath (newPresets + made));
            ASSERT_EQ (lstat (path.getFullPathName().toRawUTF8(), &info), 0) << path.getFullPathName();
            EXPECT_EQ (info.st_uid, 501u) << made;
            EXPECT_EQ (info.st_gid, 20u) << made;
        }
    }
}

TEST_F (ToolTest, RootForANamedUserKeepsWhatTheirKeptPresetsReach)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the two-uid sandbox, which only a launcher started by root makes";

    // The user's own child removes the old presets: the guard holds for it as for root.
    for (const auto* name : { "NewPresetsFolderLinkedToTheOldDeleteOldKeepNew", "NewBankLinkedIntoTheOldPresetsDeleteOldKeepNew" })
    {
        SCOPED_TRACE (name);
        const auto& scenario = scenarioNamed (name);
        auto options = toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile (name));
        options.asRoot = true;
        ToolUnderTest tool (options);
        const auto expected = expectedAfter (scenario, MachineSnapshot (tool.layOutTwin()));

        auto arguments = toolArguments (scenario);
        arguments.addArray ({ "--user", "tester" });
        const auto result = tool.run (arguments);

        EXPECT_EQ (result.out.toStdString(), (toolChoices (scenario, "tester (" + defaultHome + ")") + asToolPrintsIt (scenario.expectedLog)).toStdString()) << result.err;
        EXPECT_EQ (result.exitCode, 1) << result.err;
        EXPECT_EQ (MachineSnapshot::describeDifferences (expected, MachineSnapshot (tool.getMachineFolder())), juce::String());
    }
}

TEST_F (ToolTest, RootWithoutAUserKeepsThePresetsSaysSoAndSucceeds)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the two-uid sandbox, which only a launcher started by root makes";

    auto options = toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder());
    options.asRoot = true;
    ToolUnderTest tool (options);
    const auto before = MachineSnapshot (tool.layOutTwin());

    // As device management runs it: no option at all.
    const auto result = tool.run ({});

    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.startsWith ("Old presets (1.0.7 or earlier): keep (--old-presets keep)\n"
                                        "New presets (1.1.0 and later): keep (--new-presets keep)\n"
                                        "Presets of: no user named (run as root without --user NAME): every preset is kept\n\n"))
        << result.out;
    EXPECT_TRUE (result.out.contains ("Hoorraah! All components were uninstalled succesfully!")) << result.out;
    EXPECT_FALSE (result.out.contains ("presets transferred")) << result.out;

    // The home is as it was; of the rest, only the product went.
    const MachineSnapshot after (tool.getMachineFolder());
    auto homeBefore = before, homeAfter = after;

    for (const auto& [path, entry] : before.getEntries())
        if (! path.startsWith ("home/"))
            homeBefore = homeBefore.without (path);

    for (const auto& [path, entry] : after.getEntries())
        if (! path.startsWith ("home/"))
            homeAfter = homeAfter.without (path);

    EXPECT_EQ (MachineSnapshot::describeDifferences (homeBefore, homeAfter), juce::String());
    EXPECT_FALSE (after.contains (machineRelativePath (vst3Bundle)));

    // Asked for a choice that needs a user, it does nothing at all; keep is no such choice.
    for (const auto& arguments : { juce::StringArray { "--old-presets", "copy" }, juce::StringArray { "--old-presets", "delete" }, juce::StringArray { "--new-presets", "delete", "--old-presets", "keep" } })
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto refused = tool.run (arguments);

        EXPECT_EQ (refused.exitCode, 2);
        EXPECT_EQ (refused.out, juce::String());
        EXPECT_TRUE (refused.err.startsWith ("lumeno-uninstall: run as root, presets belong to a user: name whose with --user NAME to copy or delete them. Nothing was done.\nusage: ")) << refused.err;
        EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());
    }
}

TEST_F (ToolTest, RunsNoProgramFromAFolderOfTheUsersFirstOnThePath)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    // As root (sudo on a Mac keeps the caller's PATH) and as the user.
    for (const bool asRoot : { true, false })
    {
        SCOPED_TRACE (asRoot ? "as root" : "as the user");
        auto scenario = scenarioNamed ("EverythingPresentDeleteBothPresets");
        scenario.installed = scenario.installed + usersOwnTools();
        auto options = toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile (asRoot ? "root" : "user"));
        options.asRoot = asRoot;
        options.pathFirst = usersOwnToolsFolder;
        ToolUnderTest tool (options);
        const auto expected = expectedAfter (scenario, MachineSnapshot (tool.layOutTwin()));

        auto arguments = toolArguments (scenario);

        if (asRoot)
            arguments.addArray ({ "--user", "tester" });

        const auto result = tool.run (arguments);
        const auto marks = tool.getMachineFolder().getChildFile (machineRelativePath (usersOwnToolsMarks));

        EXPECT_FALSE (marks.exists()) << marks.loadFileAsString();
        EXPECT_EQ (result.out.toStdString(), (toolChoices (scenario, asRoot ? "tester (" + defaultHome + ")" : juce::String()) + asToolPrintsIt (scenario.expectedLog)).toStdString()) << result.err;
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (MachineSnapshot::describeDifferences (expected, MachineSnapshot (tool.getMachineFolder())), juce::String());
    }
}

TEST_F (ToolTest, DryRunShowsTheListTheRunRunsAndChangesNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    const auto& scenario = scenarioNamed ("EverythingPresentDeleteBothPresets");
    const juce::StringArray arguments { "--dry-run", "--old-presets", "delete", "--new-presets", "delete" };

    // Listed inside, before and after, with everything a change could touch
    // but the access time: kind, mode, owner, size, times, link target, content.
    const juce::String script = "list () { for top in /Library /Users/tester /var/db/receipts; do"
                                " find \"$top\" -printf '%p %y %M %U:%G %s %T@ %C@ %l\\n'; find \"$top\" -type f -exec sha256sum {} +; done 2> /dev/null | LC_ALL=C sort; };"
                                " list > /tmp/before; \"$@\" > /tmp/out; status=$?; list > /tmp/after;"
                                " cat /tmp/out; echo \"status $status\"; cmp -s /tmp/before /tmp/after && echo unchanged; wc -l < /tmp/before";

    ToolUnderTest tool (toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile ("dry")));
    const auto dry = tool.runScript (script, arguments);
    const auto lines = juce::StringArray::fromLines (dry.out.trimEnd());

    ASSERT_GE (lines.size(), 3) << dry.out << dry.err;
    EXPECT_EQ (lines[lines.size() - 3], "status 0") << dry.err;
    EXPECT_EQ (lines[lines.size() - 2], "unchanged");
    EXPECT_GT (lines[lines.size() - 1].getIntValue(), 50) << "the listing saw too little to show anything";

    // The very list the run then hands to root.
    auto runOptions = toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile ("run"));
    runOptions.prompt = "cancel";
    ToolUnderTest run (runOptions);
    const auto ran = run.run ({ "--json", "--old-presets", "delete", "--new-presets", "delete" });
    const auto rootList = juce::JSON::parse (ran.out)["rootList"].toString();

    ASSERT_TRUE (rootList.isNotEmpty()) << ran.out << ran.err;
    EXPECT_TRUE (withoutIdentities (dry.out).contains ("\n  " + withoutIdentities (rootList.trimEnd()) + "\n")) << dry.out;

    for (const auto& path : juce::StringArray { aaxBundle, vst3Bundle, newCommonFiles, inHome (defaultHome, oldPresets), inHome (defaultHome, newPresets) })
        EXPECT_TRUE (withoutIdentities (rootList).contains (removalLineOf (path))) << path;

    EXPECT_TRUE (dry.out.contains ("    receipt: " + vst3Receipt)) << dry.out;
    EXPECT_TRUE (dry.out.contains ("    path: " + inHome (defaultHome, newPresets))) << dry.out;
    EXPECT_TRUE (dry.out.contains ("  new (1.1.0 and later): deleted with the rest")) << dry.out;
}

struct BadArguments
{
    const char* name;
    juce::StringArray arguments;
    juce::String complaint;
};

void PrintTo (const BadArguments& row, std::ostream* stream) { *stream << row.name; }

class ToolArguments : public ToolTest
    , public ::testing::WithParamInterface<BadArguments>
{
};

TEST_P (ToolArguments, NameTheArgumentGiveTheUsageAndChangeNothing)
{
    const auto& row = GetParam();

    ToolUnderTest tool (toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder()));
    const auto before = MachineSnapshot (tool.layOutTwin());
    const auto result = tool.run (row.arguments);
    const auto lines = juce::StringArray::fromLines (result.err.trimEnd());

    EXPECT_EQ (result.exitCode, 2);
    EXPECT_EQ (result.out, juce::String());
    ASSERT_EQ (lines.size(), 4) << result.err;
    EXPECT_EQ (lines[0], "lumeno-uninstall: " + row.complaint);
    EXPECT_EQ (lines[1], "usage: lumeno-uninstall [--dry-run] [--old-presets keep|delete|copy] [--new-presets keep|delete]");
    EXPECT_TRUE (lines[3].trim().endsWith ("[--help] [--version]")) << result.err;
    EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());
}

INSTANTIATE_TEST_SUITE_P (Rows,
                          ToolArguments,
                          ::testing::Values (BadArguments { "UnknownOption", { "--force" }, "unknown option '--force'" },
                                             BadArguments { "StrayWord", { "--dry-run", "now" }, "unexpected argument 'now'" },
                                             BadArguments { "MissingValue", { "--old-presets" }, "--old-presets needs a value" },
                                             BadArguments { "OldPresetsMove", { "--old-presets", "move" }, "--old-presets takes keep, delete or copy, not 'move'" },
                                             BadArguments { "NewPresetsCopy", { "--new-presets=copy" }, "--new-presets takes keep or delete, not 'copy'" },
                                             BadArguments { "GivenTwice", { "--old-presets", "keep", "--old-presets", "delete" }, "--old-presets is given twice" },
                                             BadArguments { "FlagWithAValue", { "--json=yes" }, "--json takes no value" },
                                             BadArguments { "EmptyUser", { "--user", "" }, "--user needs a user name" },
                                             BadArguments { "WrongCase", { "--Dry-Run" }, "unknown option '--Dry-Run'" }),
                          [] (const ::testing::TestParamInfo<BadArguments>& param)
                          { return std::string (param.param.name); });

TEST_F (ToolTest, JsonSaysWhatTheLogSays)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    auto scenario = scenarioNamed ("OneRemovalFailsInAReadOnlyFolder");
    scenario.installed = scenario.installed + oldPresetFiles();
    scenario.oldPresets = OldPresets::move;
    const auto arguments = toolArguments (scenario);

    ToolUnderTest plain (toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile ("plain")));
    const auto logRun = plain.run (arguments);
    ToolUnderTest withJson (toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile ("json")));
    auto jsonArguments = arguments;
    jsonArguments.add ("--json");
    const auto jsonRun = withJson.run (jsonArguments);

    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (jsonRun.out, document).wasOk()) << jsonRun.out;
    EXPECT_FALSE (jsonRun.err.contains ("lumeno-uninstall: ")) << "no progress with --json: " << jsonRun.err;

    const auto log = document["log"].toString();
    EXPECT_EQ (toolChoices (scenario) + log, logRun.out);
    EXPECT_EQ (log, asToolPrintsIt (scenario.expectedLog + text::presetsTransferred));

    EXPECT_EQ (jsonRun.exitCode, 1);
    EXPECT_EQ (static_cast<int> (document["summary"]["exitStatus"]), jsonRun.exitCode);
    EXPECT_EQ (document["summary"]["result"].toString(), "errors");

    const auto* components = document["components"].getArray();
    ASSERT_NE (components, nullptr);
    ASSERT_EQ (components->size(), 9);
    int reported = 0;

    for (const auto& component : *components)
    {
        const auto name = component["name"].toString();
        const auto heading = name + "\n" + juce::String::repeatedString ("-", name.length()) + "\n\n";
        const auto outcome = component["outcome"].toString();
        const auto section = log.fromFirstOccurrenceOf (heading, false, false).upToFirstOccurrenceOf ("\n\n\n", false, false);

        if (outcome == "absent")
        {
            EXPECT_FALSE (log.contains (heading)) << name;
            EXPECT_FALSE (static_cast<bool> (component["present"])) << name;
            continue;
        }

        ++reported;
        ASSERT_TRUE (log.contains (heading)) << name;
        EXPECT_EQ (section.contains (LogTexts::removed), outcome == "uninstalled") << name << ": " << outcome;

        const auto* left = component["left"]["paths"].getArray();
        ASSERT_NE (left, nullptr);
        EXPECT_EQ (! left->isEmpty(), section.contains (LogTexts::pathRemains)) << name;

        if (! left->isEmpty())
        {
            EXPECT_TRUE (section.contains ("    " + left->getFirst().toString())) << name;
        }
    }

    EXPECT_EQ (reported, 5);

    juce::StringArray transferred;

    for (const auto& name : *document["presets"]["transferred"].getArray())
        transferred.add (name.toString());

    transferred.sort (false);
    EXPECT_EQ (transferred.joinIntoString (","), "Bank/bright.preset,warm.preset");
    EXPECT_TRUE (document["presets"]["notTransferred"].getArray()->isEmpty());
}

TEST_F (E2eTest, AnOpenWindowHoldsUpNoRunAndAPressDuringAnotherRunSaysSo)
{
    start (everything());
    const auto before = snapshot();
    const auto home = program->getMachineFolder().getChildFile ("home");

    // In the window's own sandbox (its private /var/tmp), flock(1) holds the lock as another run would.
    program->startBeside ("flock /var/tmp/com.marlbeck.lumeno.uninstall.lock sh -c 'touch ~/held; while [ ! -e ~/release ]; do sleep 0.05; done'");
    ASSERT_TRUE (waitUntil ([&]
                            { return home.getChildFile ("held").exists(); },
                            exitTimeoutMs))
        << program->describeOutput();

    window->pressButton();
    window->waitUntilFinished();
    EXPECT_EQ (window->readLog(), "Another uninstall of lumeno is running (lumeno-uninstall, or another Uninstaller window). Nothing was changed. Try again when it has finished.");

    ASSERT_TRUE (home.getChildFile ("release").create().wasOk());
    ASSERT_EQ (program->waitForAnotherCopyToExit (exitTimeoutMs), std::optional<int> (0)) << program->describeOutput();
    EXPECT_EQ (MachineSnapshot::describeDifferences (before.without ("home/held").without ("home/release"), snapshot().without ("home/held").without ("home/release")), juce::String());

    // The window is still open, and holds no lock: the tool runs beside it.
    program->startBeside ("'" + ToolUnderTest::program() + "' --old-presets keep");
    const auto status = program->waitForAnotherCopyToExit (exitTimeoutMs);

    ASSERT_TRUE (status.has_value()) << "the tool is still running";
    EXPECT_EQ (*status, 0) << program->describeOutput();
    EXPECT_FALSE (snapshot().contains (machineRelativePath (vst3Bundle)));
}

// The tool as device management runs it: statuses, signals, the lock, the output.
namespace
{
const juce::String lockPath ("/var/tmp/com.marlbeck.lumeno.uninstall.lock");

/** A shell line that holds the lock (flock(1) stands in for another run) until /tmp/release exists. */
const juce::String holdTheLock ("flock " + lockPath + " sh -c 'touch /tmp/held; while [ ! -e /tmp/release ]; do sleep 0.05; done' & until [ -e /tmp/held ]; do sleep 0.05; done; ");

juce::String between (const juce::String& text, const juce::String& from, const juce::String& to)
{
    return text.fromFirstOccurrenceOf (from, false, false).upToFirstOccurrenceOf (to, false, false);
}
} // namespace

TEST_F (ToolTest, AnOldPresetWhoseNameIsTakenIsNamedAndNoFailureOnEveryRun)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    const auto& scenario = scenarioNamed ("MovePresetsKeepsTheNewerPresetOfTheSameName");
    ToolUnderTest tool (toolOptionsFor (scenario, E2eTest::getWorkFolder()));
    const auto result = tool.runScript ("\"$@\"; echo \"status $?\"; \"$@\"; echo \"status $?\"", toolArguments (scenario));
    const auto oneRun = toolChoices (scenario) + asToolPrintsIt (scenario.expectedLog) + "status 0\n";

    // The second run finds the same: the old preset still in the old folder, the name still taken.
    EXPECT_EQ (result.out.toStdString(), (oneRun + oneRun).toStdString()) << result.err;
    EXPECT_TRUE (result.out.contains (inHome (defaultHome, newPresets + "/Presets/Bank/bright.preset") + nameTaken)) << result.out;

    // As root for the user: the reason comes back from the child that copied, and means the same.
    auto asRoot = toolOptionsFor (scenario, E2eTest::getWorkFolder().getChildFile ("root"));
    asRoot.asRoot = true;
    auto arguments = toolArguments (scenario);
    arguments.addArray ({ "--user", "tester" });
    const auto forTheUser = ToolUnderTest (asRoot).run (arguments);

    EXPECT_EQ (forTheUser.exitCode, 0) << forTheUser.out << forTheUser.err;
    EXPECT_TRUE (forTheUser.out.contains (inHome (defaultHome, newPresets + "/Presets/Bank/bright.preset") + nameTaken)) << forTheUser.out;
}

TEST_F (ToolTest, ASignalWhileRootsListRunsWaitsForItHoldsTheLockAndLeavesNoProcess)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    // A slow list: each of its sudo lines waits for /tmp/go, and notes its process.
    auto options = toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder());
    options.asRoot = true;
    options.beforeSudo = "echo $$ >> /tmp/list-pids; touch /tmp/list-started; while [ ! -e /tmp/go ]; do sleep 0.05; done";
    ToolUnderTest tool (options);

    const juce::String script = "\"$@\" > /tmp/out 2> /tmp/err & tool=$!;"
                                " until [ -e /tmp/list-started ]; do sleep 0.05; done; kill -TERM $tool;"
                                " until grep -q 'SIGTERM came' /tmp/err || ! kill -0 $tool 2> /dev/null; do sleep 0.05; done;"
                                " flock -n "
                                + lockPath + " true && echo 'lock free while the list runs' || echo 'lock held while the list runs';"
                                             " kill -0 $tool 2> /dev/null && echo 'the tool waits';"
                                             " touch /tmp/go; wait $tool; echo \"status $?\";"
                                             " for pid in $(cat /tmp/list-pids); do kill -0 $pid 2> /dev/null && echo \"still there: $pid\"; done;"
                                             " flock -n "
                                + lockPath + " true && echo 'lock free afterwards';"
                                             " echo '--- out'; cat /tmp/out; echo '--- err'; cat /tmp/err";

    const auto result = tool.runScript (script, {});
    const auto lines = juce::StringArray::fromLines (result.out.upToFirstOccurrenceOf ("--- out", false, false).trimEnd());
    const auto out = between (result.out, "--- out\n", "--- err\n");
    const auto err = result.out.fromFirstOccurrenceOf ("--- err\n", false, false);

    EXPECT_EQ (lines.joinIntoString ("\n"), "lock held while the list runs\nthe tool waits\nstatus 143\nlock free afterwards") << result.out << result.err;
    EXPECT_TRUE (out.contains ("Hoorraah! All components were uninstalled succesfully!")) << out;
    EXPECT_TRUE (out.endsWith ("\n\nStopped by SIGTERM (signal 15): the run did not finish; the log above says what was done.\n")) << out;
    EXPECT_TRUE (err.contains ("lumeno-uninstall: stopped by SIGTERM (signal 15)\n")) << err;
}

TEST_F (ToolTest, ASignalDuringThePromptEndsItsRunnerAndNothingIsRemoved)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    // While the prompt is open, the tool is told to stop; the prompt would then be allowed.
    auto options = toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder());
    options.duringPrompt = "echo $$ > /tmp/prompt; until [ -s /tmp/tool ]; do sleep 0.05; done; kill -TERM \"$(cat /tmp/tool)\"; sleep 30";
    ToolUnderTest tool (options);
    const auto before = MachineSnapshot (tool.layOutTwin());

    const auto result = tool.runScript ("\"$@\" > /tmp/out 2> /tmp/err & echo $! > /tmp/tool; wait $!; echo \"status $?\";"
                                        " kill -0 \"$(cat /tmp/prompt)\" 2> /dev/null && echo 'the prompt is still there'; cat /tmp/err; echo '--- json'; cat /tmp/out",
                                        { "--old-presets", "keep", "--json" });

    EXPECT_TRUE (result.out.startsWith ("status 143\nlumeno-uninstall: stopped by SIGTERM (signal 15)\n")) << result.out << result.err;

    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (result.out.fromFirstOccurrenceOf ("--- json\n", false, false), document).wasOk()) << result.out;
    EXPECT_EQ (document["error"].toString(), "stopped by SIGTERM (signal 15)");
    EXPECT_EQ (static_cast<int> (document["exitStatus"]), 143);
    EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());
}

TEST_F (ToolTest, OutputThatCannotBeWrittenIsAFailureNamedOnStandardError)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    ToolUnderTest tool (toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder()));

    // A full disk, and a pipe whose reader is gone (made so before the tool starts).
    const auto result = tool.runScript ("\"$@\" > /dev/full 2> /tmp/full; echo \"full $?\"; cat /tmp/full;"
                                        " mkfifo /tmp/pipe; exec 4<> /tmp/pipe 5> /tmp/pipe 4<&-; \"$@\" >&5 2> /tmp/closed; echo \"closed $?\"; cat /tmp/closed;"
                                        " \"$@\" --quiet 2>&1; echo \"quiet $?\"",
                                        { "--old-presets", "keep" });
    const auto lines = juce::StringArray::fromLines (result.out.trimEnd());

    EXPECT_EQ (lines.joinIntoString ("\n"), "full 1\nlumeno-uninstall: cannot write to standard output (No space left on device)\n"
                                            "closed 1\nlumeno-uninstall: cannot write to standard output (Broken pipe)\nquiet 0")
        << result.out << result.err;
}

TEST_F (ToolTest, AHeldLockIsATemporaryFailureOrWaitedFor)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    ToolUnderTest tool (toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder()));
    const auto before = MachineSnapshot (tool.layOutTwin());

    const auto result = tool.runScript (holdTheLock + "\"$@\" --json > /tmp/json 2> /tmp/err; echo \"status $?\"; cat /tmp/err;"
                                                      " \"$@\" --wait 1 > /tmp/out 2>&1; echo \"status $?\"; cat /tmp/out; touch /tmp/release; wait; echo '--- json'; cat /tmp/json",
                                        { "--old-presets", "keep" });
    const auto lines = juce::StringArray::fromLines (result.out.upToFirstOccurrenceOf ("--- json", false, false).trimEnd());
    const auto busy = "another uninstall of lumeno is running (lumeno-uninstall, or the Uninstaller window's run). Nothing was done; try again later.";

    EXPECT_EQ (lines.joinIntoString ("\n"), juce::String ("status 75\nlumeno-uninstall: ") + busy + "\nstatus 75\nlumeno-uninstall: " + busy) << result.out << result.err;

    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (result.out.fromFirstOccurrenceOf ("--- json\n", false, false), document).wasOk()) << result.out;
    EXPECT_EQ (document["error"].toString(), busy);
    EXPECT_EQ (static_cast<int> (document["exitStatus"]), 75);
    EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());

    // Given back while a run waits: that run goes on.
    const auto waited = tool.runScript (holdTheLock + "( sleep 1; touch /tmp/release ) & \"$@\" --wait 60; echo \"status $?\"", { "--old-presets", "keep" });

    EXPECT_TRUE (waited.out.endsWith ("\nstatus 0\n")) << waited.out << waited.err;
    EXPECT_FALSE (MachineSnapshot (tool.getMachineFolder()).contains (machineRelativePath (vst3Bundle)));
}

TEST_F (ToolTest, ALockPathThatIsNoPlainFileIsNamedAsSuch)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    ToolUnderTest tool (toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder()));
    const auto before = MachineSnapshot (tool.layOutTwin());

    for (const auto& [planted, named] : { std::pair<juce::String, juce::String> { "mkdir " + lockPath, "it is a folder" },
                                          { "mkfifo " + lockPath, "it is a FIFO (named pipe)" },
                                          { "touch /tmp/elsewhere; ln -s /tmp/elsewhere " + lockPath, "it is a symbolic link" } })
    {
        SCOPED_TRACE (planted);
        const auto result = tool.runScript (planted + "; \"$@\"; echo \"status $?\"", { "--old-presets", "keep" });

        EXPECT_EQ (result.out, "status 75\n");
        EXPECT_EQ (result.err, "lumeno-uninstall: cannot take the lock " + lockPath + ": " + named + ". Nothing was done.\n");
        EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());
    }
}

TEST_F (ToolTest, TheLogFileIsAppendedWithAHeaderAndNeverThroughALink)
{
    if (geteuid() != 0)
        GTEST_SKIP() << needsTwoUids;

    auto scenario = scenarioNamed ("EverythingPresentMoveOldPresets");
    const juce::String logs ("/Library/Logs");
    scenario.installed = scenario.installed + InstalledState { file (logs + "/root.log", "root's own"), symlink ("~/planted.log", logs + "/root.log") };
    auto options = toolOptionsFor (scenario, E2eTest::getWorkFolder());
    options.asRoot = true;
    ToolUnderTest tool (options);
    const auto before = MachineSnapshot (tool.layOutTwin());

    // The user planted a link where root is told to write.
    const auto planted = tool.run ({ "--log", defaultHome + "/planted.log" });

    EXPECT_EQ (planted.exitCode, 2);
    EXPECT_EQ (planted.out, juce::String());
    EXPECT_EQ (planted.err, "lumeno-uninstall: --log: cannot append to " + juce::String (defaultHome) + "/planted.log: it is a symbolic link, which is not followed. Nothing was done.\n");
    EXPECT_EQ (MachineSnapshot::describeDifferences (before, MachineSnapshot (tool.getMachineFolder())), juce::String());

    // Two runs append to one file, each with its header, each its whole log.
    const auto appended = tool.runScript ("umask 077; for run in 1 2; do \"$@\" > /tmp/out$run; echo \"status $?\"; done;"
                                          " stat -c '%a %U' /Library/Logs/lumeno-uninstall.log; echo '--- 1'; cat /tmp/out1; echo '--- 2'; cat /tmp/out2",
                                          { "--log", "/Library/Logs/lumeno-uninstall.log" });
    const auto record = tool.getMachineFolder().getChildFile ("Library/Logs/lumeno-uninstall.log").loadFileAsString();
    const auto headers = juce::StringArray::fromLines (record).indexOf ("==== lumeno-uninstall --log /Library/Logs/lumeno-uninstall.log");

    EXPECT_TRUE (appended.out.startsWith ("status 0\nstatus 0\n644 root\n")) << appended.out << appended.err;
    ASSERT_EQ (headers, 1) << record;

    const auto firstLine = juce::StringArray::fromLines (record)[0];
    EXPECT_TRUE (firstLine.startsWith ("==== 20") && firstLine.contains (" on ") && firstLine.contains (": lumeno-uninstall ")) << firstLine;

    const auto out1 = between (appended.out, "--- 1\n", "--- 2\n"), out2 = appended.out.fromFirstOccurrenceOf ("--- 2\n", false, false);
    const auto header = [] (const juce::String& text)
    { return text.upToFirstOccurrenceOf ("\n", true, false) + text.fromFirstOccurrenceOf ("\n", false, false).upToFirstOccurrenceOf ("\n", true, false); };
    const auto firstHeader = header (record);
    const auto secondHeader = header (record.fromFirstOccurrenceOf (firstHeader + out1, false, false));

    EXPECT_TRUE (out1.contains ("Hoorraah! All components were uninstalled succesfully!")) << out1;
    EXPECT_EQ (record, firstHeader + out1 + secondHeader + out2);
    EXPECT_TRUE (secondHeader.startsWith ("==== 20")) << record;
    EXPECT_EQ (tool.getMachineFolder().getChildFile ("Library/Logs/root.log").loadFileAsString(), "root's own");
}

TEST_F (ToolTest, AUsageErrorWithJsonIsAJsonDocument)
{
    ToolUnderTest tool (toolOptionsFor (scenarioNamed ("EverythingPresentMoveOldPresets"), E2eTest::getWorkFolder()));
    const auto result = tool.run ({ "--json", "--force" });

    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (result.out, document).wasOk()) << result.out;
    EXPECT_EQ (document["error"].toString(), "unknown option '--force'");
    EXPECT_EQ (static_cast<int> (document["exitStatus"]), 2);
    EXPECT_EQ (result.exitCode, 2);
}
