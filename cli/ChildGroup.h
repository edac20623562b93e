#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

/** The tool's children, each the leader of a process group of its own, so that
    a signal to the tool's group (a terminal's Ctrl-C, a management tool's
    time-out) reaches the tool alone and the tool decides what becomes of them.
    Waiting for one watches the stop signals; the wait ends when the child and
    all of its group are gone, so no process of a run outlives the tool. */
namespace ChildGroup
{
enum class WhenStopped
{
    end, ///< it only waits for a person (the prompt): SIGTERM to its group, SIGKILL if it lingers
    wait ///< it changes files (a list, the copy): ended half-way it would leave them half-done
};

/** fork(), but the child leads a new process group, with default signal
    actions and no signal blocked. -1 when no child could be made. */
pid_t start();

/** Reads `from` to its end into `into` (when given) and waits for the child:
    its wait status, or -1. Closes `from`. */
int finish (pid_t child, WhenStopped whenStopped, int from = -1, std::string* into = nullptr);
} // namespace ChildGroup
