#include "dialog/PresetList.h"

namespace
{
/** The library's own list handler names a list after its chosen item; this one
    leaves the title to the component, so the question can be it. */
class PresetListAccessibility final : public juce::AccessibilityHandler
{
public:
    explicit PresetListAccessibility (juce::ComboBox& listToWrap)
        : AccessibilityHandler (listToWrap,
                                juce::AccessibilityRole::comboBox,
                                juce::AccessibilityActions()
                                    .addAction (juce::AccessibilityActionType::press, [&listToWrap]
                                                { listToWrap.showPopup(); })
                                    .addAction (juce::AccessibilityActionType::showMenu, [&listToWrap]
                                                { listToWrap.showPopup(); }),
                                { std::make_unique<ChosenItem> (listToWrap) })
        , list (listToWrap)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        const auto state = AccessibilityHandler::getCurrentState().withExpandable();
        return list.isPopupActive() ? state.withExpanded() : state.withCollapsed();
    }

    juce::String getHelp() const override { return list.getTooltip(); }

private:
    class ChosenItem final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ChosenItem (juce::ComboBox& listToRead)
            : list (listToRead)
        {
        }

        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return list.getText(); }
        void setValueAsString (const juce::String&) override {}

    private:
        juce::ComboBox& list;

        JUCE_DECLARE_NON_COPYABLE (ChosenItem)
    };

    juce::ComboBox& list;

    JUCE_DECLARE_NON_COPYABLE (PresetListAccessibility)
};
} // namespace

PresetList::PresetList (const juce::String& name)
    : ComboBox (name)
{
}

bool PresetList::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::spaceKey))
    {
        if (! isPopupActive())
            showPopup();

        return true;
    }

    return ComboBox::keyPressed (key);
}

std::unique_ptr<juce::AccessibilityHandler> PresetList::createAccessibilityHandler()
{
    return std::make_unique<PresetListAccessibility> (*this);
}
