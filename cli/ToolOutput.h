#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Where the tool's text goes: standard output (unless --quiet or --json keep
    the log off it), each write flushed at once, and the --log file, to which
    the run's log is appended. A write that fails is remembered, not retried:
    the run goes on and the tool then exits with the error named. */
class ToolOutput final
{
public:
    explicit ToolOutput (bool logOnStandardOutput);
    ~ToolOutput();

    /** Opens FILE for appending, without following a link there, made 0644 when
        new, and writes the header. The reason it cannot, or an empty text. */
    juce::String openLogFile (const juce::String& file, const juce::String& header);

    /** Part of the log: standard output (when it is shown there) and the log file. */
    void log (const juce::String& text);

    /** A document for standard output only (the JSON, the help). */
    void document (const juce::String& text);

    /** The first write error, as the line on standard error names it. */
    std::optional<juce::String> writeError() const { return firstError; }

    /** The log file's header: date, host name, tool version, arguments. */
    static juce::String logHeader (const juce::String& version, const juce::StringArray& arguments);

private:
    void toStandardOutput (const juce::String& text);
    void toLogFile (const juce::String& text);

    bool logShown;
    bool standardOutputFailed = false, logFileFailed = false;
    int logDescriptor = -1;
    juce::String logPath;
    std::optional<juce::String> firstError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolOutput)
};
