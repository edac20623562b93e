// The sandbox's root side. The launcher starts it as root inside the sandbox;
// it runs the command as an ordinary user, as a Mac runs the uninstaller, and
// serves that user's osascript: a command handed over runs as root only once
// the prompt, which this side alone decides, is allowed.

#include "AdministratorPrompt.h"
#include "RootHelperChannel.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <grp.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct Options
{
    std::string prompt;
    uid_t uid = 0;
    gid_t gid = 0;
    char** command = nullptr;
};

[[noreturn]] void quit (const std::string& why)
{
    std::fprintf (stderr, "root-helper: %s\n", why.c_str());
    std::exit (2);
}

[[noreturn]] void quitWithErrno (const std::string& what)
{
    quit (what + ": " + std::strerror (errno));
}

unsigned long number (const char* text)
{
    char* end = nullptr;
    errno = 0;
    const auto value = std::strtoul (text, &end, 10);

    if (errno != 0 || end == text || *end != 0 || value == 0 || value > 60000)
        quit (std::string ("not an ordinary user or group id: '") + text + "'");

    return value;
}

Options parse (int argc, char* argv[])
{
    Options options;
    int i = 1;

    for (; i + 1 < argc && std::string_view (argv[i]) != "--"; i += 2)
    {
        const std::string_view name (argv[i]);

        if (name == "--prompt")
            options.prompt = argv[i + 1];
        else if (name == "--uid")
            options.uid = static_cast<uid_t> (number (argv[i + 1]));
        else if (name == "--gid")
            options.gid = static_cast<gid_t> (number (argv[i + 1]));
        else
            quit ("unknown option '" + std::string (name) + "'");
    }

    if (i + 1 >= argc || std::string_view (argv[i]) != "--" || options.uid == 0 || options.gid == 0 || options.prompt.empty())
        quit ("usage: root-helper --prompt allow|cancel|ask --uid UID --gid GID -- COMMAND [ARGS...]");

    options.command = argv + i + 1;
    return options;
}

int listen()
{
    const auto server = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (server < 0)
        quitWithErrno ("cannot make a socket");

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, RootHelperChannel::socketPath, sizeof (address.sun_path) - 1);
    unlink (RootHelperChannel::socketPath);

    // Anyone in the sandbox may ask; what runs is decided here.
    if (bind (server, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || chmod (RootHelperChannel::socketPath, 0666) != 0
        || ::listen (server, 16) != 0)
        quitWithErrno (std::string ("cannot listen on ") + RootHelperChannel::socketPath);

    return server;
}

[[noreturn]] void runAsUser (const Options& options, const sigset_t& original)
{
    const gid_t groups[] = { options.gid };

    if (setgroups (1, groups) != 0 || setresgid (options.gid, options.gid, options.gid) != 0
        || setresuid (options.uid, options.uid, options.uid) != 0)
    {
        std::fprintf (stderr, "root-helper: cannot become uid %u: %s\n", static_cast<unsigned> (options.uid), std::strerror (errno));
        _exit (2);
    }

    // Dropping rights must be for good.
    if (setuid (0) == 0 || geteuid() == 0)
    {
        std::fputs ("root-helper: root rights survived the drop\n", stderr);
        _exit (2);
    }

    sigprocmask (SIG_SETMASK, &original, nullptr);
    execvp (options.command[0], options.command);
    std::fprintf (stderr, "root-helper: cannot run '%s': %s\n", options.command[0], std::strerror (errno));
    _exit (127);
}

int waitFor (pid_t child)
{
    int status = 0;

    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;

    return status;
}

/** One osascript caller: its command runs as root with the caller's streams, once allowed. */
[[noreturn]] void serve (int connection, const std::string& prompt, const sigset_t& original)
{
    sigprocmask (SIG_SETMASK, &original, nullptr);

    RootHelperChannel::Request request;
    std::string error;

    if (! RootHelperChannel::receive (connection, request, error))
    {
        std::fprintf (stderr, "root-helper: %s\n", error.c_str());
        _exit (1);
    }

    if (! AdministratorPrompt::allows (prompt, request.command))
        _exit (RootHelperChannel::answerCancelled (connection) ? 0 : 1);

    const auto child = fork();

    if (child == 0)
    {
        for (int fd = 0; fd < 3; ++fd)
            if (dup2 (request.descriptors[static_cast<std::size_t> (fd)], fd) < 0)
                _exit (126);

        if (fchdir (request.descriptors[3]) != 0 && chdir ("/") != 0)
            _exit (126);

        execl ("/bin/sh", "sh", "-c", request.command.c_str(), static_cast<char*> (nullptr));
        std::fprintf (stderr, "osascript: cannot run /bin/sh: %s\n", std::strerror (errno));
        _exit (127);
    }

    const auto status = child < 0 ? (127 << 8) : waitFor (child);
    _exit (RootHelperChannel::answerRan (connection, status) ? 0 : 1);
}

int exitCodeOf (int status)
{
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}
} // namespace

int main (int argc, char* argv[])
{
    const auto options = parse (argc, argv);

    if (geteuid() != 0)
        quit ("runs as root only");

    // Children are noticed through a descriptor, beside the socket.
    sigset_t children, original;
    sigemptyset (&children);
    sigaddset (&children, SIGCHLD);
    sigprocmask (SIG_BLOCK, &children, &original);
    const auto childEvents = signalfd (-1, &children, SFD_CLOEXEC);

    if (childEvents < 0)
        quitWithErrno ("cannot watch child processes");

    const auto server = listen();
    const auto command = fork();

    if (command < 0)
        quitWithErrno ("cannot start the command");

    if (command == 0)
        runAsUser (options, original);

    for (;;)
    {
        pollfd watched[] = { { server, POLLIN, 0 }, { childEvents, POLLIN, 0 } };

        if (poll (watched, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            quitWithErrno ("cannot wait");
        }

        if ((watched[1].revents & POLLIN) != 0)
        {
            signalfd_siginfo info {};

            while (read (childEvents, &info, sizeof (info)) < 0 && errno == EINTR)
            {
            }

            int status = 0;

            for (pid_t ended; (ended = waitpid (-1, &status, WNOHANG)) > 0;)
                if (ended == command)
                    return exitCodeOf (status);
        }

        if ((watched[0].revents & POLLIN) != 0)
        {
            const auto connection = accept4 (server, nullptr, nullptr, SOCK_CLOEXEC);

            if (connection < 0)
                continue;

            if (fork() == 0)
            {
                close (server);
                close (childEvents);
                serve (connection, options.prompt, original);
            }

            close (connection);
        }
    }
}
