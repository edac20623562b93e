#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A preset question's drop-down list. It looks and works as the library's
    list does; a screen reader hears the question as its title and the chosen
    item as its value, and Space opens it as Return does. */
class PresetList final : public juce::ComboBox
{
public:
    explicit PresetList (const juce::String& name);

    bool keyPressed (const juce::KeyPress& key) override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetList)
};
