#include "look/BtnLookAndFeel.h"

#include "look/BevelDrawing.h"

namespace
{
constexpr float kConnectedInset = 0.1f;
constexpr float kFreeInset = 1.25f;
constexpr float kBevelThickness = 2.5f;
constexpr float kHalfSmallerSide = -1.0f;
// The focus mark lies just inside the bevel.
constexpr int kFocusMarkInset = 3;
const juce::Colour kFocusMarkColour (0xFF101010);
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

void BtnLookAndFeel::drawKeyboardFocusMark (juce::Graphics& g, const juce::Button& button)
{
    const int left = kFocusMarkInset;
    const int top = kFocusMarkInset;
    const int right = button.getWidth() - 1 - kFocusMarkInset;
    const int bottom = button.getHeight() - 1 - kFocusMarkInset;
    if (right <= left || bottom <= top)
        return;

    // Every other pixel of the rectangle's outline, on a checkerboard, so
    // that the four sides keep one rhythm round the corners.
    g.setColour (kFocusMarkColour);
    const auto dot = [&g] (int x, int y) {
        if ((x + y) % 2 == 0)
            g.fillRect (x, y, 1, 1);
    };
    for (int x = left; x <= right; ++x)
    {
        dot (x, top);
        dot (x, bottom);
    }
    for (int y = top + 1; y < bottom; ++y)
    {
        dot (left, y);
        dot (right, y);
    }
}
