#include "catalogue/PresetHome.h"

#include "catalogue/PathCheck.h"

#include <cstdlib>

namespace
{
juce::File& namedHome()
{
    static juce::File home;
    return home;
}
} // namespace

namespace PresetHome
{
void actFor (const std::string& home)
{
    setenv ("HOME", home.c_str(), 1);

    // A home that is not UTF-8 is looked at through HOME's bytes alone.
    namedHome() = isValidUtf8 (home) ? juce::File (juce::String::fromUTF8 (home.data(), static_cast<int> (home.size()))) : juce::File();
}

juce::File homeFolder()
{
    return namedHome() != juce::File() ? namedHome() : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File documentsFolder()
{
    // Not the owner's desktop settings: root reads nothing of theirs to find the folder.
    return namedHome() != juce::File() ? namedHome().getChildFile ("Documents") : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
} // namespace PresetHome
