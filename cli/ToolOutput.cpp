#include "cli/ToolOutput.h"

#include "catalogue/PathCheck.h"
#include "dialog/run/WriteAll.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String quotedArgument (const juce::String& argument)
{
    const auto shown = escapedForLog (argument.toStdString());

    if (shown.isNotEmpty() && shown.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_=./,:@+"))
        return shown;

    return "'" + shown.replace ("'", "'\\''") + "'";
}
} // namespace

ToolOutput::ToolOutput (bool logOnStandardOutput)
    : logShown (logOnStandardOutput)
{
}

ToolOutput::~ToolOutput()
{
    if (logDescriptor >= 0)
        close (logDescriptor);
}

juce::String ToolOutput::openLogFile (const juce::String& file, const juce::String& header)
{
    const auto path = file.toStdString();
    // No link at FILE is followed, and a pipe there cannot hold the open up.
    constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

    auto descriptor = open (path.c_str(), flags | O_CREAT | O_EXCL, 0644);

    if (descriptor >= 0)
        fchmod (descriptor, 0644); // whatever the umask
    else if (errno == EEXIST)
        descriptor = open (path.c_str(), flags);

    const auto openError = errno;
    struct stat info
    {
    };

    if (descriptor < 0)
    {
        if (openError == ELOOP && lstat (path.c_str(), &info) == 0 && S_ISLNK (info.st_mode))
            return "it is a symbolic link, which is not followed";

        return std::strerror (openError);
    }

    if (fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        close (descriptor);
        return S_ISDIR (info.st_mode) ? "it is a folder" : "it is not a plain file";
    }

    fcntl (descriptor, F_SETFL, O_WRONLY | O_APPEND);
    logDescriptor = descriptor;
    logPath = file;
    toLogFile (header);
    return {};
}

void ToolOutput::log (const juce::String& text)
{
    if (logShown)
        toStandardOutput (text);

    toLogFile (text);
}

void ToolOutput::document (const juce::String& text) { toStandardOutput (text); }

void ToolOutput::toStandardOutput (const juce::String& text)
{
    if (standardOutputFailed || text.isEmpty())
        return;

    if (! writeAll (STDOUT_FILENO, text.toRawUTF8(), text.getNumBytesAsUTF8()))
    {
        standardOutputFailed = true;

        if (! firstError.has_value())
            firstError = juce::String ("cannot write to standard output (") + juce::String (std::strerror (errno)) + ")";
    }
}

void ToolOutput::toLogFile (const juce::String& text)
{
    if (logDescriptor < 0 || logFileFailed || text.isEmpty())
        return;

    if (! writeAll (logDescriptor, text.toRawUTF8(), text.getNumBytesAsUTF8()))
    {
        logFileFailed = true;

        if (! firstError.has_value())
            firstError = "cannot write to the log " + escapedForLog (logPath.toStdString()) + " (" + juce::String (std::strerror (errno)) + ")";
    }
}

juce::String ToolOutput::logHeader (const juce::String& version, const juce::StringArray& arguments)
{
    char host[256] = {};
    gethostname (host, sizeof (host) - 1);

    juce::String command ("lumeno-uninstall");

    for (const auto& argument : arguments)
        command << " " << quotedArgument (argument);

    return "==== " + juce::Time::getCurrentTime().toISO8601 (true) + " on " + escapedForLog (host) + ": lumeno-uninstall " + version + "\n"
           + "==== " + command + "\n";
}
