#include "E2eFixture.h"
#include "ExpectedLog.h"
#include "ProductLayout.h"
#include "Wait.h"

#include <ostream>

namespace
{
constexpr juce::uint32 textAreaColour = 0xff383838;

/** Enough installed to show that nothing is touched unless the button is pressed. */
InstalledState someComponents()
{
    return bundle (ProductPaths::vst3Bundle)
           + InstalledState { receipt (ProductPaths::vst3Receipt),
                              file (ProductPaths::newCommonFiles + "/license.txt", "licence"),
                              receipt (ProductPaths::newCommonReceipt),
                              file (ProductPaths::oldPresets + "/Presets/warm.preset", "warm") };
}
} // namespace

class WindowTest : public E2eTest
{
protected:
    /** Starts one more copy in the program's sandbox and expects it to end by
        itself, while the first window stays the only one on screen. */
    void expectAnotherCopyToExitWithoutAWindow()
    {
        program->startAnotherCopy();

        std::optional<int> status;
        auto mostWindows = 0;

        // Watched all along, so that even a window shown only for a moment counts.
        const auto copyEnded = [&]
        {
            mostWindows = juce::jmax (mostWindows, program->findWindows().size());
            status = program->waitForAnotherCopyToExit (0);
            return status.has_value();
        };

        waitUntil (copyEnded, exitTimeoutMs);

        ASSERT_TRUE (status.has_value()) << "the second copy is still running";
        EXPECT_EQ (*status, 0);
        EXPECT_EQ (mostWindows, 1);
        EXPECT_EQ (program->findWindows(), juce::Array<juce::uint32> { window->getId() });
        EXPECT_TRUE (program->isRunning()) << "the first copy must go on running";
    }
};

TEST_F (WindowTest, OpensOneWindowTitledUninstallerWithA700By600Content)
{
    start ({});

    EXPECT_EQ (program->findWindows(), juce::Array<juce::uint32> { window->getId() });

    const auto title = desktop.run ({ "xdotool", "getwindowname", juce::String (window->getId()) });
    EXPECT_EQ (title.output.trimCharactersAtEnd ("\n"), "Uninstaller");

    // Without a window manager there is no title bar: the window is its content.
    const auto geometry = window->getGeometry();
    EXPECT_EQ (geometry.getWidth(), 700);
    EXPECT_EQ (geometry.getHeight(), 600);

    const auto shot = window->takeScreenshot();
    EXPECT_EQ (shot.getWidth(), 700);
    EXPECT_EQ (shot.getHeight(), 600);

    // Centred on the screen, which without a window manager is all usable.
    const auto screen = juce::StringArray::fromTokens (desktop.run ({ "xdotool", "getdisplaygeometry" }).output.trim(), " ", "");
    ASSERT_EQ (screen.size(), 2);
    EXPECT_EQ (geometry.getPosition(), juce::Point<int> ((screen[0].getIntValue() - 700) / 2, (screen[1].getIntValue() - 600) / 2));
}

TEST_F (WindowTest, OffersMinimiseMaximiseAndCloseButNoResizing)
{
    start ({});

    // What a window manager reads to draw the title bar and to allow actions.
    EXPECT_EQ (window->readProperty ("_NET_WM_ALLOWED_ACTIONS"),
               "_NET_WM_ALLOWED_ACTIONS(ATOM) = _NET_WM_ACTION_FULLSCREEN, _NET_WM_ACTION_MINIMIZE, _NET_WM_ACTION_CLOSE");

    // Motif hints: flags, functions, decorations. Functions: move 4, resize 2,
    // minimise 8, maximise 0x10, close 0x20. Decorations: border 2, resize
    // handles 4, title 8, menu 0x10, minimise 0x20, maximise 0x40.
    const auto motif = juce::StringArray::fromTokens (window->readProperty ("_MOTIF_WM_HINTS").fromFirstOccurrenceOf ("=", false, false), ",", "");
    ASSERT_GE (motif.size(), 3) << window->readProperty ("_MOTIF_WM_HINTS");
    const auto functions = motif[1].trim().getHexValue32();
    const auto decorations = motif[2].trim().getHexValue32();

    EXPECT_EQ (functions, 0x4 | 0x8 | 0x10 | 0x20) << "move, minimise, maximise and close; never resize";
    EXPECT_EQ (decorations, 0x2 | 0x8 | 0x10 | 0x20 | 0x40) << "a title bar with all three buttons and no resize handles";
}

TEST_F (WindowTest, ShowsTheDarkBackgroundAndTheTextAreaWithoutASplash)
{
    start ({});

    // Taken at once: a splash would show for its first two seconds at least.
    const auto shot = window->takeScreenshot();
    ASSERT_TRUE (shot.isValid());

    struct Area
    {
        const char* what;
        juce::Rectangle<int> area;
        juce::uint32 colour;
    };

    const Area areas[] = {
        { "the margin above the text area", { 0, 0, 700, 10 }, UninstallerWindow::backgroundColour },
        { "the margin left of everything", { 0, 0, 10, 600 }, UninstallerWindow::backgroundColour },
        { "the margin right of everything, where a badge would reach", { 690, 0, 10, 600 }, UninstallerWindow::backgroundColour },
        { "the margin below the button, where a badge would reach", { 0, 590, 700, 10 }, UninstallerWindow::backgroundColour },
        { "the gap between the text area and the new-presets question", { 10, 440, 680, 10 }, UninstallerWindow::backgroundColour },
        { "the empty lower part of the text area", { 20, 300, 400, 100 }, textAreaColour },
        { "the bottom-right corner of the text area, under a splash's shade", { 480, 380, 200, 55 }, textAreaColour },
    };

    for (const auto& area : areas)
    {
        SCOPED_TRACE (area.what);
        EXPECT_TRUE (shot.isPlain (area.area, area.colour)) << shot.describeOtherColours (area.area, area.colour);
    }

    // The welcome text is drawn in the text area: not all of its top is plain.
    EXPECT_FALSE (shot.isPlain ({ 10, 10, 680, 200 }, textAreaColour));
}

//==============================================================================
namespace
{
/** One way to the end of the program, or to a second start of it. */
struct WindowCase
{
    const char* name;
    bool runFirst;
    bool withCloseButton; // the dialog's "close" rather than the title bar's
};

void PrintTo (const WindowCase& c, std::ostream* stream) { *stream << c.name; }

std::string caseName (const ::testing::TestParamInfo<WindowCase>& c) { return c.param.name; }
} // namespace

class SecondCopyTest : public WindowTest
    , public ::testing::WithParamInterface<WindowCase>
{
};

TEST_P (SecondCopyTest, ExitsAtOnceOpensNoWindowAndLeavesTheFirstAsItWas)
{
    SandboxOptions options;
    options.installed = someComponents();
    start (options);

    if (GetParam().runFirst)
    {
        window->pressButton();
        window->waitUntilFinished();
    }

    const auto log = window->readLog();
    if (GetParam().runFirst)
        ASSERT_TRUE (log.endsWith (expectedLog::allRemoved + expectedLog::presetsTransferred)) << log;
    else
        ASSERT_EQ (log.toStdString(), expectedLog::welcome.toStdString());

    const auto before = snapshot();

    expectAnotherCopyToExitWithoutAWindow();

    EXPECT_EQ (window->readLog(), log) << "the first window keeps its text";
    EXPECT_EQ (MachineSnapshot::describeDifferences (before, snapshot()), juce::String()) << "the second copy must run nothing";
}

const WindowCase secondCopies[] = {
    { "BeforeARun", false, false },
    { "AfterARun", true, false },
};

INSTANTIATE_TEST_SUITE_P (Window, SecondCopyTest, ::testing::ValuesIn (secondCopies), caseName);

class ClosePathTest : public WindowTest
    , public ::testing::WithParamInterface<WindowCase>
{
};

TEST_P (ClosePathTest, EndsWithExitCodeZeroAndTouchesNothingMore)
{
    SandboxOptions options;
    options.installed = someComponents();
    start (options);
    const auto installed = snapshot();

    if (GetParam().runFirst)
    {
        window->pressButton();
        window->waitUntilFinished();
        ASSERT_NE (MachineSnapshot::describeDifferences (installed, snapshot()), juce::String()) << "the run removed nothing";
    }

    const auto before = snapshot();

    if (GetParam().withCloseButton)
        window->pressButton();
    else
        window->pressTitleBarCloseButton();

    const auto status = program->waitForExit (exitTimeoutMs);
    ASSERT_TRUE (status.has_value()) << "the program is still running";
    EXPECT_EQ (*status, 0);
    EXPECT_TRUE (program->findWindows().isEmpty());
    EXPECT_EQ (MachineSnapshot::describeDifferences (before, snapshot()), juce::String());
}

const WindowCase closePaths[] = {
    { "TitleBarBeforeARun", false, false },
    { "TitleBarAfterARun", true, false },
    { "CloseButtonAfterARun", true, true },
};

INSTANTIATE_TEST_SUITE_P (Window, ClosePathTest, ::testing::ValuesIn (closePaths), caseName);
