#include "cli/AccountList.h"

#include <algorithm>
#include <pwd.h>

namespace AccountList
{
const char* const homesFolder = "/Users";

std::vector<UserAccount> everyUser (const std::optional<UserAccount>& consoleUser)
{
    const std::string prefix = std::string (homesFolder) + "/";
    std::vector<uid_t> uids;

    setpwent();

    while (const auto* entry = getpwent())
    {
        const std::string home = entry->pw_dir != nullptr ? entry->pw_dir : "";

        // A home of its own right in /Users (not /Users/Shared's sub-folders, not root's).
        if (entry->pw_uid != 0 && home.size() > prefix.size() && home.compare (0, prefix.size(), prefix) == 0 && home.find ('/', prefix.size()) == std::string::npos)
            uids.push_back (entry->pw_uid);
    }

    endpwent();

    if (consoleUser.has_value())
        uids.push_back (consoleUser->uid);

    std::sort (uids.begin(), uids.end());
    uids.erase (std::unique (uids.begin(), uids.end()), uids.end());

    // Looked up again by uid: the database's own entry for each, groups included.
    std::vector<UserAccount> accounts;

    for (const auto uid : uids)
        if (auto account = UserAccount::withUid (uid))
            accounts.push_back (std::move (*account));

    return accounts;
}
} // namespace AccountList
