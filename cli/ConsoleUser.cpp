#include "cli/ConsoleUser.h"

#include <sys/stat.h>

namespace ConsoleUser
{
const char* const device = "/dev/console";

bool isNobody (const std::string& name) { return name.empty() || name == "root" || name == "loginwindow" || name == "_mbsetupuser"; }

std::optional<UserAccount> find (const char* consolePath)
{
    struct stat info;

    if (stat (consolePath, &info) != 0 || info.st_uid == 0)
        return std::nullopt;

    auto account = UserAccount::withUid (info.st_uid);

    if (! account.has_value() || isNobody (account->name))
        return std::nullopt;

    return account;
}
} // namespace ConsoleUser
