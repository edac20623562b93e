// Stand-in for macOS's osascript, for running the uninstaller on Linux. It
// understands the one script the uninstaller sends: a shell command run with
// administrator privileges.

#include "AdministratorPrompt.h"
#include "AppleScriptString.h"
#include "RootHelperChannel.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr std::string_view scriptHead = "do shell script \"";
constexpr std::string_view scriptTail = "\" with administrator privileges";

int refuse (const std::string& why)
{
    std::fprintf (stderr, "osascript: %s\n", why.c_str());
    return 1;
}

/** Inside the two-user sandbox the command goes to the root helper, which
    decides the prompt and runs it as root with this process's streams.
*/
int runThroughHelper (const std::string& command)
{
    std::fflush (nullptr);
    const auto reply = RootHelperChannel::runAsRoot (command);

    if (! reply.reached)
        return refuse (reply.error);

    if (reply.cancelled)
    {
        std::fputs ("execution error: User canceled. (-128)\n", stderr);
        return 1;
    }

    if (WIFSIGNALED (reply.waitStatus))
    {
        // Ended by the same signal, as when the shell was this process.
        std::signal (WTERMSIG (reply.waitStatus), SIG_DFL);
        std::raise (WTERMSIG (reply.waitStatus));
        return 128 + WTERMSIG (reply.waitStatus);
    }

    return WEXITSTATUS (reply.waitStatus);
}

bool authorised (const std::string& command)
{
    const auto* setting = std::getenv ("OSASCRIPT_PROMPT");
    return AdministratorPrompt::allows (setting != nullptr ? setting : "", command);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3 || std::string_view (argv[1]) != "-e")
        return refuse ("usage: osascript -e 'do shell script \"COMMAND\" with administrator privileges'");

    const std::string_view script (argv[2]);

    if (script.size() < scriptHead.size() + scriptTail.size()
        || script.substr (0, scriptHead.size()) != scriptHead
        || script.substr (script.size() - scriptTail.size()) != scriptTail)
        return refuse ("only 'do shell script \"...\" with administrator privileges' is understood");

    const auto body = script.substr (scriptHead.size(), script.size() - scriptHead.size() - scriptTail.size());
    const auto decoded = AppleScriptString::decodeBody (body);

    if (! decoded.ok)
        return refuse ("syntax error at byte " + std::to_string (scriptHead.size() + decoded.errorOffset) + " of the script: " + decoded.error);

    if (RootHelperChannel::helperPresent())
        return runThroughHelper (decoded.text);

    if (! authorised (decoded.text))
    {
        std::fputs ("execution error: User canceled. (-128)\n", stderr);
        return 1;
    }

    std::fflush (nullptr);
    execl ("/bin/sh", "sh", "-c", decoded.text.c_str(), static_cast<char*> (nullptr));
    std::fprintf (stderr, "osascript: cannot run /bin/sh: %s\n", std::strerror (errno));
    return 127;
}
