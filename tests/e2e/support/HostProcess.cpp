#include "HostProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
std::vector<std::string> childEnvironment (const HostProcess::Options& options)
{
    std::vector<std::string> result;

    const auto isReplaced = [&options] (const std::string& entry)
    {
        const auto name = juce::String (entry).upToFirstOccurrenceOf ("=", false, false);

        if (options.removedVariables.contains (name))
            return true;

        for (const auto& replacement : options.environment)
            if (replacement.upToFirstOccurrenceOf ("=", false, false) == name)
                return true;

        return false;
    };

    for (auto** entry = environ; *entry != nullptr; ++entry)
        if (! isReplaced (*entry))
            result.emplace_back (*entry);

    for (const auto& replacement : options.environment)
        result.emplace_back (replacement.toStdString());

    return result;
}

std::vector<char*> pointersTo (std::vector<std::string>& strings)
{
    std::vector<char*> pointers;

    for (auto& s : strings)
        pointers.push_back (s.data());

    pointers.push_back (nullptr);
    return pointers;
}

/** Keeps a descriptor away from 0 to 3, so the dup2 calls of the spawn cannot clobber it. */
int movedAboveThree (int descriptor)
{
    if (descriptor < 0 || descriptor > 3)
        return descriptor;

    const auto moved = fcntl (descriptor, F_DUPFD_CLOEXEC, 10);
    close (descriptor);
    return moved;
}

int openForWriting (const juce::File& file)
{
    const auto path = file == juce::File() ? juce::String ("/dev/null") : file.getFullPathName();
    const auto descriptor = open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (descriptor < 0)
        throw std::runtime_error ("cannot open " + path.toStdString());

    return movedAboveThree (descriptor);
}

/** Starts the child with the given descriptors as its 1, 2 and 3; the caller keeps and closes its own. */
int spawn (const HostProcess::Options& options, int output, int errors)
{
    if (options.arguments.isEmpty())
        throw std::runtime_error ("no command to start");

    std::vector<std::string> arguments;

    for (const auto& argument : options.arguments)
        arguments.push_back (argument.toStdString());

    auto environment = childEnvironment (options);
    auto argv = pointersTo (arguments);
    auto envp = pointersTo (environment);

    // A copy of its own, above 3, so the caller's descriptor stays untouched.
    const auto descriptor3 = options.descriptor3 >= 0 ? fcntl (options.descriptor3, F_DUPFD_CLOEXEC, 10) : -1;
    const auto input = open ("/dev/null", O_RDONLY | O_CLOEXEC);
    const auto parent = getpid();

    const auto pid = fork();

    if (pid == 0)
    {
        // Only async-signal-safe calls from here to exec. The child is asked to
        // stop when the test process dies, so no server or sandbox outlives a
        // test that was killed.
        setpgid (0, 0);
        prctl (PR_SET_PDEATHSIG, SIGTERM);

        if (getppid() != parent)
            _exit (127);

        sigset_t none;
        sigemptyset (&none);
        sigprocmask (SIG_SETMASK, &none, nullptr);
        signal (SIGPIPE, SIG_DFL);

        if (dup2 (input, 0) < 0 || dup2 (output, 1) < 0 || dup2 (errors, 2) < 0)
            _exit (127);

        if (descriptor3 >= 0 && dup2 (descriptor3, 3) < 0)
            _exit (127);

        execvpe (argv[0], argv.data(), envp.data());
        _exit (127);
    }

    const auto failure = errno;

    if (descriptor3 >= 0)
        close (descriptor3);

    close (input);

    if (pid < 0)
        throw std::runtime_error ("cannot start " + arguments.front() + ": " + std::strerror (failure));

    // Set from this side too, so killing the group never races the child's own call.
    setpgid (pid, pid);
    return pid;
}

int statusOf (int waitStatus)
{
    if (WIFEXITED (waitStatus))
        return WEXITSTATUS (waitStatus);

    if (WIFSIGNALED (waitStatus))
        return 128 + WTERMSIG (waitStatus);

    return -1;
}
} // namespace

HostProcess::HostProcess (const Options& options)
{
    const auto output = openForWriting (options.outputFile);
    const auto errors = openForWriting (options.errorFile);

    try
    {
        processId = spawn (options, output, errors);
    }
    catch (...)
    {
        close (output);
        close (errors);
        throw;
    }

    close (output);
    close (errors);
}

HostProcess::~HostProcess()
{
    if (isRunning())
        kill();
}

bool HostProcess::reap (bool block)
{
    if (exitStatus.has_value())
        return true;

    int waitStatus = 0;
    pid_t result;

    do
        result = waitpid (processId, &waitStatus, block ? 0 : WNOHANG);
    while (result < 0 && errno == EINTR);

    if (result == processId)
        exitStatus = statusOf (waitStatus);

    return exitStatus.has_value();
}

bool HostProcess::isRunning()
{
    return ! reap (false);
}

std::optional<int> HostProcess::waitForExit (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! reap (false))
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return std::nullopt;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return exitStatus;
}

void HostProcess::kill()
{
    if (exitStatus.has_value())
        return;

    ::kill (-processId, SIGKILL);
    reap (true);
}

void HostProcess::terminate (int timeoutMs)
{
    if (exitStatus.has_value())
        return;

    ::kill (-processId, SIGTERM);

    if (! waitForExit (timeoutMs).has_value())
        kill();
}

CommandResult HostProcess::run (const Options& options, int timeoutMs)
{
    int outputPipe[2], errorPipe[2];

    if (pipe2 (outputPipe, O_CLOEXEC) != 0)
        throw std::runtime_error ("cannot make a pipe");

    if (pipe2 (errorPipe, O_CLOEXEC) != 0)
    {
        close (outputPipe[0]);
        close (outputPipe[1]);
        throw std::runtime_error ("cannot make a pipe");
    }

    const auto outputEnd = movedAboveThree (outputPipe[1]);
    const auto errorEnd = movedAboveThree (errorPipe[1]);
    int pid = -1;

    try
    {
        pid = spawn (options, outputEnd, errorEnd);
    }
    catch (...)
    {
        for (auto descriptor : { outputPipe[0], outputEnd, errorPipe[0], errorEnd })
            close (descriptor);

        throw;
    }

    close (outputEnd);
    close (errorEnd);

    juce::MemoryBlock output, errors;
    pollfd readers[] = { { outputPipe[0], POLLIN, 0 }, { errorPipe[0], POLLIN, 0 } };
    juce::MemoryBlock* targets[] = { &output, &errors };
    int openReaders = 2;

    CommandResult result;
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (openReaders > 0)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= deadline)
        {
            result.timedOut = true;
            break;
        }

        if (poll (readers, 2, static_cast<int> (deadline - now)) < 0 && errno != EINTR)
            break;

        for (int i = 0; i < 2; ++i)
        {
            if (readers[i].fd < 0 || readers[i].revents == 0)
                continue;

            char buffer[65536];
            const auto count = read (readers[i].fd, buffer, sizeof (buffer));

            if (count > 0)
            {
                targets[i]->append (buffer, static_cast<size_t> (count));
            }
            else if (count == 0 || errno != EINTR)
            {
                close (readers[i].fd);
                readers[i].fd = -1;
                --openReaders;
            }
        }
    }

    for (auto& reader : readers)
        if (reader.fd >= 0)
            close (reader.fd);

    if (result.timedOut)
        ::kill (-pid, SIGKILL);

    int waitStatus = 0;

    while (waitpid (pid, &waitStatus, 0) < 0 && errno == EINTR)
    {
    }

    result.exitCode = statusOf (waitStatus);
    result.output = juce::String::fromUTF8 (static_cast<const char*> (output.getData()), static_cast<int> (output.getSize()));
    result.errors = juce::String::fromUTF8 (static_cast<const char*> (errors.getData()), static_cast<int> (errors.getSize()));
    result.outputBytes = std::move (output);
    return result;
}
