#pragma once

#include "LogBuilder.h"
#include "SweepMachine.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Sweep
{
/** What "Move" must do to the machine, and the account the log must give of it. */
struct ModelledCopy
{
    bool copied = false; ///< the copy ran (the old Presets folder was found)
    bool overlap = false; ///< the two folders are one, or one lies inside the other: nothing is copied
    std::string target; ///< the sandbox path of the new Presets folder
    std::string headline;
    std::vector<std::string> lines; ///< in the order the log gives them
};

inline constexpr int presetsNamedAtMost = 20;

inline constexpr const char* transferredText = LogTexts::presetsTransferred;
inline constexpr const char* notAllTransferredText = LogTexts::presetsNotTransferred;
inline constexpr const char* overlapText = LogTexts::presetsIntoThemselves;
inline const std::string keptPrefix = std::string ("    ") + LogTexts::presetKept;
inline constexpr const char* unfinishedNamed = LogTexts::unfinishedCopyName;

/** Finder's own files: .DS_Store, "Icon\r", and "._NAME" where NAME stands
    beside it (stands tells, for a name in the same folder); no presets. */
bool isNoPreset (const std::string& name, const std::function<bool (const std::string&)>& stands);

/** The name the copy gives its unfinished files, ".lumeno-uninstaller-unfinished-PID-N". */
bool isUnfinishedCopy (const std::string& name);

/** NAME of an iCloud placeholder ".NAME.icloud", a preset not downloaded. */
std::optional<std::string> presetOfPlaceholder (const std::string& name);

/** Carries out the move on the model's machine. */
ModelledCopy modelCopy (MachineModel& machine, const std::string& home);
} // namespace Sweep
