// Runs one uninstall with the dialog's own run and the machine's real tools,
// meant to be started inside the sandbox. The log goes to the standard output
// this program was started with; the privileged lines and the receipt tool
// write to standard error instead, so that nothing of theirs mixes into it.
//
//     stress_uninstall OLD_CHOICE NEW_CHOICE [system|no-runner|no-shell]
//
// no-runner: the shell starts but finds no AppleScript runner on its PATH.
// no-shell:  while system() runs the process may map no more memory, so it
//            cannot start the shell at all (system() gives 127, errno ENOMEM).

#include "dialog/run/UninstallRun.h"
#include "dialog/run/WriteAll.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
UninstallRun::Platform platformFor (const std::string& mode)
{
    auto platform = UninstallRun::thisPlatform();

    if (mode == "no-runner")
    {
        platform.runPrivileged = [] (const juce::String& commandText)
        {
            const std::string path = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
            setenv ("PATH", "/usr/bin:/bin", 1);
            [[maybe_unused]] const auto status = std::system (commandText.toRawUTF8());
            setenv ("PATH", path.c_str(), 1);
        };
    }
    else if (mode == "no-shell")
    {
        platform.runPrivileged = [] (const juce::String& commandText)
        {
            const auto* text = commandText.toRawUTF8();
            rlimit saved {};
            getrlimit (RLIMIT_AS, &saved);
            rlimit tiny = saved;
            tiny.rlim_cur = 1 << 20;
            setrlimit (RLIMIT_AS, &tiny);

            errno = 0;
            const auto status = std::system (text);
            const auto error = errno;
            setrlimit (RLIMIT_AS, &saved);

            std::fprintf (stderr, "system() gave %d (%s)\n", status, std::strerror (error));
        };
    }

    return platform;
}

} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3 || argc > 4)
    {
        std::fputs ("usage: stress_uninstall OLD_CHOICE NEW_CHOICE [system|no-runner|no-shell]\n", stderr);
        return 2;
    }

    const auto logOutput = fcntl (STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);

    if (logOutput < 0 || dup2 (STDERR_FILENO, STDOUT_FILENO) < 0)
    {
        std::perror ("stress_uninstall");
        return 2;
    }

    UninstallRun::KeptLog log;
    juce::OwnedArray<Payload> payloads;
    UninstallRun (payloads, log, platformFor (argc == 4 ? argv[3] : "system")).run (presetChoiceFromId (std::atoi (argv[1])), presetChoiceFromId (std::atoi (argv[2])));

    const auto* text = log.text.toRawUTF8();
    return writeAll (logOutput, text, std::strlen (text)) ? 0 : 2;
}
