#include "app/MainContentComponent.h"

MainContentComponent::MainContentComponent()
{
    menuLookAndFeel = std::make_unique<MenuLookAndFeel>();
    addAndMakeVisible (dialog);
    setLookAndFeel (menuLookAndFeel.get());
    setSize (700, 600);
}

MainContentComponent::~MainContentComponent()
{
    // Detached before it goes, so no component is left pointing at it.
    setLookAndFeel (nullptr);
}

void MainContentComponent::resized()
{
    dialog.setBounds (getLocalBounds());
}
