// The keyboard: what each key does on each screen, where the focus goes,
// and when the buttons show the focus mark.
#include "main/MainComponent.h"

ZuzuvButton* MainComponent::rightHandButton() const
{
    // A screen with one button shows it at the right-hand place.
    if (okButton->isVisible())
        return okButton.get();
    return cancelButton->isVisible() ? cancelButton.get() : nullptr;
}

ZuzuvButton* MainComponent::leftHandButton() const
{
    return okButton->isVisible() && cancelButton->isVisible() ? cancelButton.get() : nullptr;
}

bool MainComponent::handleKey (const juce::KeyPress& key)
{
    // While the update runs, from Start on, no key does anything, as no
    // click does; the keys are used all the same so that nothing else acts on them.
    if (screenState == StateUpdating || isThreadRunning())
        return true;

    setKeyboardCues (true);
    const int code = key.getKeyCode();
    auto* focused = dynamic_cast<ZuzuvButton*> (juce::Component::getCurrentlyFocusedComponent());
    if (focused != okButton.get() && focused != cancelButton.get())
        focused = nullptr;

    if (code == juce::KeyPress::returnKey)
    {
        // The focused button, which is the right-hand one unless Tab moved it.
        if (auto* button = focused != nullptr ? focused : rightHandButton())
            pressButton (*button);
        return true;
    }
    if (code == juce::KeyPress::spaceKey)
    {
        if (focused != nullptr)
            pressButton (*focused);
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        if (auto* button = leftHandButton())
            pressButton (*button);
        return true;
    }
    if (code == juce::KeyPress::tabKey)
    {
        moveFocusToOtherButton();
        return true;
    }
    if (screenState == StateSelectLanguage && (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey))
    {
        chooseNeighbourLanguage (code == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }
    return false;
}

void MainComponent::pressButton (ZuzuvButton& button)
{
    if (button.isVisible() && button.isEnabled())
        buttonClicked (&button);
}

void MainComponent::moveFocusToOtherButton()
{
    // Two buttons at most: Tab and Shift+Tab both go to the other one.
    auto* right = rightHandButton();
    auto* left = leftHandButton();
    if (right == nullptr)
        return;
    auto* target = right->hasKeyboardFocus (false) && left != nullptr ? left : right;
    target->grabKeyboardFocus();
}

void MainComponent::chooseNeighbourLanguage (int step)
{
    // As a selection in the box: the previous or next available language,
    // none past either end.
    auto& box = *languageBox;
    const int index = box.getSelectedItemIndex() + step;
    if (index >= 0 && index < box.getNumItems())
        box.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void MainComponent::setKeyboardCues (bool shown)
{
    okButton->setKeyboardCues (shown);
    cancelButton->setKeyboardCues (shown);
}

void MainComponent::mouseDown (const juce::MouseEvent&)
{
    setKeyboardCues (false);
}

void MainComponent::placeFocusOnNewScreen()
{
    // The framework can give focus only to a component on the screen: the
    // first rebuild in the shown window places it.
    if (focusPlacedFor == screenState || ! isShowing())
        return;
    focusPlacedFor = screenState;
    if (auto* button = rightHandButton())
        button->grabKeyboardFocus();
}
