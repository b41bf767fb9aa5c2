#pragma once

#include "look/BtnLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The program's action button: a flat bevelled face and a label drawn in the
// current language's typeface.
class ZuzuvButton : public juce::Button
{
public:
    explicit ZuzuvButton (const juce::String& name);
    ~ZuzuvButton() override;

    void setLabel (const juce::String& text);
    void setLabelFontName (const juce::String& name);
    void setLabelFontStyle (int flags);
    // Whether the focus mark shows while the button has the keyboard focus:
    // only while the user works the window with the keyboard.
    void setKeyboardCues (bool shown);

protected:
    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;

private:
    std::unique_ptr<BtnLookAndFeel> buttonLookAndFeel;
    int labelJustification = juce::Justification::centred;
    juce::String labelFontName { "<Sans-Serif>" };
    int labelFontStyle = juce::Font::plain;
    bool keyboardCues = false;

    JUCE_DECLARE_NON_COPYABLE (ZuzuvButton)
};
