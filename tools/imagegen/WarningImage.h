#pragma once

#include <juce_graphics/juce_graphics.h>

// The 56x55 RGBA warning picture shown beside problem reports.
juce::Image drawWarningImage();
