// Placeholder until the update controller lands: the buttons end the program.
#include "main/MainComponent.h"

void MainComponent::setState (int newState)
{
    screenState = newState;
    updateScreen();
}
void MainComponent::handleAsyncUpdate() {}
void MainComponent::deviceRemoved() {}
void MainComponent::deviceArrived() {}
void MainComponent::reportReceived() {}
void MainComponent::comboBoxChanged (juce::ComboBox*) { updateScreen(); }
void MainComponent::buttonClicked (juce::Button*) { closeProgram(); }
void MainComponent::closeProgram()
{
    wakeAndStopWorker();
    juce::JUCEApplicationBase::getInstance()->systemRequestedQuit();
}
void MainComponent::run() {}
bool MainComponent::waitForAnswer (int, uint8_t&, uint8_t&) { return false; }
void MainComponent::requestState (int) {}
