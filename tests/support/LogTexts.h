#pragma once

// The fixed lines of the run's log, each without its line end: the run writes
// CR LF, a user who copies the log out of the window gets LF. Typos are the
// program's own.
namespace LogTexts
{
inline constexpr const char* bannerLine = "###########################################";
inline constexpr const char* oldVersionBanner = "# pre-1.1.0 version";
inline constexpr const char* currentVersionBanner = "# Current version";

inline constexpr const char* removed = "Component uninstalled succesfully";
inline constexpr const char* pathRemains = "Unable to remove:";
inline constexpr const char* receiptRemains = "Unable to remove installation package";
inline constexpr const char* allRemoved = "Hoorraah! All components were uninstalled succesfully!";
inline constexpr const char* errors = "There was errors in uninstallation!";
inline constexpr const char* errorsHint = "Please check the log above for more information.";
inline constexpr const char* nothingFound = "Could not find any components to uninstall, so I guess everything is in order.";

inline constexpr const char* scanFailed = "Could not check which components are installed: ";
inline constexpr const char* nothingRemoved = "Nothing was removed.";
inline constexpr const char* receiptUnchecked = "Unable to check installation package: ";
inline constexpr const char* onlyALinkRemoved = "Only a link was removed: ";
inline constexpr const char* linkLedTo = "; what it led to is still at ";
inline constexpr const char* couldNotLookInto = "Could not look into ";

// A location left alone: "Left alone, as WHY: PATH -> WHERE IT LEADS".
inline constexpr const char* leftAlone = "Left alone, as ";
inline constexpr const char* leadsToPresetsThatStay = "it leads to presets that stay";
inline constexpr const char* presetsThatStayUnseen = "the presets that stay could not all be looked into";
inline constexpr const char* leadsOutOfTheHome = "it leads out of the home folder";
inline constexpr const char* leadsIntoAHome = "it leads into a home folder";
inline constexpr const char* leadsOutOfItsFolder = "it leads out of the folder it belongs in";
inline constexpr const char* notValidUtf8 = "its path is not valid UTF-8";

inline constexpr const char* presetsTransferred = "Old presets transferred to new location";
inline constexpr const char* presetsNotTransferred = "Unable to transfer all old presets to new location:";
inline constexpr const char* presetsIntoThemselves = "Old presets not transferred: the old and the new preset folder are the same folder, or one lies inside the other";
inline constexpr const char* presetsNotTransferredBecause = "Old presets not transferred: ";
inline constexpr const char* presetKept = "Kept the preset already in the new location: ";

// What stands after a preset not transferred.
inline constexpr const char* nameTaken = " (a different preset is already there under this name)";
inline constexpr const char* stillInICloud = " (still in iCloud, not downloaded)";
inline constexpr const char* sameFolderAs = " (the same folder as ";
inline constexpr const char* unfinishedCopyName = " (this program gives that name to its unfinished copies)";

// The account's last lines: "    ... and N more presets WHAT", and what killed runs had left.
inline constexpr const char* andMore = "    ... and ";
inline constexpr const char* morePresetsNotTransferred = "not transferred";
inline constexpr const char* morePresetsKept = "kept in the new location";
inline constexpr const char* unfinishedRemoved = "    Removed ";
} // namespace LogTexts
