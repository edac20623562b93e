#include "Desktop.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

struct Desktop::Connection
{
    ::Display* display = nullptr;
    Atom protocols = 0;
    Atom deleteWindow = 0;

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

namespace
{
constexpr int startTimeoutMs = 30000;

/** Xvfb writes its display number and a line feed to the descriptor once it accepts clients. */
juce::String readDisplayNumber (int descriptor)
{
    juce::String number;
    const auto deadline = juce::Time::getMillisecondCounter() + startTimeoutMs;

    for (auto now = juce::Time::getMillisecondCounter(); now < deadline; now = juce::Time::getMillisecondCounter())
    {
        pollfd reader { descriptor, POLLIN, 0 };

        if (poll (&reader, 1, static_cast<int> (deadline - now)) <= 0)
            continue;

        char c = 0;
        const auto count = read (descriptor, &c, 1);

        if (count == 1 && c == '\n')
            return number;

        if (count == 1)
            number += juce::String::charToString (static_cast<juce::juce_wchar> (c));
        else if (count == 0)
            break;
    }

    return {};
}
} // namespace

Desktop::Desktop (Sockets sockets)
{
    int numberPipe[2];

    if (pipe2 (numberPipe, O_CLOEXEC) != 0)
        throw std::runtime_error ("cannot make a pipe for Xvfb");

    // -displayfd lets the server itself pick a free display number, so tests
    // started side by side never race for one. Without -noreset the server
    // forgets its atoms whenever its last client leaves.
    juce::StringArray command { "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-noreset", "-nolisten", "tcp" };

    if (sockets == Sockets::abstractOnly)
        command.addArray ({ "-nolisten", "unix" });

    try
    {
        server = std::make_unique<TestSupport::RunningProcess> (launchFor (command), -1, -1, numberPipe[1]);
    }
    catch (...)
    {
        close (numberPipe[0]);
        close (numberPipe[1]);
        throw;
    }

    close (numberPipe[1]);
    const auto number = readDisplayNumber (numberPipe[0]);
    close (numberPipe[0]);

    if (number.isEmpty() || ! number.containsOnly ("0123456789"))
        throw std::runtime_error ("Xvfb did not report a display number");

    displayName = ":" + number;

    connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay (displayName.toRawUTF8());

    if (connection->display == nullptr)
        throw std::runtime_error ("cannot connect to Xvfb on " + displayName.toStdString());

    // A window manager would have made these; JUCE looks them up without
    // making them. Without the first two it never hears of the close button.
    // Without WM_STATE its test whether a window is minimised, which every
    // grab of the keyboard focus makes, asks for a property named by atom 0,
    // and the server answers BadAtom, which ends the program.
    connection->protocols = XInternAtom (connection->display, "WM_PROTOCOLS", False);
    connection->deleteWindow = XInternAtom (connection->display, "WM_DELETE_WINDOW", False);
    XInternAtom (connection->display, "WM_STATE", False);

    // With these JUCE writes what a window manager reads of a window's
    // title-bar buttons and whether it may be resized, and a test can read it.
    for (const auto* name : { "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE" })
        XInternAtom (connection->display, name, False);

    XSync (connection->display, False);
}

Desktop::~Desktop()
{
    connection = nullptr;

    // Asked to stop, the server removes its socket and lock file.
    if (server != nullptr)
        server->terminate (std::chrono::seconds (10));
}

TestSupport::Launch Desktop::launchFor (const juce::StringArray& command) const
{
    TestSupport::Launch launch;

    for (const auto& argument : command)
        launch.arguments.push_back (argument.toStdString());

    launch.environment = { { "XAUTHORITY", std::nullopt }, { "WAYLAND_DISPLAY", std::nullopt } };

    if (displayName.isNotEmpty())
        launch.environment.push_back ({ "DISPLAY", displayName.toStdString() });

    launch.endsWithParent = true;
    return launch;
}

CommandResult Desktop::run (const juce::StringArray& command, int timeoutMs) const
{
    auto launch = launchFor (command);
    launch.timeout = std::chrono::milliseconds (timeoutMs);
    const auto outcome = TestSupport::run (launch);

    CommandResult result;
    result.exitCode = outcome.exitCode;
    result.timedOut = outcome.timedOut;
    result.output = juce::String::fromUTF8 (outcome.out.data(), static_cast<int> (outcome.out.size()));
    result.errors = juce::String::fromUTF8 (outcome.err.data(), static_cast<int> (outcome.err.size()));
    result.outputBytes = juce::MemoryBlock (outcome.out.data(), outcome.out.size());
    return result;
}

void Desktop::sendCloseRequest (juce::uint32 window) const
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = connection->protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (connection->deleteWindow);
    event.xclient.data.l[1] = CurrentTime;

    XSendEvent (connection->display, window, False, NoEventMask, &event);
    XSync (connection->display, False);
}
