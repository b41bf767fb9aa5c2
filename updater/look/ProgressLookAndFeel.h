#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the progress bar: a flat track with a grey vertical gradient bar.
class ProgressLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ~ProgressLookAndFeel() override;
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;
};
