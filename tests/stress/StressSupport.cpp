#include "StressSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Stress
{
namespace
{
    [[noreturn]] void throwErrno (const std::string& what)
    {
        throw std::runtime_error (what + ": " + std::strerror (errno));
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
            variables[name] = value;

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

    struct Pipe
    {
        int readEnd = -1, writeEnd = -1;

        Pipe()
        {
            int ends[2];

            // Close-on-exec, so that a child started by another thread holds no end.
            if (pipe2 (ends, O_CLOEXEC) != 0)
                throwErrno ("pipe2");

            readEnd = ends[0];
            writeEnd = ends[1];
        }

        ~Pipe()
        {
            closeRead();
            closeWrite();
        }

        void closeRead()
        {
            if (readEnd >= 0)
                close (readEnd);

            readEnd = -1;
        }

        void closeWrite()
        {
            if (writeEnd >= 0)
                close (writeEnd);

            writeEnd = -1;
        }

        Pipe (const Pipe&) = delete;
        Pipe& operator= (const Pipe&) = delete;
    };

    std::vector<std::string> split (const std::string& path)
    {
        std::vector<std::string> parts;
        std::string::size_type start = 0;

        while (start <= path.size())
        {
            const auto slash = path.find ('/', start);
            const auto end = slash == std::string::npos ? path.size() : slash;

            if (end > start)
                parts.push_back (path.substr (start, end - start));

            if (slash == std::string::npos)
                break;

            start = slash + 1;
        }

        return parts;
    }

    void listFolder (const std::string& root, const std::string& relative, Listing& listing)
    {
        const auto folderPath = relative.empty() ? root : root + "/" + relative;
        auto* folder = opendir (folderPath.c_str());

        if (folder == nullptr)
            throwErrno ("opendir " + folderPath);

        std::vector<std::string> names;

        while (const auto* item = readdir (folder))
        {
            const std::string name (item->d_name);

            if (name != "." && name != "..")
                names.push_back (name);
        }

        closedir (folder);

        for (const auto& name : names)
        {
            const auto childRelative = relative.empty() ? name : relative + "/" + name;
            const auto childPath = root + "/" + childRelative;
            struct stat info
            {
            };

            if (lstat (childPath.c_str(), &info) != 0)
                throwErrno ("lstat " + childPath);

            Entry entry;

            if (S_ISLNK (info.st_mode))
            {
                std::string target (static_cast<size_t> (info.st_size) + 256, '\0');
                const auto length = readlink (childPath.c_str(), target.data(), target.size());

                if (length < 0)
                    throwErrno ("readlink " + childPath);

                target.resize (static_cast<size_t> (length));
                entry = { 'l', target };
            }
            else if (S_ISDIR (info.st_mode))
            {
                entry = { 'd', {} };
            }
            else if (S_ISREG (info.st_mode))
            {
                const auto fd = open (childPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

                if (fd < 0)
                    throwErrno ("open " + childPath);

                std::string content;
                char buffer[65536];
                ssize_t got = 0;

                while ((got = read (fd, buffer, sizeof (buffer))) > 0)
                    content.append (buffer, static_cast<size_t> (got));

                close (fd);
                entry = { 'f', hashOf (content) };
            }
            else
            {
                entry = { '?', {} };
            }

            listing[childRelative] = entry;

            if (entry.type == 'd')
                listFolder (root, childRelative, listing);
        }
    }
} // namespace

Finished run (const Launch& launch)
{
    if (launch.arguments.empty())
        throw std::invalid_argument ("no program to run");

    Pipe input, output, errors;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, input.readEnd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, output.writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, errors.writeEnd, STDERR_FILENO);

    // A fresh process group, so that a test's Ctrl-C does not hit the sandbox half-way.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);

    auto arguments = launch.arguments;
    auto environment = environmentFor (launch);
    auto argumentPointers = pointersTo (arguments);
    auto environmentPointers = pointersTo (environment);

    pid_t child = -1;
    const auto spawned = posix_spawnp (&child, arguments.front().c_str(), &actions, &attributes, argumentPointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    if (spawned != 0)
    {
        errno = spawned;
        throwErrno ("cannot start " + arguments.front());
    }

    input.closeRead();
    output.closeWrite();
    errors.closeWrite();

    Finished finished;
    std::size_t written = 0;

    if (launch.input.empty())
        input.closeWrite();
    else
        fcntl (input.writeEnd, F_SETFL, O_NONBLOCK);

    while (output.readEnd >= 0 || errors.readEnd >= 0)
    {
        pollfd watched[3];
        nfds_t count = 0;

        for (auto* pipe : { &output, &errors })
            if (pipe->readEnd >= 0)
                watched[count++] = { pipe->readEnd, POLLIN, 0 };

        if (input.writeEnd >= 0)
            watched[count++] = { input.writeEnd, POLLOUT, 0 };

        if (poll (watched, count, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            throwErrno ("poll");
        }

        for (nfds_t i = 0; i < count; ++i)
        {
            if (watched[i].revents == 0)
                continue;

            if (watched[i].fd == input.writeEnd)
            {
                const auto sent = write (input.writeEnd, launch.input.data() + written, launch.input.size() - written);

                if (sent > 0)
                    written += static_cast<size_t> (sent);

                if (sent < 0 || written == launch.input.size())
                    input.closeWrite();

                continue;
            }

            auto& pipe = watched[i].fd == output.readEnd ? output : errors;
            auto& text = &pipe == &output ? finished.out : finished.err;
            char buffer[65536];
            const auto got = read (pipe.readEnd, buffer, sizeof (buffer));

            if (got > 0)
                text.append (buffer, static_cast<size_t> (got));
            else if (got == 0 || errno != EINTR)
                pipe.closeRead();
        }
    }

    input.closeWrite();
    int status = 0;

    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            throwErrno ("waitpid");

    finished.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    return finished;
}

int usableCores()
{
    cpu_set_t cores;
    CPU_ZERO (&cores);

    if (sched_getaffinity (0, sizeof (cores), &cores) != 0)
        return 2;

    return std::max (1, CPU_COUNT (&cores));
}

std::string hashOf (const std::string& bytes)
{
    std::uint64_t hash = 14695981039346656037ull;

    for (const auto c : bytes)
    {
        hash ^= static_cast<unsigned char> (c);
        hash *= 1099511628211ull;
    }

    char text[17];
    std::snprintf (text, sizeof (text), "%016llx", static_cast<unsigned long long> (hash));
    return text;
}

std::optional<std::string> readFile (const std::string& path)
{
    auto* file = std::fopen (path.c_str(), "rb");

    if (file == nullptr)
        return std::nullopt;

    std::string content;
    char buffer[65536];
    std::size_t got = 0;

    while ((got = std::fread (buffer, 1, sizeof (buffer), file)) > 0)
        content.append (buffer, got);

    std::fclose (file);
    return content;
}

void writeFile (const std::string& path, const std::string& content)
{
    auto* file = std::fopen (path.c_str(), "wb");

    if (file == nullptr)
        throwErrno ("cannot write " + path);

    const auto written = std::fwrite (content.data(), 1, content.size(), file);
    std::fclose (file);

    if (written != content.size())
        throw std::runtime_error ("short write to " + path);
}

TemporaryFolder::TemporaryFolder (const std::string& prefix)
{
    const auto* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/" + prefix + "-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
        throwErrno ("mkdtemp");

    folder = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    removeTree (folder);
}

void removeTree (const std::string& path)
{
    std::error_code ignored;

    // A sandbox may leave read-only folders behind; make them writable first.
    for (auto it = std::filesystem::recursive_directory_iterator (path, std::filesystem::directory_options::none, ignored);
         it != std::filesystem::recursive_directory_iterator();
         it.increment (ignored))
    {
        if (it->is_directory (ignored) && ! it->is_symlink (ignored))
            std::filesystem::permissions (it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    }

    std::filesystem::remove_all (path, ignored);
}

//==============================================================================
Listing listTree (const std::string& root)
{
    Listing listing;
    listFolder (root, {}, listing);
    return listing;
}

std::string describe (const Entry& entry)
{
    switch (entry.type)
    {
        case 'd':
            return "folder";
        case 'f':
            return "file #" + entry.data;
        case 'l':
            return "link -> " + entry.data;
        case 0:
            return "nothing";
        default:
            return "odd object";
    }
}

SandboxPaths::SandboxPaths (std::string home)
    : homeFolder (std::move (home))
{
}

std::optional<std::string> SandboxPaths::toRelative (const std::string& sandboxPath) const
{
    const std::pair<std::string, std::string> places[] = {
        { homeFolder, "home" },
        { "/Library", "Library" },
        { "/opt", "Library" }, // the sandbox shows its Library folder at /opt too
        { "/var/db/receipts", "receipts" },
    };

    for (const auto& [prefix, relative] : places)
    {
        if (sandboxPath == prefix)
            return relative;

        if (isWithin (sandboxPath, prefix))
            return relative + sandboxPath.substr (prefix.size());
    }

    return std::nullopt;
}

std::string SandboxPaths::toSandbox (const std::string& relative) const
{
    const auto top = relative.substr (0, relative.find ('/'));
    const auto rest = relative.substr (top.size());

    if (top == "home")
        return homeFolder + rest;

    if (top == "receipts")
        return "/var/db/receipts" + rest;

    return "/" + relative;
}

std::optional<std::string> SandboxPaths::resolve (const Listing& listing, const std::string& sandboxPath, bool followLast) const
{
    const auto relative = toRelative (sandboxPath);

    if (! relative.has_value())
        return std::nullopt;

    auto pending = split (*relative);
    std::string current;
    int hops = 0;

    for (std::size_t i = 0; i < pending.size(); ++i)
    {
        const auto part = pending[i];

        if (part == ".")
            continue;

        if (part == "..")
        {
            if (current.find ('/') == std::string::npos)
                return std::nullopt;

            current = parentOf (current);
            continue;
        }

        const auto next = current.empty() ? part : current + "/" + part;
        const auto found = listing.find (next);
        const bool last = i + 1 == pending.size();

        if (found != listing.end() && found->second.type == 'l' && (! last || followLast))
        {
            if (++hops > 40)
                return std::nullopt;

            const auto& target = found->second.data;
            std::vector<std::string> rest (pending.begin() + static_cast<long> (i) + 1, pending.end());

            if (! target.empty() && target.front() == '/')
            {
                const auto mapped = toRelative (target);

                if (! mapped.has_value())
                    return std::nullopt;

                pending = split (*mapped);
                current.clear();
            }
            else
            {
                pending = split (target);
            }

            pending.insert (pending.end(), rest.begin(), rest.end());
            i = static_cast<std::size_t> (-1);
            continue;
        }

        if (! last && (found == listing.end() || found->second.type != 'd'))
            return std::nullopt;

        current = next;
    }

    return current;
}

const Entry* SandboxPaths::find (const Listing& listing, const std::string& sandboxPath) const
{
    const auto resolved = resolve (listing, sandboxPath, true);

    if (! resolved.has_value())
        return nullptr;

    const auto found = listing.find (*resolved);
    return found == listing.end() ? nullptr : &found->second;
}

bool isWithin (const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string parentOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? std::string() : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}
} // namespace Stress
