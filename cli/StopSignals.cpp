#include "cli/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
volatile sig_atomic_t firstStop = 0;
int wakePipe[2] = { -1, -1 };

constexpr int stopSignals[] = { SIGINT, SIGTERM, SIGHUP };

void noteSignal (int signalNumber)
{
    const auto savedErrno = errno;

    if (signalNumber != SIGCHLD && firstStop == 0)
        firstStop = signalNumber;

    const char byte = 0;
    [[maybe_unused]] const auto written = write (wakePipe[1], &byte, 1);
    errno = savedErrno;
}

sigset_t handledSignals()
{
    sigset_t set;
    sigemptyset (&set);

    for (const auto signalNumber : stopSignals)
        sigaddset (&set, signalNumber);

    sigaddset (&set, SIGCHLD);
    return set;
}
} // namespace

namespace StopSignals
{
void install()
{
    if (wakePipe[0] >= 0 || pipe (wakePipe) != 0)
        return;

    for (const auto end : wakePipe)
    {
        fcntl (end, F_SETFD, FD_CLOEXEC);
        fcntl (end, F_SETFL, fcntl (end, F_GETFL) | O_NONBLOCK);
    }

    struct sigaction action
    {
    };

    action.sa_handler = noteSignal;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigfillset (&action.sa_mask);

    for (const auto signalNumber : stopSignals)
        sigaction (signalNumber, &action, nullptr);

    sigaction (SIGCHLD, &action, nullptr);
    std::signal (SIGPIPE, SIG_IGN);
}

std::optional<int> caught()
{
    if (firstStop == 0)
        return std::nullopt;

    return static_cast<int> (firstStop);
}

int wakeDescriptor() { return wakePipe[0]; }

void drain()
{
    char buffer[64];

    while (read (wakePipe[0], buffer, sizeof (buffer)) > 0)
    {
    }
}

juce::String nameOf (int signalNumber)
{
    switch (signalNumber)
    {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            break;
    }

    return "signal " + juce::String (signalNumber);
}

Blocked::Blocked()
{
    const auto set = handledSignals();
    sigprocmask (SIG_BLOCK, &set, &previous);
}

Blocked::~Blocked() { sigprocmask (SIG_SETMASK, &previous, nullptr); }

void Blocked::restoreDefaultsInChild()
{
    for (const auto signalNumber : stopSignals)
        std::signal (signalNumber, SIG_DFL);

    std::signal (SIGCHLD, SIG_DFL);
    std::signal (SIGPIPE, SIG_DFL);

    for (auto& end : wakePipe)
    {
        if (end >= 0)
            close (end);

        end = -1;
    }

    sigset_t none;
    sigemptyset (&none);
    sigprocmask (SIG_SETMASK, &none, nullptr);
}
} // namespace StopSignals
