#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

/** A user from the user database, and work done as that user: in a child that
    has dropped to the user's uid, gid and groups, so that whatever it makes
    belongs to them and it can reach nothing they could not. */
struct UserAccount
{
    std::string name;
    uid_t uid;
    gid_t gid;
    std::string home;

    static std::optional<UserAccount> named (const std::string& name);

    /** Runs the work in a child as this user and gives what it returned, or
        nothing when the child could not become the user or did not finish. */
    std::optional<std::string> runAs (const std::function<std::string()>& work) const;

    /** Runs the command list with /bin/sh as this user; its output goes to our
        standard error. The shell's wait status, or -1. */
    int runShellAs (const std::string& list) const;
};

/** Runs the command list with /bin/sh as this process is; its output goes to our standard error. */
int runShell (const std::string& list);
