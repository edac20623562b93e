#pragma once

#include "InstalledState.h"
#include "ProductPaths.h"

// What the end-to-end tests compose from the product's paths (ProductPaths).

/** A plug-in bundle as an installer leaves it: a folder with a little inside. */
inline InstalledState bundle (const juce::String& path)
{
    return { folder (path + "/Contents/MacOS"), file (path + "/Contents/Info.plist", "<plist>lumeno</plist>") };
}

/** A program path with "~" spelt out as the program writes it in the log. */
inline juce::String inHome (const juce::String& home, const juce::String& path)
{
    return path.startsWith ("~/") ? home + path.substring (1) : path;
}
