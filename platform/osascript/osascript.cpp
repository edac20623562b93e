// Stand-in for macOS's osascript, for running the uninstaller on Linux. It
// understands the one script the uninstaller sends: a shell command run with
// administrator privileges.

#include "AppleScriptString.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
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

std::string question (const std::string& command)
{
    return "osascript wants to make changes. Allow?\n\n" + command;
}

bool askWithDialog (const std::string& command)
{
    const auto text = question (command);
    const auto child = fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        execlp ("xmessage", "xmessage", "-center", "-buttons", "Cancel:1,OK:0", text.c_str(), static_cast<char*> (nullptr));
        std::fprintf (stderr, "osascript: cannot run xmessage: %s\n", std::strerror (errno));
        _exit (127);
    }

    int status = 0;

    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return false;

    // A closed window or a dead X server is no answer, so it counts as no.
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

bool askOnTerminal (const std::string& command)
{
    const auto tty = open ("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);

    if (tty < 0)
    {
        std::fprintf (stderr, "osascript: no terminal to ask on: %s\n", std::strerror (errno));
        return false;
    }

    const auto prompt = question (command) + "\n[y/N] ";

    if (write (tty, prompt.data(), prompt.size()) < 0)
    {
        close (tty);
        return false;
    }

    std::string answer;
    char c = 0;

    while (answer.size() < 64 && read (tty, &c, 1) == 1 && c != '\n')
        if (c != '\r')
            answer += static_cast<char> (std::tolower (static_cast<unsigned char> (c)));

    close (tty);
    return answer == "y" || answer == "yes";
}

bool authorised (const std::string& command)
{
    const auto* setting = std::getenv ("OSASCRIPT_PROMPT");
    const std::string_view mode = setting != nullptr ? setting : "";

    if (mode == "allow")
        return true;

    if (mode == "ask")
    {
        const auto* display = std::getenv ("DISPLAY");
        return display != nullptr && *display != 0 ? askWithDialog (command)
                                                   : askOnTerminal (command);
    }

    // Privileged lines never run without an answer.
    return false;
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
