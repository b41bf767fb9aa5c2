// What the accessibility layer reads: each screen's texts as static text in
// reading order, the buttons, the language box or the progress bar; and
// what it announces when the screen changes.
#include "main/MainComponent.h"

#include "main/ReadingOrder.h"

void MainComponent::afterScreenRebuilt()
{
    rebuildTextItems();
    placeFocusOnNewScreen();
    announceScreen();
}

void MainComponent::rebuildTextItems()
{
    screenTextItems.clear();
    for (const auto& block : screenTextBlocks)
    {
        const auto text = block.text.trim();
        if (text.isEmpty())
            continue;
        auto item = std::make_unique<ScreenTextItem> (text);
        // Over its glyphs, so that a screen reader's highlight lands on the text.
        const auto glyphs = screenText.getBoundingBox (block.firstGlyph, block.glyphCount, true);
        item->setBounds (glyphs.getSmallestIntegerContainer().getIntersection (getLocalBounds()));
        addAndMakeVisible (*item, 0); // behind the other children
        screenTextItems.push_back (std::move (item));
    }
}

void MainComponent::announceScreen()
{
    // The first screen is read with the window; later ones are announced.
    if (announcedFor == screenState)
        return;
    const bool firstScreen = announcedFor == kNoStateRequest;
    announcedFor = screenState;
    if (firstScreen)
        return;

    juce::StringArray texts;
    for (const auto& item : screenTextItems)
        texts.add (item->getTitle());
    const auto announcement = texts.joinIntoString (" ");
    if (seams.announce)
        seams.announce (announcement);
    else
        juce::AccessibilityHandler::postAnnouncement (announcement,
                                                      juce::AccessibilityHandler::AnnouncementPriority::high);
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::structureChanged);
}

std::unique_ptr<juce::ComponentTraverser> MainComponent::createFocusTraverser()
{
    // The texts from the top, then the box or the bar, then the buttons
    // from left to right.
    std::vector<juce::Component*> order;
    for (const auto& item : screenTextItems)
        order.push_back (item.get());
    order.push_back (languageBox.get());
    order.push_back (progressBar.get());
    if (auto* left = leftHandButton())
        order.push_back (left);
    order.push_back (rightHandButton());
    return std::make_unique<ReadingOrder> (std::move (order));
}

std::unique_ptr<juce::AccessibilityHandler> MainComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}
