// Rendering helpers for the look tests: components and drawing code are
// painted into images in memory, no display needed.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace looktest
{
// Paints the component and its children into a cleared ARGB image of its size.
juce::Image paint (juce::Component& component);

// Runs `draw` on a cleared ARGB image of the given size.
juce::Image draw (int width, int height, const std::function<void (juce::Graphics&)>& draw);

bool sameImages (const juce::Image& a, const juce::Image& b);

// The smallest rectangle holding every pixel for which `isInk` holds; empty when none does.
juce::Rectangle<int> inkBounds (const juce::Image& image, const std::function<bool (juce::Colour)>& isInk);

// Saves an image for a person to look at when a comparison fails (folder from VXM_TEST_IMAGES, if set).
void keepForInspection (const juce::Image& image, const juce::String& name);
} // namespace looktest
