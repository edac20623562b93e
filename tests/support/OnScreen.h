#pragma once

#include "TestDisplay.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace TestSupport
{
/** Made before the fixture's content: building it already asks the library about the display. */
struct OnTestDisplay
{
    const bool displayReady = useTestDisplay();
};

/** A fixture whose `content` is shown in a window of its own on the test
    display before the fixture's own SetUp runs: a screen reader and the
    keyboard meet only components on the desktop. */
template <typename Fixture>
class OnScreen : private OnTestDisplay
    , public Fixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (displayReady) << "no X display for the test window";
        this->content.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar);
        this->content.setVisible (true);
        this->content.toFront (true);
        Fixture::SetUp();
    }

    void TearDown() override
    {
        Fixture::TearDown();
        this->content.removeFromDesktop();
    }
};
} // namespace TestSupport
