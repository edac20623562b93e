// Start-up: from starting the process to the first frame of the window on the
// X server, and the peak resident memory, for the uninstaller and for the
// smallest JUCE window. Needs an X server with the damage extension (Xvfb has it).

#include "BenchSupport.h"
#include "ChildProcess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <poll.h>

namespace
{
// Both windows fill their content with this grey; the title bar belongs to the
// window manager, so the content starts at the window's origin.
constexpr unsigned long backgroundPixel = 0x3f3f3f;
constexpr int probeX = 5, probeY = 5;

int ignoreXErrors (Display*, XErrorEvent*)
{
    // The window may go away between an event and our look at it.
    return 0;
}

class XServer
{
public:
    XServer()
        : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        XSetErrorHandler (ignoreXErrors);
        int errorBase = 0;
        hasDamage = XDamageQueryExtension (display, &damageEventBase, &errorBase) != 0;

        // JUCE asks for the close message only when these atoms exist already.
        protocols = XInternAtom (display, "WM_PROTOCOLS", False);
        deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
        XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
        XSync (display, False);
    }

    ~XServer()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isUsable() const { return display != nullptr && hasDamage; }

    /** Waits for the next event, at most until the deadline. */
    bool nextEvent (XEvent& event, std::chrono::steady_clock::time_point deadline)
    {
        while (XPending (display) == 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

            if (left <= 0)
                return false;

            pollfd connection { ConnectionNumber (display), POLLIN, 0 };
            poll (&connection, 1, static_cast<int> (left));
        }

        XNextEvent (display, &event);
        return true;
    }

    bool showsBackground (Window window)
    {
        auto* image = XGetImage (display, window, probeX, probeY, 1, 1, AllPlanes, ZPixmap);

        if (image == nullptr)
            return false;

        const auto pixel = XGetPixel (image, 0, 0) & 0xffffff;
        XDestroyImage (image);
        return pixel == backgroundPixel;
    }

    void askToClose (Window window)
    {
        XEvent message {};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = protocols;
        message.xclient.format = 32;
        message.xclient.data.l[0] = static_cast<long> (deleteWindow);
        message.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &message);
        XFlush (display);
    }

    /** Moves the pointer there and back, as a hand on the mouse always soon does.
        JUCE on X11 reads its events when its connection gets new data, so a close
        message that arrived while it waited for a reply to something else would
        otherwise sit in its queue. */
    void nudgePointer()
    {
        XWarpPointer (display, None, None, 0, 0, 0, 0, 1, 0);
        XWarpPointer (display, None, None, 0, 0, 0, 0, -1, 0);
        XFlush (display);
    }

    void drain()
    {
        XSync (display, False);

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }
    }

    Display* const display;
    int damageEventBase = 0;
    bool hasDamage = false;
    Atom protocols = None, deleteWindow = None;
};

/** Seconds from the start of the process to its first frame, or a negative number. */
double timeToFirstFrame (XServer& server, std::unique_ptr<TestSupport::RunningProcess>& child, Window& shown, const std::vector<std::string>& program)
{
    BenchSupport::Stopwatch stopwatch;
    TestSupport::Launch launch (program);
    launch.grouping = TestSupport::Grouping::inherited;

    try
    {
        // What it prints goes to our standard error, away from the benchmark's results.
        child = std::make_unique<TestSupport::RunningProcess> (launch, STDERR_FILENO, STDERR_FILENO);
    }
    catch (const std::exception&)
    {
        return -1.0;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    Damage damage = None;
    XEvent event;

    while (server.nextEvent (event, deadline))
    {
        auto lookNow = false;

        if (event.type == MapNotify && shown == None)
        {
            shown = event.xmap.window;
            damage = XDamageCreate (server.display, shown, XDamageReportNonEmpty);
            lookNow = true;
        }
        else if (event.type == server.damageEventBase + XDamageNotify && damage != None)
        {
            XDamageSubtract (server.display, damage, None, None);
            lookNow = true;
        }

        if (lookNow && server.showsBackground (shown))
        {
            const auto seconds = stopwatch.seconds();
            XDamageDestroy (server.display, damage);
            return seconds;
        }
    }

    if (damage != None)
        XDamageDestroy (server.display, damage);

    return -1.0;
}

void startUp (benchmark::State& state, const std::vector<std::string>& program)
{
    XServer server;

    if (! server.isUsable())
    {
        state.SkipWithError ("needs an X server with the damage extension in DISPLAY");
        return;
    }

    double peakKiB = 0.0;

    for (auto _ : state)
    {
        std::unique_ptr<TestSupport::RunningProcess> child;
        Window shown = None;
        const auto seconds = timeToFirstFrame (server, child, shown, program);

        if (seconds >= 0.0)
        {
            state.SetIterationTime (seconds);

            // Let it settle as a user would see it, then close it as a user would.
            const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
            XEvent event;

            while (server.nextEvent (event, settled))
            {
            }

            server.askToClose (shown);
        }

        std::optional<int> exitCode;

        for (int tries = 0; child != nullptr && ! exitCode.has_value() && tries < 50; ++tries)
        {
            exitCode = child->waitForExit (std::chrono::milliseconds (200));

            if (! exitCode.has_value())
                server.nudgePointer();
        }

        const auto ended = exitCode.has_value();

        if (child != nullptr && ! ended)
            child->kill();

        server.drain();

        if (seconds < 0.0)
        {
            state.SkipWithError ("the window showed no frame of its background");
            break;
        }

        if (! ended || *exitCode != 0)
        {
            state.SkipWithError ("the program did not close cleanly when asked");
            break;
        }

        peakKiB = std::max (peakKiB, static_cast<double> (child->usage().ru_maxrss));
    }

    state.counters["peak_rss_kib"] = peakKiB;
}
} // namespace

BENCHMARK_CAPTURE (startUp, uninstaller, std::vector<std::string> { BENCH_UNINSTALLER })->Name ("startup/uninstaller")->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Apply (BenchSupport::withSpread);
BENCHMARK_CAPTURE (startUp, minimal_window, std::vector<std::string> { BENCH_MINIMAL_WINDOW })->Name ("startup/minimal_window")->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Apply (BenchSupport::withSpread);
BENCHMARK_CAPTURE (startUp, minimal_window_text, std::vector<std::string> { BENCH_MINIMAL_WINDOW, "--text" })->Name ("startup/minimal_window_text")->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Apply (BenchSupport::withSpread);
