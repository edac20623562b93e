/*
 * Runs programs for the tests and collects what they leave behind, along with small file helpers
 * that throw or return an empty result on failure. Both ways of running go through start, which
 * writes the input file, forks, lets a hook prepare the child, and replaces it with the program.
 * The child's streams are files in a temporary folder, so finish may read them only after the
 * child has been waited for. runOnTerminal also keeps a pseudo-terminal open beside those files
 * and types an answer into it.
 */
#include "ProcessRunner.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace PlatformTest
{
namespace
{
    [[noreturn]] void throwErrno (const std::string& what)
    {
        throw std::runtime_error (what + ": " + std::strerror (errno));
    }

    // Starts from this process's own environment and applies the changes in order, so a later
    // entry for the same name wins.
    std::vector<std::string> environmentFor (const Launch& launch)
    {
        std::map<std::string, std::string> variables;

        for (auto** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            // Split at the first equals sign, so A=b=c gives A the value b=c.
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

    // The pointers lead into the given strings, which must stay alive and unchanged while they are
    // in use. execve finds the end of the list by the closing null.
    std::vector<char*> pointersTo (std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;

        for (auto& text : texts)
            pointers.push_back (text.data());

        pointers.push_back (nullptr);
        return pointers;
    }

    // A program ended by SIGKILL, signal 9, gives 137.
    int exitCodeOf (int status)
    {
        if (WIFEXITED (status))
            return WEXITSTATUS (status);

        return WIFSIGNALED (status) ? 128 + WTERMSIG (status) : -1;
    }

    /** Files for the child's standard streams, so that nothing can fill a pipe and stall it. */
    struct Streams
    {
        // Must stay first, since the three paths after it are built from it.
        TemporaryFolder folder;
        std::string in = folder / "in", out = folder / "out", err = folder / "err";
    };

    /** Forks and runs the launch; the hook runs in the child first (for a terminal). */
    template <typename ChildSetUp>
    pid_t start (const Launch& launch, const Streams& streams, ChildSetUp&& setUpChild)
    {
        if (launch.arguments.empty())
            throw std::invalid_argument ("nothing to run");

        writeFile (streams.in, launch.input);

        // Prepared before the fork, so the child only has to hand over finished pointers. The
        // arguments are copied because execve takes them as non-const.
        auto arguments = launch.arguments;
        auto environment = environmentFor (launch);
        auto argv = pointersTo (arguments);
        auto envp = pointersTo (environment);

        const auto child = fork();

        if (child < 0)
            throwErrno ("fork");

        if (child == 0)
        {
            setUpChild();

            const int in = open (streams.in.c_str(), O_RDONLY);
            const int out = open (streams.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open (streams.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

            // _exit leaves without running the exit handlers or flushing the buffers copied from
            // the parent. The caller sees these failures as ordinary statuses: 125 for the
            // terminal, 126 for the streams, 127 when the program cannot be started.
            if (in < 0 || out < 0 || err < 0 || dup2 (in, 0) < 0 || dup2 (out, 1) < 0 || dup2 (err, 2) < 0)
                _exit (126);

            execve (argv[0], argv.data(), envp.data());
            _exit (127);
        }

        return child;
    }

    Outcome finish (const Streams& streams, int status)
    {
        Outcome outcome;
        outcome.exitCode = exitCodeOf (status);
        outcome.out = readFile (streams.out).value_or ("");
        outcome.err = readFile (streams.err).value_or ("");
        return outcome;
    }

    int waitFor (pid_t child)
    {
        int status = 0;

        // A signal may interrupt the wait while the child is still running, so EINTR only means
        // trying again.
        while (waitpid (child, &status, 0) < 0)
            if (errno != EINTR)
                throwErrno ("waitpid");

        return status;
    }
} // namespace

Outcome run (const Launch& launch)
{
    Streams streams;
    const auto child = start (launch, streams, [&]
                              {
        if (launch.detachFromTerminal)
            setsid(); });

    return finish (streams, waitFor (child));
}

// Always gives the child a new session, whatever detachFromTerminal says. Standard input is still
// the input file, so only a program that opens its controlling terminal gets the answer.
Outcome runOnTerminal (const Launch& launch, const std::string& prompt, const std::string& answer)
{
    // O_NOCTTY keeps the terminal from becoming this process's own, and O_CLOEXEC keeps the master
    // out of the started program.
    const int master = posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);

    if (master < 0 || grantpt (master) != 0 || unlockpt (master) != 0)
        throwErrno ("posix_openpt");

    // Copied at once, because ptsname returns a buffer that a later call may overwrite.
    const std::string slaveName (ptsname (master));
    Streams streams;

    const auto child = start (launch, streams, [&]
                              {
        setsid();
        // A session leader opening a terminal makes it its controlling one.
        const int slave = open (slaveName.c_str(), O_RDWR);
        if (slave < 0)
            _exit (125);
        close (master); });

    std::string shown;
    bool answered = false;
    int status = 0;
    bool exited = false;

    // Returns true only when bytes were added. A timeout, a hang-up and a read error all give
    // false.
    const auto readSome = [&] (int timeoutMs)
    {
        pollfd poller { master, POLLIN, 0 };

        if (poll (&poller, 1, timeoutMs) <= 0)
            return false;

        char buffer[512];
        const auto got = (poller.revents & POLLIN) != 0 ? read (master, buffer, sizeof (buffer)) : -1;

        if (got <= 0)
            return false;

        shown.append (buffer, static_cast<std::size_t> (got));
        return true;
    };

    // The deadline only keeps a hung child from hanging the suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    while (! exited && std::chrono::steady_clock::now() < deadline)
    {
        // poll returns at once when the other side has hung up, so without this pause the loop
        // would spin until the child is reaped.
        if (! readSome (50))
            usleep (10000);

        // Searches all the text so far, since the prompt may arrive split over two reads. The flag
        // keeps the answer from being typed twice.
        if (! answered && shown.find (prompt) != std::string::npos)
        {
            answered = true;

            if (write (master, answer.data(), answer.size()) < 0)
                throwErrno ("write to terminal");
        }

        // WNOHANG returns 0 while the child runs; only its own pid means that it ended and status
        // is filled in.
        exited = waitpid (child, &status, WNOHANG) == child;
    }

    if (! exited)
    {
        kill (child, SIGKILL);
        status = waitFor (child);
    }

    // Fetches what the child wrote just before it ended; this has to happen before the master is
    // closed.
    while (readSome (0))
    {
    }

    close (master);
    auto outcome = finish (streams, status);
    outcome.terminal = shown;
    return outcome;
}

TemporaryFolder::TemporaryFolder()
{
    const auto* base = std::getenv ("TMPDIR");
    // mkdtemp replaces the six X in place, so it needs a writable string. The folder it makes is
    // open to its owner only. An empty TMPDIR counts as unset.
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/platform-test-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
        throwErrno ("mkdtemp");

    folder = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // Physical walk: a link made by a test must never lead the removal elsewhere.
    nftw (
        folder.c_str(),
        [] (const char* path, const struct stat*, int, FTW*)
        {
        // The result is ignored and 0 returned, so one stubborn entry does not stop the walk.
        // FTW_DEPTH visits a folder after its contents, when it can be empty.
        remove (path);
        return 0;
        },
        16,
        FTW_DEPTH | FTW_PHYS);
}

void writeFile (const std::string& path, const std::string& content)
{
    std::ofstream stream (path, std::ios::binary | std::ios::trunc);
    stream << content;

    // Writing to a stream that did not open fails as well, so this one check covers a missing
    // parent folder too.
    if (! stream)
        throw std::runtime_error ("cannot write " + path);
}

std::optional<std::string> readFile (const std::string& path)
{
    std::ifstream stream (path, std::ios::binary);

    if (! stream)
        return std::nullopt;

    return std::string (std::istreambuf_iterator<char> (stream), {});
}

// A dangling link therefore exists, and a link to a folder is not a folder to isFolder.
bool exists (const std::string& path)
{
    struct stat info
    {
    };
    return lstat (path.c_str(), &info) == 0;
}

bool isFolder (const std::string& path)
{
    struct stat info
    {
    };
    return lstat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

std::optional<std::string> linkTarget (const std::string& path)
{
    std::string target (4096, '\0');
    const auto length = readlink (path.c_str(), target.data(), target.size());

    if (length < 0)
        return std::nullopt;

    // readlink adds no closing zero, so the buffer is cut to the length it reports.
    target.resize (static_cast<std::size_t> (length));
    return target;
}

void makeFolders (const std::string& path)
{
    // Starts at 1 to pass over a leading slash. For /a/b it makes /a, then finds no further slash,
    // makes /a/b and returns.
    for (auto slash = path.find ('/', 1);; slash = path.find ('/', slash + 1))
    {
        const auto prefix = path.substr (0, slash);

        if (mkdir (prefix.c_str(), 0755) != 0 && errno != EEXIST)
            throwErrno ("mkdir " + prefix);

        if (slash == std::string::npos)
            return;
    }
}
} // namespace PlatformTest
