#include "look/ZuzuvButton.h"

#include <algorithm>

namespace
{
const juce::Colour kLabelColour (0xFF101010);
constexpr float kLabelHeightRatio = 0.8f;
constexpr float kMaxLabelHeight = 13.0f;
constexpr int kLabelMargin = 4;   // the label box, inset from the top left
constexpr int kLabelShrink = 8;   // and narrower and lower than the button by this
constexpr float kMinLabelScale = 0.7f;
constexpr int kAllEdgesConnected = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                   | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom;
} // namespace

ZuzuvButton::ZuzuvButton (const juce::String& name) : juce::Button (name)
{
    buttonLookAndFeel = std::make_unique<BtnLookAndFeel>();
    setLookAndFeel (buttonLookAndFeel.get());
    setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    setColour (juce::TextButton::buttonOnColourId, juce::Colours::black);
    setConnectedEdges (kAllEdgesConnected);
}

ZuzuvButton::~ZuzuvButton()
{
    setLookAndFeel (nullptr);
}

void ZuzuvButton::setLabel (const juce::String& text)
{
    if (text == getButtonText())
        repaint();
    else
        setButtonText (text);
}

void ZuzuvButton::setLabelFontName (const juce::String& name)
{
    labelFontName = name;
}

void ZuzuvButton::setLabelFontStyle (int flags)
{
    labelFontStyle = flags;
}

void ZuzuvButton::setKeyboardCues (bool shown)
{
    if (shown == keyboardCues)
        return;
    keyboardCues = shown;
    if (hasKeyboardFocus (false))
        repaint();
}

void ZuzuvButton::paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    const auto face = findColour (getToggleState() ? juce::TextButton::buttonOnColourId
                                                   : juce::TextButton::buttonColourId);
    getLookAndFeel().drawButtonBackground (g, *this, face, mouseOver, buttonDown);

    g.setFont (juce::Font (labelFontName, std::min (kLabelHeightRatio * (float) getHeight(), kMaxLabelHeight),
                           labelFontStyle));
    g.setColour (kLabelColour);

    // Pressing moves the label one pixel right and down.
    const int d = buttonDown ? kLabelMargin + 1 : kLabelMargin;
    g.drawFittedText (getButtonText(), d, d, getWidth() - kLabelShrink, getHeight() - kLabelShrink,
                      juce::Justification (labelJustification), 1, kMinLabelScale);

    if (keyboardCues && hasKeyboardFocus (false))
        buttonLookAndFeel->drawKeyboardFocusMark (g, *this);
}
