#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

/** A user from the user database, and work done as that user: in a child that
    has dropped to the user's uid, gid and groups, so that whatever it makes
    belongs to them and it can reach nothing they could not. */
struct UserAccount
{
    std::string name;
    uid_t uid;
    gid_t gid;
    std::string home;

    /** Looked up with the account, before any child starts: a child between
        fork and exec asks the user database nothing (on a Mac it must not). */
    std::vector<gid_t> groups;

    static std::optional<UserAccount> named (const std::string& name);
    static std::optional<UserAccount> withUid (uid_t uid);

    /** What this program, started afresh as the user, printed and how it ended. */
    struct Answer
    {
        std::string output;
        int status = -1; ///< the wait status, or -1 when it could not start
    };

    /** Starts this very program file again, as this user, in its home, with
        the arguments; its standard output comes back, its errors go to ours.
        The child drops to the user before exec, so no code runs as root that
        the user could have changed. */
    Answer runThisProgramAs (const std::vector<std::string>& arguments) const;

    /** Runs the command list with /bin/sh as this user; its output goes to our
        standard error. The shell's wait status, or -1. */
    int runShellAs (const std::string& list) const;
};

/** Runs the command list with /bin/sh as this process is; its output goes to our standard error. */
int runShell (const std::string& list);

/** The running program's own file, every link resolved, when only root or
    this process's user can change it and the folders it lies in; else nothing. */
std::optional<std::string> thisProgramFile();
