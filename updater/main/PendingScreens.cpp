// Placeholder until the screens land: a blank component.
#include "main/MainComponent.h"
#include "main/ScreenColours.h"

void MainComponent::paint (juce::Graphics& g) { g.fillAll (screen::backgroundColour); }
void MainComponent::resized() { updateScreen(); }
void MainComponent::updateScreen()
{
    if (auto* parent = getParentComponent())
        parent->setName (TxtLoader::getInstance()->getMessage (3));
    repaint();
}
void MainComponent::addRecoverySteps (float, float, int, const juce::String&, bool) {}
void MainComponent::addUpdateModeHint (float, float, int, const juce::String&) {}
void MainComponent::addTextBlock (const juce::String&, bool, float, float, float, float, int) {}
float MainComponent::bottomOfLastGlyph() const { return 0.0f; }
