#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window's dark, flat look with the embedded Light typeface. */
class MenuLookAndFeel final : public juce::LookAndFeel_V3
{
public:
    MenuLookAndFeel();

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool isMouseOverButton,
                               bool isButtonDown) override;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getAlertWindowFont() override;
    juce::Font getLabelFont (juce::Label& label) override;

    /** The near-white of every text: white, 5 % of the way to the button grey. */
    static juce::Colour textColour();

private:
    juce::Font withHeight (float height) const;

    std::unique_ptr<juce::Font> baseFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuLookAndFeel)
};
