#include "ChildProcesses.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
std::vector<char*> argumentPointers (const std::vector<std::string>& arguments)
{
    std::vector<char*> pointers;

    for (const auto& argument : arguments)
        pointers.push_back (const_cast<char*> (argument.c_str()));

    pointers.push_back (nullptr);
    return pointers;
}

int waitForStatus (pid_t child)
{
    int status = 0;

    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;

    return status;
}
} // namespace

namespace ChildProcesses
{
Result run (const std::vector<std::string>& arguments)
{
    Result result;
    int ends[2];

    if (pipe2 (ends, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);

    auto pointers = argumentPointers (arguments);
    pid_t child = -1;
    const auto failed = posix_spawnp (&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (ends[1]);

    if (failed == 0)
    {
        char buffer[4096];

        for (;;)
        {
            const auto count = read (ends[0], buffer, sizeof (buffer));

            if (count > 0)
                result.output.append (buffer, static_cast<size_t> (count));
            else if (count == 0 || errno != EINTR)
                break;
        }
    }

    close (ends[0]);

    if (failed == 0)
        result.status = waitForStatus (child);

    return result;
}

Result runShell (const std::string& command)
{
    return run ({ "/bin/sh", "-c", command });
}

int runAndWait (const std::vector<std::string>& arguments)
{
    auto pointers = argumentPointers (arguments);
    pid_t child = -1;

    if (posix_spawnp (&child, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0)
        return -1;

    return waitForStatus (child);
}

pid_t start (const std::vector<std::string>& arguments)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, STDERR_FILENO, STDOUT_FILENO);

    auto pointers = argumentPointers (arguments);
    pid_t child = -1;
    const auto failed = posix_spawnp (&child, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    return failed == 0 ? child : -1;
}

bool waitFor (pid_t child, double timeoutSeconds, int& status, rusage& usage)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutSeconds);

    for (;;)
    {
        const auto ended = wait4 (child, &status, WNOHANG, &usage);

        if (ended == child)
            return true;

        if (ended < 0 && errno != EINTR)
        {
            status = -1;
            return true;
        }

        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}
} // namespace ChildProcesses
