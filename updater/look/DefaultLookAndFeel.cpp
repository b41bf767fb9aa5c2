#include "look/DefaultLookAndFeel.h"

juce::Typeface::Ptr DefaultLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return LookAndFeel_V2::getTypefaceForFont (font);
}
