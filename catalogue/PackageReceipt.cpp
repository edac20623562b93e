#include "catalogue/PackageReceipt.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include <csignal>
#include <sys/wait.h>

namespace
{
/** More than any list of receipts a real tool prints; past it the tool is
    taken to have gone wrong, rather than letting the output fill memory. */
constexpr std::size_t outputLimit = 1 << 20;

/** Closes the pipe on every way out, exceptions included. */
class ProcessPipe final
{
public:
    explicit ProcessPipe (const char* command)
        : stream (popen (command, "r"))
    {
        if (stream == nullptr)
            throw std::runtime_error ("popen() failed!");
    }

    ~ProcessPipe()
    {
        if (stream != nullptr)
            pclose (stream);
    }

    /** The whole output, bytes as they came (a NUL among them); nothing when it
        runs past the limit. Throws when the pipe cannot be read to its end. */
    std::optional<std::string> readAll()
    {
        std::string output;
        char buffer[4096];

        for (;;)
        {
            const auto got = std::fread (buffer, 1, sizeof (buffer), stream);
            output.append (buffer, got);

            if (output.size() > outputLimit)
                return std::nullopt;

            if (got < sizeof (buffer))
                break;
        }

        if (std::ferror (stream))
            throw std::runtime_error ("the receipt tool's output could not be read");

        return output;
    }

    /** Waits for the tool and gives its wait status, or -1. */
    int close()
    {
        const auto status = pclose (stream);
        stream = nullptr;
        return status;
    }

private:
    FILE* stream;

    JUCE_DECLARE_NON_COPYABLE (ProcessPipe)
};

/** Why the tool's answer cannot be trusted, or nothing when it can. The shell
    gives 126 and 127 when the tool cannot be run at all; exit 1 is the tool's
    own "none matched", and other statuses leave the answer to the output. */
std::optional<std::string> failureOf (int waitStatus)
{
    if (waitStatus == -1)
        return "pclose() failed!";

    if (WIFSIGNALED (waitStatus))
        return "the receipt tool was ended by signal " + std::to_string (WTERMSIG (waitStatus));

    const auto exitStatus = WEXITSTATUS (waitStatus);

    if (exitStatus == 126 || exitStatus == 127)
        return "the receipt tool could not be run (exit status " + std::to_string (exitStatus) + ")";

    // The shell between us and the tool reports a tool that a signal ended as
    // 128 plus the signal's number.
    if (exitStatus > 128 && exitStatus - 128 < NSIG)
        return "the receipt tool was ended by signal " + std::to_string (exitStatus - 128);

    return std::nullopt;
}
} // namespace

bool outputListsIdentifier (const std::string& output, const juce::String& identifier)
{
    // pkgutil takes a regular expression, so it may list identifiers that merely
    // match it beside the one asked for. The bytes are compared as they came:
    // whatever the tool prints need not be valid UTF-8.
    const auto wanted = identifier.toStdString();
    const auto end = output.find_last_not_of ('\n');

    if (end == std::string::npos)
        return false;

    for (size_t start = 0; start <= end;)
    {
        const auto lineEnd = std::min (output.find ('\n', start), end + 1);

        if (output.compare (start, lineEnd - start, wanted) == 0)
            return true;

        start = lineEnd + 1;
    }

    return false;
}

bool isPackageInstalled (juce::String identifier)
{
    const auto command = juce::String ("pkgutil --pkgs=") + identifier;

    ProcessPipe pipe (command.toRawUTF8());
    const auto output = pipe.readAll();

    // Closing the pipe first ends a tool that would go on printing (SIGPIPE).
    const auto status = pipe.close();

    if (! output.has_value())
        throw std::runtime_error ("the receipt tool printed more than 1 MiB");

    if (const auto failure = failureOf (status))
        throw std::runtime_error (*failure);

    // No identifier holds a NUL: output with one is no list to trust, and
    // reading it as text would cut a line such as "ID\0junk" down to "ID".
    if (output->find ('\0') != std::string::npos)
        throw std::runtime_error ("the receipt tool printed a NUL byte");

    return outputListsIdentifier (*output, identifier);
}
