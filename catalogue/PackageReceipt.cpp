#include "catalogue/PackageReceipt.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace
{
/** Closes the pipe on every way out, exceptions included. */
class ProcessPipe
{
public:
    explicit ProcessPipe (const char* command)
        : stream (popen (command, "r"))
    {
        if (stream == nullptr)
            throw std::runtime_error ("popen() failed!");
    }

    ~ProcessPipe() { pclose (stream); }

    std::string readAll()
    {
        std::string output;
        char buffer[1024];

        while (! feof (stream))
        {
            if (fgets (buffer, sizeof (buffer), stream) != nullptr)
                output += buffer;
            else if (ferror (stream))
                break;
        }

        return output;
    }

private:
    FILE* stream;

    JUCE_DECLARE_NON_COPYABLE (ProcessPipe)
};
} // namespace

bool receiptOutputNames (const std::string& output, const juce::String& identifier)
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
    return receiptOutputNames (pipe.readAll(), identifier);
}
