#pragma once

#include "cli/ToolOptions.h"
#include "cli/ToolOutput.h"
#include "cli/UserAccount.h"

#include <optional>
#include <vector>

/** Whose presets the tool's run handles. */
struct PresetOwners
{
    std::optional<UserAccount> owner; ///< the user root acts for, when one is named
    std::vector<UserAccount> everyone; ///< with --all-users
    bool rootKeepsPresets = false; ///< root without a user: every preset stays
};

/** The tool's run with the lock held: the choices, the scan and what follows
    (or the dry run's plan), the log and the JSON document. */
namespace ToolUninstall
{
/** The exit status, as ToolRun names them. */
int run (const ToolOptions& options, ToolOutput& output, const PresetOwners& owners);
} // namespace ToolUninstall
