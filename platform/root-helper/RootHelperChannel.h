#pragma once

#include <array>
#include <string>

/** How the osascript stand-in hands a command to the sandbox's root helper.

    The caller connects to the helper's socket and sends the command with its
    standard input, output and error and its working folder (as descriptors),
    so the command reads and writes where the caller's own would. The helper
    alone decides whether it runs: it asks, or not, as the launcher told it.
*/
namespace RootHelperChannel
{
/** Where the helper listens inside the sandbox; a folder only root may change. */
constexpr const char* socketPath = "/sandbox/run/root-helper";

/** The answer to one command. */
struct Reply
{
    bool reached = false; ///< false: no helper answered, see error
    bool cancelled = false; ///< the prompt was not allowed, nothing ran
    int waitStatus = 0; ///< as waitpid gives it, when the command ran
    std::string error;
};

/** Whether a helper socket is there to ask, so commands go to root. */
bool helperPresent();

/** Sends COMMAND to the helper and waits until it has run, or was refused. */
Reply runAsRoot (const std::string& command);

/** What the helper receives: the command and the caller's descriptors
    (standard input, output, error and the working folder, in that order).
*/
struct Request
{
    std::string command;
    std::array<int, 4> descriptors { -1, -1, -1, -1 };
};

bool receive (int connection, Request& request, std::string& error);
bool answerCancelled (int connection);
bool answerRan (int connection, int waitStatus);
} // namespace RootHelperChannel
