#include "Screenshot.h"

Screenshot::Screenshot (const Desktop& desktop, juce::uint32 window)
{
    const auto grab = desktop.run ({ "import", "-window", juce::String (window), "png:-" });

    if (! grab.succeeded())
        return;

    juce::MemoryInputStream stream (grab.outputBytes, false);
    image = juce::PNGImageFormat().decodeImage (stream);
}

juce::uint32 Screenshot::argbAt (int x, int y) const
{
    return image.getPixelAt (x, y).getARGB();
}

bool Screenshot::isPlain (juce::Rectangle<int> area, juce::uint32 argb) const
{
    if (! image.getBounds().contains (area))
        return false;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (argbAt (x, y) != argb)
                return false;

    return true;
}

juce::String Screenshot::describeOtherColours (juce::Rectangle<int> area, juce::uint32 argb) const
{
    if (! image.getBounds().contains (area))
        return "the area " + area.toString() + " lies outside the " + image.getBounds().toString() + " picture";

    juce::StringArray points;

    for (int y = area.getY(); y < area.getBottom() && points.size() < 10; ++y)
        for (int x = area.getX(); x < area.getRight() && points.size() < 10; ++x)
            if (argbAt (x, y) != argb)
                points.add ("(" + juce::String (x) + ", " + juce::String (y) + ") is 0x" + juce::String::toHexString (static_cast<juce::int64> (argbAt (x, y))));

    return points.joinIntoString ("; ");
}

void Screenshot::saveTo (const juce::File& file) const
{
    if (! image.isValid())
        return;

    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}
