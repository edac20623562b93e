#include "ChildProcess.h"

#include "SystemError.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport
{
namespace
{
    /** Our own descriptor, closed with the object. */
    struct Descriptor
    {
        int fd = -1;

        Descriptor() = default;
        explicit Descriptor (int descriptor)
            : fd (descriptor)
        {
        }
        ~Descriptor() { reset(); }

        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;

        void reset()
        {
            if (fd >= 0)
                close (fd);

            fd = -1;
        }
    };

    /** Keeps a descriptor away from 0 to 3, so the child's dup2 calls cannot clobber it.
        Close-on-exec, so that a child started by another thread holds none of ours. */
    int movedAboveThree (int descriptor)
    {
        if (descriptor < 0 || descriptor > 3)
            return descriptor;

        const auto moved = fcntl (descriptor, F_DUPFD_CLOEXEC, 10);
        close (descriptor);

        if (moved < 0)
            throwErrno ("fcntl");

        return moved;
    }

    struct Pipe
    {
        Descriptor readEnd, writeEnd;

        Pipe()
        {
            int ends[2];

            if (pipe2 (ends, O_CLOEXEC) != 0)
                throwErrno ("pipe2");

            readEnd.fd = movedAboveThree (ends[0]);
            writeEnd.fd = movedAboveThree (ends[1]);
        }
    };

    /** The input as a file in memory: the child reads it at its own pace, and a
        child that never reads it cannot stall us or raise SIGPIPE. */
    int inputHolding (const std::string& input)
    {
        const auto fd = movedAboveThree (memfd_create ("child-input", MFD_CLOEXEC));

        if (fd < 0)
            throwErrno ("memfd_create");

        for (std::size_t written = 0; written < input.size();)
        {
            const auto sent = write (fd, input.data() + written, input.size() - written);

            if (sent < 0 && errno != EINTR)
                throwErrno ("write input");

            written += sent > 0 ? static_cast<std::size_t> (sent) : 0;
        }

        lseek (fd, 0, SEEK_SET);
        return fd;
    }

    std::vector<std::string> environmentFor (const Launch& launch)
    {
        std::map<std::string, std::string> variables;

        for (auto** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            const auto equals = text.find ('=');

            if (equals != std::string::npos)
                variables[text.substr (0, equals)] = text.substr (equals + 1);
        }

        for (const auto& [name, value] : launch.environment)
        {
            if (value.has_value())
                variables[name] = *value;
            else
                variables.erase (name);
        }

        std::vector<std::string> result;

        for (const auto& [name, value] : variables)
            result.push_back (name + "=" + value);

        return result;
    }

    std::vector<char*> pointersTo (std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;

        for (auto& text : texts)
            pointers.push_back (text.data());

        pointers.push_back (nullptr);
        return pointers;
    }

    int exitCodeOf (int status)
    {
        if (WIFEXITED (status))
            return WEXITSTATUS (status);

        return WIFSIGNALED (status) ? 128 + WTERMSIG (status) : -1;
    }

    struct ChildStreams
    {
        int input = -1, output = -1, errors = -1, descriptor3 = -1;
        const char* terminal = nullptr; ///< opened after setsid, so it becomes the controlling terminal
    };

    pid_t spawn (const Launch& launch, const ChildStreams& streams)
    {
        if (launch.arguments.empty())
            throw std::invalid_argument ("no program to run");

        if (streams.terminal != nullptr && launch.grouping != Grouping::ownSession)
            throw std::invalid_argument ("a controlling terminal needs a session of its own");

        auto arguments = launch.arguments;
        auto environment = environmentFor (launch);
        auto argv = pointersTo (arguments);
        auto envp = pointersTo (environment);
        const auto parent = getpid();

        const auto child = fork();

        if (child < 0)
            throwErrno ("fork");

        if (child == 0)
        {
            // Only async-signal-safe calls from here to exec: other threads of
            // this process may hold locks that the copy would never see released.
            // (Not posix_spawn: its children ignore the C library's own signals,
            // and the death signal must be asked for by the child itself.)
            if (launch.grouping == Grouping::ownSession)
                setsid();
            else if (launch.grouping == Grouping::ownGroup)
                setpgid (0, 0);

            if (launch.endsWithParent)
            {
                prctl (PR_SET_PDEATHSIG, SIGTERM);

                if (getppid() != parent)
                    _exit (127);
            }

            sigset_t none;
            sigemptyset (&none);
            sigprocmask (SIG_SETMASK, &none, nullptr);
            ::signal (SIGPIPE, SIG_DFL);

            if (streams.terminal != nullptr && open (streams.terminal, O_RDWR) < 0)
                _exit (125);

            if (dup2 (streams.input, 0) < 0 || dup2 (streams.output, 1) < 0 || dup2 (streams.errors, 2) < 0)
                _exit (126);

            if (streams.descriptor3 >= 0 && dup2 (streams.descriptor3, 3) < 0)
                _exit (126);

            execvpe (argv[0], argv.data(), envp.data());
            _exit (127);
        }

        // Set from this side too, so ending the group never races the child's own call.
        if (launch.grouping == Grouping::ownGroup)
            setpgid (child, child);

        return child;
    }

    void signalChild (pid_t child, Grouping grouping, int number)
    {
        // Before the child's own setsid the group does not exist yet: the child alone is signalled.
        if (grouping == Grouping::inherited || (::kill (-child, number) != 0 && errno == ESRCH))
            ::kill (child, number);
    }

    bool reapChild (pid_t child, bool block, int& status, rusage& usage)
    {
        for (;;)
        {
            const auto result = wait4 (child, &status, block ? 0 : WNOHANG, &usage);

            if (result == child)
                return true;

            if (result < 0 && errno == EINTR)
                continue;

            if (result < 0)
                throwErrno ("wait4");

            return false;
        }
    }

    /** Reads what is there; false once the other side is gone. */
    bool readInto (Descriptor& from, std::string& text)
    {
        char buffer[65536];

        for (;;)
        {
            const auto got = read (from.fd, buffer, sizeof (buffer));

            if (got > 0)
            {
                text.append (buffer, static_cast<std::size_t> (got));
                return true;
            }

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0 && errno == EAGAIN)
                return true;

            from.reset();
            return false;
        }
    }

    /** The terminal stays ours until the end: closing it would hang the child up. */
    void readFromTerminal (const Descriptor& terminal, std::string& text)
    {
        char buffer[4096];
        const auto got = read (terminal.fd, buffer, sizeof (buffer));

        if (got > 0)
            text.append (buffer, static_cast<std::size_t> (got));
    }

    void drain (Descriptor& from, std::string& text)
    {
        if (from.fd < 0)
            return;

        fcntl (from.fd, F_SETFL, fcntl (from.fd, F_GETFL) | O_NONBLOCK);
        auto before = text.size();

        while (readInto (from, text) && text.size() != before)
            before = text.size();
    }

    Outcome runWith (const Launch& launch, Descriptor* terminal, const char* terminalName, const std::string& prompt, const std::string& answer)
    {
        Pipe output, errors;
        Descriptor input (inputHolding (launch.input));
        ChildStreams streams { input.fd, output.writeEnd.fd, errors.writeEnd.fd, -1, terminalName };
        const auto child = spawn (launch, streams);

        input.reset();
        output.writeEnd.reset();
        errors.writeEnd.reset();

        Outcome outcome;
        int status = 0;
        bool exited = false, answered = terminal == nullptr;
        const auto deadline = std::chrono::steady_clock::now() + launch.timeout.value_or (std::chrono::milliseconds (0));

        while (! exited)
        {
            pollfd watched[3];
            std::pair<Descriptor*, std::string*> targets[3];
            nfds_t count = 0;

            for (auto [from, text] : { std::pair { &output.readEnd, &outcome.out },
                                       std::pair { &errors.readEnd, &outcome.err },
                                       std::pair { terminal, &outcome.terminal } })
            {
                if (from != nullptr && from->fd >= 0)
                {
                    targets[count] = { from, text };
                    watched[count++] = { from->fd, POLLIN, 0 };
                }
            }

            // With nothing left to read, only the end is awaited.
            if (count == 0 && ! launch.timeout.has_value())
            {
                exited = reapChild (child, true, status, outcome.usage);
                break;
            }

            if (poll (watched, count, 10) < 0 && errno != EINTR)
                throwErrno ("poll");

            for (nfds_t i = 0; i < count; ++i)
            {
                if (targets[i].first != terminal)
                {
                    if (watched[i].revents != 0)
                        readInto (*targets[i].first, *targets[i].second);
                }
                else if ((watched[i].revents & POLLIN) != 0)
                {
                    readFromTerminal (*terminal, outcome.terminal);
                }
                else if (watched[i].revents != 0)
                {
                    // No side of the terminal is open yet (or any more): the child may still open it.
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            }

            if (! answered && outcome.terminal.find (prompt) != std::string::npos)
            {
                answered = true;

                if (write (terminal->fd, answer.data(), answer.size()) < 0)
                    throwErrno ("write to terminal");
            }

            exited = reapChild (child, false, status, outcome.usage);

            if (! exited && launch.timeout.has_value() && std::chrono::steady_clock::now() >= deadline)
            {
                outcome.timedOut = true;
                signalChild (child, launch.grouping, SIGKILL);
                exited = reapChild (child, true, status, outcome.usage);
            }
        }

        // What it wrote before it ended is in the pipes; a program it left
        // running may hold them open, so only what is there now is taken.
        drain (output.readEnd, outcome.out);
        drain (errors.readEnd, outcome.err);

        if (terminal != nullptr)
        {
            fcntl (terminal->fd, F_SETFL, fcntl (terminal->fd, F_GETFL) | O_NONBLOCK);

            for (auto before = std::string::npos; before != outcome.terminal.size();)
            {
                before = outcome.terminal.size();
                readFromTerminal (*terminal, outcome.terminal);
            }
        }

        outcome.exitCode = exitCodeOf (status);
        return outcome;
    }
} // namespace

Outcome run (const Launch& launch)
{
    return runWith (launch, nullptr, nullptr, {}, {});
}

Outcome runOnTerminal (const Launch& launch, const std::string& prompt, const std::string& answer)
{
    Descriptor master (movedAboveThree (posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC)));

    if (master.fd < 0 || grantpt (master.fd) != 0 || unlockpt (master.fd) != 0)
        throwErrno ("posix_openpt");

    char slaveName[256];

    if (ptsname_r (master.fd, slaveName, sizeof (slaveName)) != 0)
        throwErrno ("ptsname_r");

    auto onTerminal = launch;
    onTerminal.grouping = Grouping::ownSession;

    // Only keeps a hung child from hanging the suite.
    if (! onTerminal.timeout.has_value())
        onTerminal.timeout = std::chrono::seconds (30);

    return runWith (onTerminal, &master, slaveName, prompt, answer);
}

//==============================================================================
RunningProcess::RunningProcess (const Launch& launch, int output, int errors, int descriptor3)
    : grouping (launch.grouping)
{
    Descriptor nothingIn (movedAboveThree (open ("/dev/null", O_RDONLY | O_CLOEXEC)));
    Descriptor nothingOut (movedAboveThree (open ("/dev/null", O_WRONLY | O_CLOEXEC)));

    // Copies of their own above 3, so the caller's descriptors stay untouched.
    const auto copied = [] (int descriptor)
    { return std::make_unique<Descriptor> (descriptor >= 0 ? fcntl (descriptor, F_DUPFD_CLOEXEC, 10) : -1); };

    const auto out = copied (output), err = copied (errors), third = copied (descriptor3);
    ChildStreams streams { nothingIn.fd,
                           out->fd >= 0 ? out->fd : nothingOut.fd,
                           err->fd >= 0 ? err->fd : nothingOut.fd,
                           third->fd,
                           nullptr };
    pid = spawn (launch, streams);
}

RunningProcess::~RunningProcess()
{
    if (isRunning())
        kill();
}

bool RunningProcess::reap (bool block)
{
    if (exitCode.has_value())
        return true;

    int status = 0;

    if (reapChild (pid, block, status, used))
        exitCode = exitCodeOf (status);

    return exitCode.has_value();
}

bool RunningProcess::isRunning()
{
    return ! reap (false);
}

std::optional<int> RunningProcess::waitForExit (std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (! reap (false))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return exitCode;
}

int RunningProcess::wait()
{
    reap (true);
    return *exitCode;
}

void RunningProcess::signal (int number)
{
    if (! exitCode.has_value())
        signalChild (pid, grouping, number);
}

void RunningProcess::kill()
{
    if (exitCode.has_value())
        return;

    signal (SIGKILL);
    reap (true);
}

void RunningProcess::terminate (std::chrono::milliseconds timeout)
{
    signal (SIGTERM);

    if (! waitForExit (timeout).has_value())
        kill();
}
} // namespace TestSupport
