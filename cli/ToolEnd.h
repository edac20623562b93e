#pragma once

#include "cli/ToolOutput.h"

/** How the tool's run ends early: the line on standard error, and the stop's text. */
namespace ToolEnd
{
extern const char* const programName;

void sayOnStandardError (const juce::String& line);

/** A run that ends before it began: the line on standard error, and with --json the document. */
int endBefore (ToolOutput& output, bool json, const juce::String& line, int status, bool withUsage = false);

juce::String stoppedText (int signalNumber);
} // namespace ToolEnd
