#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the face and bevel of a ZuzuvButton.
class BtnLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ~BtnLookAndFeel() override;
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool mouseOver, bool buttonDown) override;
    // The keyboard focus: a one-pixel dotted rectangle inside the bevel.
    void drawKeyboardFocusMark (juce::Graphics& g, const juce::Button& button);
};
