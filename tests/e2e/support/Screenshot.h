#pragma once

#include "Desktop.h"

#include <juce_graphics/juce_graphics.h>

/** What a window shows on the screen right now, as ImageMagick's import grabs it. */
class Screenshot
{
public:
    Screenshot (const Desktop& desktop, juce::uint32 window);

    bool isValid() const { return image.isValid(); }
    int getWidth() const { return image.getWidth(); }
    int getHeight() const { return image.getHeight(); }

    /** 0xAARRGGBB at a point in window coordinates. */
    juce::uint32 argbAt (int x, int y) const;

    /** True when every pixel of the area has the colour. */
    bool isPlain (juce::Rectangle<int> area, juce::uint32 argb) const;

    /** The points of the area that differ from the colour, for failure messages. */
    juce::String describeOtherColours (juce::Rectangle<int> area, juce::uint32 argb) const;

    /** Keeps the picture beside a test's other leftovers. */
    void saveTo (const juce::File& file) const;

private:
    juce::Image image;
};
