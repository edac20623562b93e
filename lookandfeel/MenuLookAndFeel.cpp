#include "lookandfeel/MenuLookAndFeel.h"

#include "BinaryData.h"

namespace
{
const juce::Colour buttonGrey (0xff5e5f5f);
const juce::Colour accent (0xff75a8bd);
} // namespace

juce::Colour MenuLookAndFeel::textColour()
{
    return juce::Colours::white.interpolatedWith (buttonGrey, 0.05f);
}

MenuLookAndFeel::MenuLookAndFeel()
{
    const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::Mulish_300Light_ttf,
                                                                   static_cast<size_t> (BinaryData::Mulish_300Light_ttfSize));
    baseFont = std::make_unique<juce::Font> (typeface);

    const auto text = textColour();

    setColour (juce::TextButton::buttonColourId, buttonGrey);
    setColour (juce::TextButton::buttonOnColourId, accent);
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::TextButton::textColourOnId, text);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff383838));
    setColour (juce::TextEditor::textColourId, text);
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x19ffffff));
    setColour (juce::TextEditor::highlightedTextColourId, text);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    setColour (juce::Label::textColourId, text);
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x4cffffff));
    setColour (juce::TreeView::backgroundColourId, juce::Colour (0xff3f3f3f));
}

void MenuLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                            juce::Button& button,
                                            const juce::Colour& backgroundColour,
                                            bool isMouseOverButton,
                                            bool isButtonDown)
{
    auto colour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                      .withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);

    if (isButtonDown)
        colour = colour.contrasting (0.2f);
    else if (isMouseOverButton)
        colour = colour.contrasting (0.1f);

    const auto width = static_cast<float> (button.getWidth()) - 1.0f;
    const auto height = static_cast<float> (button.getHeight()) - 1.0f;

    if (width <= 0.0f || height <= 0.0f)
        return;

    const auto left = button.isConnectedOnLeft();
    const auto right = button.isConnectedOnRight();
    const auto top = button.isConnectedOnTop();
    const auto bottom = button.isConnectedOnBottom();

    juce::Path outline;
    outline.addRoundedRectangle (0.5f, 0.5f, width, height, 1.0f, 1.0f, ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));

    g.setColour (colour);
    g.fillPath (outline);
}

juce::Font MenuLookAndFeel::withHeight (float height) const
{
    auto font = *baseFont;
    font.setHeight (height);
    return font;
}

juce::Font MenuLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return withHeight (juce::jmin (0.6f * static_cast<float> (buttonHeight), 15.0f));
}

juce::Font MenuLookAndFeel::getAlertWindowFont()
{
    return withHeight (15.0f);
}

juce::Font MenuLookAndFeel::getLabelFont (juce::Label& label)
{
    return withHeight (label.getFont().getHeight());
}
