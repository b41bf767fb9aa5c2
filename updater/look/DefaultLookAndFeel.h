#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's default look-and-feel: the framework's classic light look.
// It is also the one place where typefaces are looked up, so that a face
// the machine lacks can be replaced by an installed one.
class DefaultLookAndFeel : public juce::LookAndFeel_V2
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
};
