#include "ScenarioTable.h"

#include "ExpectedLog.h"
#include "ProductLayout.h"
#include "dialog/run/PresetChoice.h"

#include <algorithm>
#include <stdexcept>

namespace ScenarioTable
{
using namespace ProductPaths;
namespace text = expectedLog;

juce::String Scenario::duringPrompt() const
{
    if (swapped.isEmpty())
        return {};

    const auto quoted = [] (const juce::String& path)
    { return path.startsWith ("~/") ? "\"$HOME" + path.substring (1) + "\"" : "\"" + path + "\""; };
    const auto folder = quoted (swapped);
    const auto aside = "mv " + folder + " " + quoted (swapped + "-aside") + " && ";
    return aside + (swapByRename ? "mv " + quoted (swapTo) + " " + folder : "ln -s '" + swapTo + "' " + folder);
}

bool Scenario::runsOnlyWithTwoUids() const
{
    return needsTwoUids || std::any_of (installed.begin(), installed.end(), [] (const StateLine& line)
                                        { return line.kind == StateLine::Kind::access; });
}

void PrintTo (const Scenario& scenario, std::ostream* stream)
{
    *stream << scenario.name;
}

std::string rowName (const ::testing::TestParamInfo<Scenario>& row) { return row.param.name; }

namespace
{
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

} // namespace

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

namespace
{
    InstalledState allReceipts()
    {
        return { receipt (oldAaxReceipt), receipt (oldAuReceipt), receipt (oldVst2Receipt), receipt (oldCommonReceipt), receipt (newAaxReceipt), receipt (newAuReceipt), receipt (newVst2Receipt), receipt (vst3Receipt), receipt (newCommonReceipt) };
    }

} // namespace

InstalledState oldPresetFiles()
{
    return { file (oldPresets + "/Presets/warm.preset", "old warm"), file (oldPresets + "/Presets/Bank/bright.preset", "old bright") };
}

namespace
{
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
                    links.add (inHome (defaultHome, newPresets + name + link) + LogTexts::sameFolderAs + inHome (defaultHome, newPresets + "/Presets/" + next) + ")");
                }
            }

            made.log = text::presetsNotTransferred (links[0]);

            for (int i = 1; i < 20; ++i)
                made.log << text::notTransferredToo (links[i]);

            made.log << "\n"
                     << LogBuilder::morePresets (static_cast<std::size_t> (links.size() - 20), LogTexts::morePresetsNotTransferred);
            return made;
        }();

        return banks;
    }

    SandboxOptions promptCancelled()
    {
        SandboxOptions options;
        options.prompt = "cancel";
        return options;
    }

    SandboxOptions homeAt (const juce::String& home)
    {
        SandboxOptions options;
        options.home = home;
        return options;
    }

    /** A receipt tool of the row's own: a shell script. */
    SandboxOptions receiptToolThat (const juce::String& script)
    {
        SandboxOptions options;
        options.receiptTool = script;
        return options;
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
        scenario.launch.caseInsensitive = folders;
        scenario.needsTwoUids = true;
        return scenario;
    }

    // The product's folders as an installer on a Mac may have spelled them; the
    // catalogue spells them its own way and finds them all the same.
    const juce::String newPresetsOnDisk ("~/Documents/MarlBeck/Lumeno");
    const juce::String newCommonFilesOnDisk ("/Library/Application Support/MarlBeck/Lumeno");
    const juce::String vst3BundleOnDisk ("/Library/Audio/Plug-Ins/VST3/Lumeno.vst3");

} // namespace

std::vector<Scenario> scenarios()
{
    const auto linkToOtherVst3 = symlink (vst3Bundle, "/Library/Audio/Plug-Ins/VST3/other.vst3");
    const juce::String pluginFolders ("/Library/Audio/Plug-Ins");
    const auto vst2KeptAfterTheRename = text::oldVersionBanner + text::pathLeft (text::vst2Old, vst2Bundle)
                                        + text::currentVersionBanner + text::pathLeft (text::vst2New, vst2Bundle) + text::errors;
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
          text::removed (text::auNew)
              + text::removed (text::vst3)
              + text::removed (text::commonNew)
              + text::removed (text::presetsNew)
              + text::allRemoved,
          { folder (vst3Bundle), folder (newCommonFiles), folder (newPresets), receipt (vst3Receipt), receipt (newAuReceipt), receipt (newCommonReceipt) } },

        { "EverythingPresentDeleteBothPresets",
          everything(),
          OldPresets::remove,
          NewPresets::remove,
          text::oldVersionBanner
              + text::removed (text::aaxOld)
              + text::removed (text::auOld)
              + text::removed (text::vst2Old)
              + text::removed (text::commonOld)
              + text::removed (text::presetsOld)
              + text::currentVersionBanner
              + text::removed (text::aaxNew)
              + text::removed (text::auNew)
              + text::removed (text::vst2New)
              + text::removed (text::vst3)
              + text::removed (text::commonNew)
              + text::removed (text::presetsNew)
              + text::allRemoved,
          InstalledState { folder (aaxBundle), folder (auBundle), folder (vst2Bundle), folder (vst3Bundle), folder (oldCommonFiles), folder (newCommonFiles), folder (oldPresets), folder (newPresets) }
              + allReceipts() },

        { "EverythingPresentMoveOldPresets",
          everything() + oldPresetFiles(),
          OldPresets::move,
          NewPresets::leave,
          text::oldVersionBanner
              + text::removed (text::aaxOld)
              + text::removed (text::auOld)
              + text::removed (text::vst2Old)
              + text::removed (text::commonOld)
              + text::currentVersionBanner
              + text::removed (text::aaxNew)
              + text::removed (text::auNew)
              + text::removed (text::vst2New)
              + text::removed (text::vst3)
              + text::removed (text::commonNew)
              + text::allRemoved
              + text::presetsTransferred,
          InstalledState { folder (aaxBundle), folder (auBundle), folder (vst2Bundle), folder (vst3Bundle), folder (oldCommonFiles), folder (newCommonFiles) } + allReceipts(),
          { file (newPresets + "/Presets/warm.preset", "old warm"), folder (newPresets + "/Presets/Bank"), file (newPresets + "/Presets/Bank/bright.preset", "old bright") } },

        { "BundleWithOnlyItsNewReceipt",
          bundle (aaxBundle) + InstalledState { receipt (newAaxReceipt) },
          OldPresets::leave,
          NewPresets::leave,
          text::oldVersionBanner
              + text::removed (text::aaxOld)
              + text::currentVersionBanner
              + text::removed (text::aaxNew)
              + text::allRemoved,
          { folder (aaxBundle), receipt (newAaxReceipt) } },

        { "ComponentsPresentOnlyThroughTheirReceipts",
          // A plain file where the common folder belongs is not the component.
          { receipt (oldVst2Receipt), receipt (oldCommonReceipt), file (oldCommonFiles, "a file, not a folder") },
          OldPresets::leave,
          NewPresets::leave,
          text::oldVersionBanner
              + text::removed (text::vst2Old)
              + text::removed (text::commonOld)
              + text::allRemoved,
          { receipt (oldVst2Receipt), receipt (oldCommonReceipt) } },

        { "BundleThatLinksToAnotherMakersBundle",
          // Removing the link must leave what it points to alone.
          { linkToOtherVst3, receipt (vst3Receipt) },
          OldPresets::leave,
          NewPresets::leave,
          text::linkRemoved (text::vst3, vst3Bundle, "/Library/Audio/Plug-Ins/VST3/other.vst3") + text::allRemoved,
          { linkToOtherVst3, receipt (vst3Receipt) } },

        { "OldPresetsJoinTheOldLayoutSections",
          bundle (vst3Bundle) + InstalledState { receipt (vst3Receipt), file (oldCommonFiles + "/license.txt", "old licence"), receipt (oldCommonReceipt) } + oldPresetFiles(),
          OldPresets::remove,
          NewPresets::leave,
          text::oldVersionBanner
              + text::removed (text::commonOld)
              + text::removed (text::presetsOld)
              + text::currentVersionBanner
              + text::removed (text::vst3)
              + text::allRemoved,
          { folder (vst3Bundle), folder (oldCommonFiles), folder (oldPresets), receipt (vst3Receipt), receipt (oldCommonReceipt) } },

        { "PromptCancelledWithThreeComponents",
          bundle (vst3Bundle) + InstalledState { receipt (vst3Receipt), receipt (newAaxReceipt), file (newCommonFiles + "/license.txt", "licence"), receipt (newCommonReceipt) },
          OldPresets::leave,
          NewPresets::leave,
          text::receiptLeft (text::aaxNew)
              + text::pathAndReceiptLeft (text::vst3, vst3Bundle)
              + text::pathAndReceiptLeft (text::commonNew, newCommonFiles)
              + text::errors,
          {},
          {},
          promptCancelled() },

        // The program runs as the user, and root owns the bundles and common files:
        // without the prompt nothing can go, whatever the program tries itself.
        { "PromptCancelledWithRootOwnedBundles",
          everything(),
          OldPresets::remove,
          NewPresets::remove,
          text::oldVersionBanner
              + text::pathAndReceiptLeft (text::aaxOld, aaxBundle)
              + text::pathAndReceiptLeft (text::auOld, auBundle)
              + text::pathAndReceiptLeft (text::vst2Old, vst2Bundle)
              + text::pathAndReceiptLeft (text::commonOld, oldCommonFiles)
              + text::pathLeft (text::presetsOld, inHome (defaultHome, oldPresets))
              + text::currentVersionBanner
              + text::pathAndReceiptLeft (text::aaxNew, aaxBundle)
              + text::pathAndReceiptLeft (text::auNew, auBundle)
              + text::pathAndReceiptLeft (text::vst2New, vst2Bundle)
              + text::pathAndReceiptLeft (text::vst3, vst3Bundle)
              + text::pathAndReceiptLeft (text::commonNew, newCommonFiles)
              + text::pathLeft (text::presetsNew, inHome (defaultHome, newPresets))
              + text::errors,
          {},
          {},
          promptCancelled() },

        { "OneRemovalFailsInAReadOnlyFolder",
          bundle (auBundle) + bundle (vst2Bundle) + bundle (vst3Bundle)
              + InstalledState { receipt (newAuReceipt), receipt (oldVst2Receipt), receipt (vst3Receipt), readOnly ("/Library/Audio/Plug-Ins/Components") },
          OldPresets::leave,
          NewPresets::leave,
          text::oldVersionBanner
              + text::pathLeft (text::auOld, auBundle)
              + text::removed (text::vst2Old)
              + text::currentVersionBanner
              + text::pathLeft (text::auNew, auBundle)
              + text::removed (text::vst2New)
              + text::removed (text::vst3)
              + text::errors,
          { folder (vst2Bundle), folder (vst3Bundle), receipt (newAuReceipt), receipt (oldVst2Receipt), receipt (vst3Receipt) } },

        { "AwkwardHomeDeleteNewPresets",
          { file (newPresets + "/Presets/cold.preset", "cold"), file (newPresets + "/settings.xml", "<settings/>") },
          OldPresets::leave,
          NewPresets::remove,
          text::removed (text::presetsNew) + text::allRemoved,
          { folder (newPresets) },
          {},
          homeAt (awkwardHome) },

        { "AwkwardHomeNamesTheFolderItCouldNotRemove",
          oldPresetFiles() + InstalledState { readOnly (oldPresets), file (newPresets + "/Presets/cold.preset", "cold") },
          OldPresets::remove,
          NewPresets::remove,
          text::oldVersionBanner
              + text::pathLeft (text::presetsOld, inHome (awkwardHomeAsShown, oldPresets))
              + text::currentVersionBanner
              + text::removed (text::presetsNew)
              + text::errors,
          { folder (newPresets) },
          {},
          homeAt (awkwardHome) },

        // Root takes the preset folder aside to remove it; what it cannot
        // remove (a bank mounted read-only) goes back under the folder's name,
        // where the check finds it and the log names it.
        { "WhatAPinnedRemovalCannotRemoveStaysAtItsLocation",
          { file (newPresets + "/settings.xml", "<settings/>"), file (newPresets + "/Presets/Bank/cold.preset", "cold"), readOnly (newPresets + "/Presets/Bank") },
          OldPresets::leave,
          NewPresets::remove,
          text::pathLeft (text::presetsNew, inHome (defaultHome, newPresets)) + text::errors,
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
          text::removed (text::vst3) + text::allRemoved + text::presetsTransferred,
          { folder (vst3Bundle), receipt (vst3Receipt) },
          { file (newPresets + "/Presets/warm.preset", "old warm"),
            folder (newPresets + "/Presets/Bank"),
            file (newPresets + "/Presets/Bank/bright.preset", "old bright") } },

        { "MovePresetsKeepsTheNewerPresetOfTheSameName",
          // The same preset already there is kept; a different one leaves the old one not transferred.
          oldPresetFiles() + InstalledState { file (newPresets + "/Presets/Bank/bright.preset", "my newer bright"), file (newPresets + "/Presets/warm.preset", "old warm") },
          OldPresets::move,
          NewPresets::leave,
          text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, newPresets + "/Presets/Bank/bright.preset") + LogTexts::nameTaken)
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
          text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, newPresets + "/Presets/cold.preset") + LogTexts::stillInICloud)
              + text::notTransferredToo (inHome (defaultHome, newPresets + "/Presets/.lumeno-uninstaller-unfinished-7-0")) + LogTexts::unfinishedCopyName
              + "\n" + LogBuilder::unfinishedCopiesRemoved (1),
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
          text::removed (text::presetsNew) + text::allRemoved + text::presetsTransferred,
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
          text::leftAlone (text::presetsNew, LogTexts::leadsToPresetsThatStay, inHome (defaultHome, newPresets), inHome (defaultHome, oldPresets))
              + text::errors + text::presetsIntoThemselves },

        { "CommonFilesMakerFolderLeadingIntoDocumentsLeaveBoth",
          { symlink (juce::String ("/opt/Application Support/marlbeck"), defaultHome + "/Documents/marlbeck"), file (newPresets + "/Presets/cold.preset", "new cold"), receipt (newCommonReceipt) },
          OldPresets::leave,
          NewPresets::leave,
          text::leftAlone (text::commonNew, LogTexts::leadsToPresetsThatStay, newCommonFiles, inHome (defaultHome, newPresets)) + text::errors,
          { receipt (newCommonReceipt) } },

        { "NewMakerFolderLinkedToAnotherMakersFolderDeleteNew",
          { file ("/Library/Application Support/Other/lumeno/Presets/theirs.preset", "another maker's"), symlink (newMakerFolder, juce::String ("/Library/Application Support/Other")) },
          OldPresets::leave,
          NewPresets::remove,
          text::leftAlone (text::presetsNew, LogTexts::leadsOutOfTheHome, inHome (defaultHome, newPresets), "/Library/Application Support/Other/lumeno")
              + text::errors },

        { "ScanWithoutAnAnswerStillMovesThePresets",
          bundle (vst3Bundle) + InstalledState { receipt (vst3Receipt) } + oldPresetFiles(),
          OldPresets::move,
          NewPresets::leave,
          text::scanFailed ("the receipt tool could not be run (exit status 127)") + text::presetsTransferred,
          {},
          { folder (newPresets),
            folder (newPresets + "/Presets"),
            file (newPresets + "/Presets/warm.preset", "old warm"),
            folder (newPresets + "/Presets/Bank"),
            file (newPresets + "/Presets/Bank/bright.preset", "old bright") },
          receiptToolThat ("exit 127\n") },

        { "BundleInAFolderTheUserCannotSearch",
          // What the user cannot see is neither removed nor reported removed.
          bundle (auBundle) + InstalledState { receipt (newAuReceipt), access ("/Library/Audio/Plug-Ins/Components", "root", "700") },
          OldPresets::leave,
          NewPresets::leave,
          text::oldVersionBanner
              + text::pathLeft (text::auOld, auBundle)
              + text::currentVersionBanner
              + text::pathLeft (text::auNew, auBundle)
              + text::errors,
          { receipt (newAuReceipt) },
          {},
          {},
          true },

        { "CommonFilesInAMakerFolderTheUserCannotSearch",
          { file (newCommonFiles + "/license.txt", "new licence"), receipt (newCommonReceipt), access ("/Library/Application Support/marlbeck", "root", "700") },
          OldPresets::leave,
          NewPresets::leave,
          text::pathLeft (text::commonNew, newCommonFiles) + text::errors,
          { receipt (newCommonReceipt) },
          {},
          {},
          true },

        { "MovePresetsNamesALinkBesideTheBankItLeadsTo",
          oldPresetFiles() + InstalledState { symlink (oldPresets + "/Presets/BankLink", "Bank") },
          OldPresets::move,
          NewPresets::leave,
          text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, newPresets + "/Presets/BankLink") + LogTexts::sameFolderAs + inHome (defaultHome, newPresets + "/Presets/Bank") + ")"),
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
              + text::notTransferredToo (inHome (defaultHome, newPresets + "/Presets/soft.preset"))
              + text::notTransferredToo (inHome (defaultHome, newPresets + "/Presets/warm.preset")) },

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
                       text::oldVersionBanner + text::removed (text::presetsOld) + text::allRemoved,
                       { folder (oldPresets) } }),

        onAMacsDisk ({ "MacDiskOldMakerFolderLinkedToTheNewOneSpelledInAnotherCaseDeleteOld",
                       // The old presets are the new ones: deleting them would delete what stays.
                       // Where they lead is spelled as Linux's realpath gives it, through the
                       // link's own spelling; a Mac's answers the case on disk, "MarlBeck/Lumeno".
                       { symlink (juce::String ("~/Documents/marl-beck"), juce::String ("MarlBeck")), file (newPresetsOnDisk + "/Presets/cold.preset", "new cold") },
                       OldPresets::remove,
                       NewPresets::leave,
                       text::oldVersionBanner + text::leftAlone (text::presetsOld, LogTexts::leadsToPresetsThatStay, inHome (defaultHome, oldPresets), defaultHome + "/Documents/MarlBeck/lumeno") + text::errors }),

        onAMacsDisk ({ "MacDiskMovePresetsNeverOverwritesANewPresetNamedInAnotherCase",
                       oldPresetFiles() + InstalledState { file (oldPresets + "/Presets/soft.preset", "old soft"), file (newPresetsOnDisk + "/Presets/WARM.preset", "my newer warm"), file (newPresetsOnDisk + "/Presets/bank/Bright.preset", "my newer bright") },
                       OldPresets::move,
                       NewPresets::leave,
                       // The names are taken by other presets: the old ones are named, the new ones stay.
                       text::nothingFound + text::presetsNotTransferred (inHome (defaultHome, newPresets + "/Presets/Bank/bright.preset") + LogTexts::nameTaken)
                           + text::notTransferredToo (inHome (defaultHome, newPresets + "/Presets/warm.preset")) + LogTexts::nameTaken,
                       {},
                       { file (newPresetsOnDisk + "/Presets/soft.preset", "old soft") } }),

        onAMacsDisk ({ "MacDiskRemovesTheBundleAndCommonFilesSpelledInAnotherCase",
                       bundle (vst3BundleOnDisk) + InstalledState { receipt (vst3Receipt), file (newCommonFilesOnDisk + "/license.txt", "licence"), receipt (newCommonReceipt), file (newPresetsOnDisk + "/Presets/cold.preset", "new cold") },
                       OldPresets::leave,
                       NewPresets::leave,
                       text::removed (text::vst3) + text::removed (text::commonNew) + text::allRemoved,
                       { folder (vst3BundleOnDisk), folder (newCommonFilesOnDisk), receipt (vst3Receipt), receipt (newCommonReceipt) } },
                     "both"),

        // The new version shares the old one's presets through a link inside its
        // kept folder: deleting the old folder would take every one of them.
        { "NewPresetsFolderLinkedToTheOldDeleteOldKeepNew",
          oldPresetFiles() + InstalledState { symlink (newPresets + "/Presets", inHome (defaultHome, oldPresets + "/Presets")) },
          OldPresets::remove,
          NewPresets::leave,
          text::oldVersionBanner + text::leftAlone (text::presetsOld, LogTexts::leadsToPresetsThatStay, inHome (defaultHome, oldPresets), inHome (defaultHome, oldPresets + "/Presets")) + text::errors },

        { "NewBankLinkedIntoTheOldPresetsDeleteOldKeepNew",
          oldPresetFiles() + InstalledState { file (newPresets + "/Presets/cold.preset", "new cold"), symlink (newPresets + "/Presets/Bank", inHome (defaultHome, oldPresets + "/Presets/Bank")) },
          OldPresets::remove,
          NewPresets::leave,
          text::oldVersionBanner + text::leftAlone (text::presetsOld, LogTexts::leadsToPresetsThatStay, inHome (defaultHome, oldPresets), inHome (defaultHome, oldPresets + "/Presets/Bank")) + text::errors },

        { "DeleteOldPresetsWhileANewBankCannotBeRead",
          // What the kept bank leads to is unknown, so the old presets stay.
          oldPresetFiles() + InstalledState { file (newPresets + "/Presets/Bank/cold.preset", "new cold"), access (newPresets + "/Presets/Bank", "user", "000") },
          OldPresets::remove,
          NewPresets::leave,
          text::oldVersionBanner + text::sectionSaying (text::presetsOld, LogTexts::leftAlone + juce::String (LogTexts::presetsThatStayUnseen) + ": " + inHome (defaultHome, oldPresets) + " (" + inHome (defaultHome, newPresets + "/Presets/Bank") + ": Permission denied)") + text::errors },

        onAMacsDisk ({ "MacDiskNewPresetsLinkedToTheOldSpelledInAnotherCaseDeleteOld",
                       // Only the device and inode tell that the link's spelling names the old folder.
                       oldPresetFiles() + InstalledState { symlink (newPresets + "/Presets", defaultHome + "/Documents/Marl-Beck/Lumeno/Presets") },
                       OldPresets::remove,
                       NewPresets::leave,
                       text::oldVersionBanner + text::leftAlone (text::presetsOld, LogTexts::leadsToPresetsThatStay, inHome (defaultHome, oldPresets), defaultHome + "/Documents/Marl-Beck/Lumeno/Presets") + text::errors }),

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
          text::pathLeft (text::presetsNew, inHome (defaultHome, newPresets)) + text::errors,
          {},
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
          text::pathLeft (text::presetsNew, inHome (defaultHome, newPresets)) + text::errors,
          {},
          {},
          {},
          true,
          "~/Documents",
          "/Library/Application Support/Other" },

        { "AnOldMakerFolderOfTheCommonFilesLinkedIntoTheHome",
          { symlink (juce::String ("/opt/Application Support/marl-beck"), defaultHome + "/Documents"), file ("~/Documents/lumeno/project.txt", "the user's own"), receipt (oldCommonReceipt) },
          OldPresets::leave,
          NewPresets::leave,
          text::oldVersionBanner + text::leftAlone (text::commonOld, LogTexts::leadsIntoAHome, oldCommonFiles, defaultHome + "/Documents/lumeno") + text::errors,
          { receipt (oldCommonReceipt) } },

        { "BothPresetChoicesDeleteWithOneMakerFolderLinkedToTheOther",
          { symlink (newMakerFolder, juce::String ("marl-beck")), file (oldPresets + "/Presets/warm.preset", "old warm") },
          OldPresets::remove,
          NewPresets::remove,
          text::oldVersionBanner + text::removed (text::presetsOld) + text::currentVersionBanner + text::removed (text::presetsNew) + text::allRemoved,
          { folder (oldPresets) } },

        { "ALinkedNewPresetFolderDeleted",
          { file ("~/Documents/elsewhere/Presets/cold.preset", "new cold"), symlink (newPresets, defaultHome + "/Documents/elsewhere") },
          OldPresets::leave,
          NewPresets::remove,
          text::linkRemoved (text::presetsNew, inHome (defaultHome, newPresets), defaultHome + "/Documents/elsewhere") + text::allRemoved,
          { symlink (newPresets, defaultHome + "/Documents/elsewhere") } },

        { "DeletePresetsTheUserMayNotLookAtIsSaidInOneLine",
          { file (oldPresets + "/Presets/warm.preset", "old warm"), file (newPresets + "/Presets/cold.preset", "new cold"), access ("~/Documents/marl-beck", "user", "000") },
          OldPresets::remove,
          NewPresets::remove,
          text::oldVersionBanner + text::sectionSaying (text::presetsOld, LogTexts::couldNotLookInto + inHome (defaultHome, oldPresets) + ": Permission denied")
              + text::currentVersionBanner + text::removed (text::presetsNew) + text::errors,
          { folder (newPresets) } },
    };
}

const Scenario& scenarioNamed (const juce::String& name)
{
    static const auto all = scenarios();

    for (const auto& scenario : all)
        if (name == scenario.name)
            return scenario;

    throw std::invalid_argument ("no scenario " + name.toStdString());
}

SandboxOptions launchOf (const Scenario& scenario)
{
    auto options = scenario.launch;
    const auto decoysToo = decoysBeside (scenario.installed);
    // On a disk that ignores case, the row's own spelling of a folder is laid out first.
    options.installed = scenario.launch.caseInsensitive.isEmpty() ? decoysToo + scenario.installed : scenario.installed + decoysToo;
    options.duringPrompt = scenario.duringPrompt();
    return options;
}

namespace
{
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

} // namespace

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
namespace
{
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

} // namespace

juce::String toolChoices (const Scenario& scenario, const juce::String& owner)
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

juce::String asToolPrintsIt (const juce::String& log) { return log.endsWith ("\n") ? log : log + "\n"; }

const juce::String nameTaken (LogTexts::nameTaken);

int toolStatusFor (const Scenario& scenario)
{
    if (scenario.launch.prompt == "cancel")
        return 3;

    for (const auto* failure : { LogTexts::errors, LogTexts::presetsIntoThemselves, LogTexts::scanFailed })
        if (scenario.expectedLog.contains (failure))
            return 1;

    if (scenario.expectedLog.contains (LogTexts::presetsNotTransferred))
        for (const auto& line : juce::StringArray::fromLines (scenario.expectedLog.fromFirstOccurrenceOf (LogTexts::presetsNotTransferred, false, false)))
            if (line.startsWith ("    ") && ! line.startsWith ("    " + juce::String (LogTexts::presetKept)) && ! line.startsWith (LogTexts::unfinishedRemoved) && ! line.startsWith (LogTexts::andMore)
                && ! line.endsWith (nameTaken) && ! line.contains (LogTexts::sameFolderAs))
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
    static_cast<SandboxOptions&> (options) = launchOf (scenario);
    options.workFolder = workFolder;
    return options;
}
} // namespace ScenarioTable
