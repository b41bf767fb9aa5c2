#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// A Windows icon file (.ico) holding one picture per size, as the resource
// compiler takes it into a program. Pictures of 256 pixels are stored as
// PNG, as Windows keeps them; smaller ones as 32-bit bitmaps with their
// transparency mask, which every Windows reads. Each picture must be square,
// ARGB, between 1 and 256 pixels wide, and of a size of its own.
// Returns false, writing nothing, when one is not.
bool writeIconFile (const std::vector<juce::Image>& pictures, juce::OutputStream& out);
