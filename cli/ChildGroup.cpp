#include "cli/ChildGroup.h"

#include "cli/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// How long an ended child may take over SIGTERM before its group gets SIGKILL.
constexpr int graceMs = 5000;

bool groupIsEmpty (pid_t group)
{
    // EPERM means a member we may not signal (root's, under the prompt) still runs.
    return kill (-group, 0) != 0 && errno == ESRCH;
}

class Waiter final
{
public:
    Waiter (pid_t childToWait, ChildGroup::WhenStopped policy)
        : child (childToWait)
        , whenStopped (policy)
    {
    }

    /** Waits until the descriptor has something or a signal came; -1 for none to read. */
    void waitForEvent (int descriptor, int timeoutMs)
    {
        pollfd watched[2] = { { StopSignals::wakeDescriptor(), POLLIN, 0 }, { descriptor, POLLIN, 0 } };
        poll (watched, descriptor >= 0 ? 2 : 1, timeoutMs);
        StopSignals::drain();
        endIfStopped();
    }

    void endIfStopped()
    {
        const auto signalNumber = StopSignals::caught();

        if (! signalNumber.has_value())
            return;

        if (whenStopped == ChildGroup::WhenStopped::wait)
        {
            // Said once, so that whoever sent the signal knows why the tool has not ended yet.
            if (! waitSaid)
                std::fprintf (stderr, "lumeno-uninstall: %s came: waiting for what runs to finish, as ended half-way it would leave its changes half-done\n", StopSignals::nameOf (*signalNumber).toRawUTF8());

            waitSaid = true;
            return;
        }

        const auto now = juce::Time::getMillisecondCounter();

        if (termSentAt == 0)
        {
            kill (-child, SIGTERM);
            termSentAt = now == 0 ? 1 : now;
        }
        else if (! killSent && now - termSentAt >= graceMs)
        {
            kill (-child, SIGKILL);
            killSent = true;
        }
    }

    int timeoutMs() const { return termSentAt != 0 && ! killSent ? 100 : -1; }

    pid_t child;
    ChildGroup::WhenStopped whenStopped;
    juce::uint32 termSentAt = 0;
    bool killSent = false, waitSaid = false;

    JUCE_DECLARE_NON_COPYABLE (Waiter)
};
} // namespace

namespace ChildGroup
{
pid_t start()
{
    StopSignals::Blocked blocked;
    const auto child = fork();

    if (child == 0)
    {
        setpgid (0, 0);
        blocked.restoreDefaultsInChild();
        return 0;
    }

    // Both sides set it, so it holds before either goes on.
    if (child > 0)
        setpgid (child, child);

    return child;
}

int finish (pid_t child, WhenStopped whenStopped, int from, std::string* into)
{
    Waiter waiter (child, whenStopped);
    waiter.endIfStopped();

    if (from >= 0)
        fcntl (from, F_SETFL, fcntl (from, F_GETFL) | O_NONBLOCK);

    for (char buffer[4096]; from >= 0;)
    {
        const auto got = read (from, buffer, sizeof (buffer));

        if (got > 0)
        {
            if (into != nullptr)
                into->append (buffer, static_cast<std::size_t> (got));
        }
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
        {
            close (from);
            from = -1;
        }
        else
        {
            waiter.waitForEvent (from, waiter.timeoutMs());
        }
    }

    int status = -1;

    for (;;)
    {
        const auto done = waitpid (child, &status, WNOHANG);

        if (done == child)
            break;

        if (done < 0 && errno != EINTR)
            return -1;

        waiter.waitForEvent (-1, waiter.timeoutMs());
    }

    // What the child left in its group is waited for (or ended) as the child was.
    while (! groupIsEmpty (child))
        waiter.waitForEvent (-1, waiter.timeoutMs() < 0 ? 50 : waiter.timeoutMs());

    return status;
}
} // namespace ChildGroup
