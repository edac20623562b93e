#pragma once

#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

/** Starting child processes the plainest way POSIX offers, for the floors the
    uninstaller is measured against. */
namespace ChildProcesses
{
struct Result
{
    std::string output;
    int status = -1;
};

/** Starts the program with its arguments (found on PATH), reads its standard
    output to the end and waits for it. */
Result run (const std::vector<std::string>& arguments);

/** The command through "/bin/sh -c", as popen and system start it. */
Result runShell (const std::string& command);

/** Starts the program with our standard output, as system does, and waits for it.
    Returns the wait status. */
int runAndWait (const std::vector<std::string>& arguments);

/** Starts the program with its standard output on our standard error and
    returns its process id, or -1. */
pid_t start (const std::vector<std::string>& arguments);

/** Waits up to timeoutSeconds for the child to end. False when it is still running. */
bool waitFor (pid_t child, double timeoutSeconds, int& status, rusage& usage);
} // namespace ChildProcesses
