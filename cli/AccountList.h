#pragma once

#include "cli/UserAccount.h"

/** Whose presets a run for every user handles: each account whose home lies
    directly in the folder of homes (/Users), and the user at the console
    wherever their home is; each uid once, in the order of their uids. */
namespace AccountList
{
extern const char* const homesFolder;

std::vector<UserAccount> everyUser (const std::optional<UserAccount>& consoleUser);
} // namespace AccountList
