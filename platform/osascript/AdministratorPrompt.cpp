#include "AdministratorPrompt.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace AdministratorPrompt
{
namespace
{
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
} // namespace

bool allows (std::string_view mode, const std::string& command)
{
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
} // namespace AdministratorPrompt
