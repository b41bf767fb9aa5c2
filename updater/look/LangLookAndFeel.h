#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the language box's popup items, each in its own language's typeface.
class LangLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ~LangLookAndFeel() override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
};
