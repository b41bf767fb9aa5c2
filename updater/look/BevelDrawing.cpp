#include "look/BevelDrawing.h"

#include <algorithm>

namespace
{
// Arc angles, clockwise from 12 o'clock, as single-precision values.
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kHalfTurn = 3.1415927f;
constexpr float kThreeQuarterTurn = 4.712389f;
constexpr float kFullTurn = 6.2831855f;

// An arc inside the box (left, top, cs2, cs2) that continues the current sub-path.
void addCornerArc (juce::Path& path, float left, float top, float cs2, float from, float to)
{
    path.addArc (left, top, cs2, cs2, from, to, false);
}
} // namespace

void addRoundedOutline (juce::Path& path, float x, float y, float w, float h, float cs, bool curveTopLeft,
                        bool curveTopRight, bool curveBottomLeft, bool curveBottomRight)
{
    const float cs2 = 2.0f * cs;

    if (curveTopLeft)
    {
        path.startNewSubPath (x, y + cs);
        addCornerArc (path, x, y, cs2, kThreeQuarterTurn, kFullTurn);
    }
    else
    {
        path.startNewSubPath (x, y);
    }

    if (curveTopRight)
    {
        path.lineTo (x + w - cs, y);
        addCornerArc (path, x + w - cs2, y, cs2, 0.0f, kQuarterTurn);
    }
    else
    {
        path.lineTo (x + w, y);
    }

    if (curveBottomRight)
    {
        path.lineTo (x + w, y + h - cs);
        addCornerArc (path, x + w - cs2, y + h - cs2, cs2, kQuarterTurn, kHalfTurn);
    }
    else
    {
        path.lineTo (x + w, y + h);
    }

    if (curveBottomLeft)
    {
        path.lineTo (x + cs, y + h);
        addCornerArc (path, x, y + h - cs2, cs2, kHalfTurn, kThreeQuarterTurn);
    }
    else
    {
        path.lineTo (x, y + h);
    }

    path.closeSubPath();
}

void addUpperLeftEdge (juce::Path& path, float x, float y, float w, float h, float cs, bool curveTopLeft,
                       bool curveTopRight, bool curveBottomLeft)
{
    const float cs2 = 2.0f * cs;

    if (curveBottomLeft)
    {
        path.startNewSubPath (x + cs, y + h);
        addCornerArc (path, x, y + h - cs2, cs2, kHalfTurn, kThreeQuarterTurn);
    }
    else
    {
        path.startNewSubPath (x, y + h);
    }

    if (curveTopLeft)
    {
        path.lineTo (x, y + cs);
        addCornerArc (path, x, y, cs2, kThreeQuarterTurn, kFullTurn);
    }
    else
    {
        path.lineTo (x, y);
    }

    path.lineTo (curveTopRight ? x + w - cs : x + w, y);
}

void addLowerRightEdge (juce::Path& path, float x, float y, float w, float h, float cs, bool curveTopRight,
                        bool curveBottomLeft, bool curveBottomRight)
{
    const float cs2 = 2.0f * cs;

    if (curveTopRight)
    {
        path.startNewSubPath (x + w - cs, y);
        addCornerArc (path, x + w - cs2, y, cs2, 0.0f, kQuarterTurn);
    }
    else
    {
        path.startNewSubPath (x + w, y);
    }

    if (curveBottomRight)
    {
        path.lineTo (x + w, y + h - cs);
        addCornerArc (path, x + w - cs2, y + h - cs2, cs2, kQuarterTurn, kHalfTurn);
    }
    else
    {
        path.lineTo (x + w, y + h);
    }

    path.lineTo (curveBottomLeft ? x + cs : x, y + h);
}

void drawBevelledShape (juce::Graphics& g, float x, float y, float w, float h, juce::Colour colour, float thickness,
                        float cornerSize, bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom,
                        bool isButtonDown)
{
    if (thickness >= w || thickness >= h)
        return;

    const float cs = cornerSize >= 0.0f ? cornerSize : std::min (w * 0.5f, h * 0.5f);
    const bool curveTopLeft = ! (flatOnLeft || flatOnTop);
    const bool curveTopRight = ! (flatOnRight || flatOnTop);
    const bool curveBottomLeft = ! (flatOnLeft || flatOnBottom);
    const bool curveBottomRight = ! (flatOnRight || flatOnBottom);

    juce::Path face;
    addRoundedOutline (face, x, y, w, h, cs, curveTopLeft, curveTopRight, curveBottomLeft, curveBottomRight);
    g.setColour (colour);
    g.fillPath (face);

    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    juce::Path upperLeft;
    addUpperLeftEdge (upperLeft, x, y, w, h, cs, curveTopLeft, curveTopRight, curveBottomLeft);
    g.setColour (isButtonDown ? juce::Colours::black : juce::Colours::white);
    g.strokePath (upperLeft, stroke);

    juce::Path lowerRight;
    addLowerRightEdge (lowerRight, x, y, w, h, cs, curveTopRight, curveBottomLeft, curveBottomRight);
    g.setColour (isButtonDown ? juce::Colours::white : juce::Colours::black);
    g.strokePath (lowerRight, stroke);
}
