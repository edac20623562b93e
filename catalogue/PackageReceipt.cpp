#include "catalogue/PackageReceipt.h"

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

bool receiptOutputNames (const juce::String& output, const juce::String& identifier)
{
    // pkgutil takes a regular expression, so it may list identifiers that merely
    // match it beside the one asked for.
    const auto lines = juce::StringArray::fromTokens (output.trimCharactersAtEnd ("\n"), "\n", {});
    return lines.contains (identifier, false);
}

bool isPackageInstalled (juce::String identifier)
{
    const auto command = juce::String ("pkgutil --pkgs=") + identifier;

    ProcessPipe pipe (command.toRawUTF8());
    const auto bytes = pipe.readAll();
    const auto output = juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));

    return receiptOutputNames (output, identifier);
}
