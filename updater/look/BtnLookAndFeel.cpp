#include "look/BtnLookAndFeel.h"

#include "look/BevelDrawing.h"

namespace
{
constexpr float kConnectedInset = 0.1f;
constexpr float kFreeInset = 1.25f;
constexpr float kBevelThickness = 2.5f;
constexpr float kHalfSmallerSide = -1.0f;
} // namespace

BtnLookAndFeel::~BtnLookAndFeel() = default;

// The mouse-over state does not change the face.
void BtnLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                           const juce::Colour& backgroundColour, bool, bool buttonDown)
{
    const float left = button.isConnectedOnLeft() ? kConnectedInset : kFreeInset;
    const float right = button.isConnectedOnRight() ? kConnectedInset : kFreeInset;
    const float top = button.isConnectedOnTop() ? kConnectedInset : kFreeInset;
    const float bottom = button.isConnectedOnBottom() ? kConnectedInset : kFreeInset;

    drawBevelledShape (g, left, top, (float) button.getWidth() - left - right,
                       (float) button.getHeight() - top - bottom, backgroundColour, kBevelThickness,
                       kHalfSmallerSide, button.isConnectedOnLeft(), button.isConnectedOnRight(),
                       button.isConnectedOnTop(), button.isConnectedOnBottom(), buttonDown);
}
