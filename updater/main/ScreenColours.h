#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours of the main component's screens.
namespace screen
{
const juce::Colour backgroundColour { 0xFFEAEAEA }; // RGB 234, 234, 234
const juce::Colour textColour { 0xFF000000 };
const juce::Colour progressForeground { 0xFF3D3D3D }; // RGB 61, 61, 61
const juce::Colour progressBackground { 0xFF080808 }; // RGB 8, 8, 8
} // namespace screen
