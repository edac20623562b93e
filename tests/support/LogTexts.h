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

inline constexpr const char* presetsTransferred = "Old presets transferred to new location";
inline constexpr const char* presetsNotTransferred = "Unable to transfer all old presets to new location:";
inline constexpr const char* presetsIntoThemselves = "Old presets not transferred: the old and the new preset folder are the same folder, or one lies inside the other";
inline constexpr const char* presetKept = "Kept the preset already in the new location: ";
} // namespace LogTexts
