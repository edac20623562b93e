#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace TestSupport
{
/** How a child stands to this process's terminal and signals. */
enum class Grouping
{
    inherited, ///< in our process group, as system() starts it
    ownGroup, ///< a group of its own: a Ctrl-C meant for the tests does not hit it half-way, and the group can be ended as one
    ownSession ///< a group and a session of its own, so /dev/tty names nothing (or the terminal runOnTerminal gives it)
};

struct Launch
{
    using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

    Launch() = default;

    Launch (std::vector<std::string> programAndArguments, Environment changes = {}, std::string standardInput = {})
        : arguments (std::move (programAndArguments))
        , environment (std::move (changes))
        , input (std::move (standardInput))
    {
    }

    std::vector<std::string> arguments; ///< the first is the program: a path, or a name looked up on PATH
    Environment environment; ///< changes: a value sets, none unsets
    std::string input; ///< standard input
    Grouping grouping = Grouping::ownSession;
    bool endsWithParent = false; ///< asked to stop if this process dies, so no server outlives a killed test
    std::optional<std::chrono::milliseconds> timeout; ///< then the child (and its group) is killed
};

/** What a finished program left behind. A program killed by a signal gets 128 + the signal. */
struct Outcome
{
    int exitCode = -1;
    bool timedOut = false;
    std::string out; ///< the bytes as written
    std::string err;
    std::string terminal; ///< what appeared on its terminal, when it had one
    rusage usage {};

    bool succeeded() const { return ! timedOut && exitCode == 0; }
};

/** Runs a program to its end, collecting what it writes. Safe to call from several threads at once.
    It ends when the program has ended; what it wrote until then is all collected.
*/
Outcome run (const Launch& launch);

/** Runs the program in a session of its own with a fresh pseudo-terminal as its
    controlling terminal, and types the answer on it once the terminal shows the
    prompt, as a person would. Its standard streams stay what run() gives it.
*/
Outcome runOnTerminal (const Launch& launch, const std::string& prompt, const std::string& answer);

/** A program left running (a display server, the program under test) until it
    is waited for or ended. The group is ended with the object if it still runs.
*/
class RunningProcess
{
public:
    /** The descriptors become its standard output, error and descriptor 3
        (-1: /dev/null, none); the caller keeps and closes its own. Its input is /dev/null. */
    RunningProcess (const Launch& launch, int output, int errors, int descriptor3 = -1);
    ~RunningProcess();

    RunningProcess (const RunningProcess&) = delete;
    RunningProcess& operator= (const RunningProcess&) = delete;

    bool isRunning();

    /** The exit code (128 + signal for a killed process), or nothing when it still runs after the time. */
    std::optional<int> waitForExit (std::chrono::milliseconds timeout);

    /** Waits as long as it runs; the exit code. */
    int wait();

    /** Ends it (its whole group when it has one) at once. */
    void kill();

    /** Asks it to stop, and ends it if it has not within the time. */
    void terminate (std::chrono::milliseconds timeout);

    /** What it used, once it has ended. */
    const rusage& usage() const noexcept { return used; }

private:
    bool reap (bool block);
    void signal (int number);

    Grouping grouping;
    pid_t pid = -1;
    std::optional<int> exitCode;
    rusage used {};
};
} // namespace TestSupport
