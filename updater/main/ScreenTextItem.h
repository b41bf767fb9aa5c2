#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// One text block of a screen as the accessibility layer sees it: static
// text with the block's whole text, over the glyphs that show it. The
// screen paints the glyphs itself; this draws nothing and lets every click
// through, so the window looks and behaves as without it.
class ScreenTextItem : public juce::Component
{
public:
    explicit ScreenTextItem (const juce::String& text)
    {
        setTitle (text);
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (false);
    }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
    }

    JUCE_DECLARE_NON_COPYABLE (ScreenTextItem)
};
