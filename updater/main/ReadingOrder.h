#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

// The order in which the accessibility layer walks a component's children:
// a fixed list, given in reading order, of the ones that show.
class ReadingOrder : public juce::ComponentTraverser
{
public:
    explicit ReadingOrder (std::vector<juce::Component*> inOrder)
    {
        for (auto* c : inOrder)
            if (c != nullptr && c->isVisible())
                order.push_back (c);
    }

    juce::Component* getDefaultComponent (juce::Component*) override
    {
        return order.empty() ? nullptr : order.front();
    }

    juce::Component* getNextComponent (juce::Component* current) override
    {
        const auto it = std::find (order.begin(), order.end(), current);
        return it == order.end() || std::next (it) == order.end() ? nullptr : *std::next (it);
    }

    juce::Component* getPreviousComponent (juce::Component* current) override
    {
        const auto it = std::find (order.begin(), order.end(), current);
        return it == order.end() || it == order.begin() ? nullptr : *std::prev (it);
    }

    std::vector<juce::Component*> getAllComponents (juce::Component*) override { return order; }

private:
    std::vector<juce::Component*> order;
};
