#include "look/BevelDrawing.h"

#include <algorithm>

namespace
{
// Arc angles, clockwise from 12 o'clock, as single-precision values.
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kHalfTurn = 3.1415927f;
constexpr float kThreeQuarterTurn = 4.712389f;
constexpr float kFullTurn = 6.2831855f;

// One corner of the box, walked clockwise: a curved corner is entered at
// `entry` and turned by an arc in the box (arcLeft, arcTop, 2 cs, 2 cs);
// a square one is the point `square`.
struct Corner
{
    juce::Point<float> square, entry;
    float arcLeft, arcTop, from, to;
};

Corner topLeft (float x, float y, float, float, float cs)
{
    return { { x, y }, { x, y + cs }, x, y, kThreeQuarterTurn, kFullTurn };
}

Corner topRight (float x, float y, float w, float, float cs)
{
    return { { x + w, y }, { x + w - cs, y }, x + w - 2.0f * cs, y, 0.0f, kQuarterTurn };
}

Corner bottomRight (float x, float y, float w, float h, float cs)
{
    return { { x + w, y + h }, { x + w, y + h - cs }, x + w - 2.0f * cs, y + h - 2.0f * cs, kQuarterTurn, kHalfTurn };
}

Corner bottomLeft (float x, float y, float, float h, float cs)
{
    return { { x, y + h }, { x + cs, y + h }, x, y + h - 2.0f * cs, kHalfTurn, kThreeQuarterTurn };
}

enum class Reach { startHere, lineTo };

// Goes round the corner: to its entry and along its arc when curved, to its
// square point otherwise; starting a new sub-path there or continuing one.
void addCorner (juce::Path& path, const Corner& corner, bool curved, float cs, Reach reach)
{
    const auto point = curved ? corner.entry : corner.square;
    if (reach == Reach::startHere)
        path.startNewSubPath (point);
    else
        path.lineTo (point);
    if (curved)
        path.addArc (corner.arcLeft, corner.arcTop, 2.0f * cs, 2.0f * cs, corner.from, corner.to, false);
}
} // namespace

void addRoundedOutline (juce::Path& path, float x, float y, float w, float h, float cs, bool curveTopLeft,
                        bool curveTopRight, bool curveBottomLeft, bool curveBottomRight)
{
    addCorner (path, topLeft (x, y, w, h, cs), curveTopLeft, cs, Reach::startHere);
    addCorner (path, topRight (x, y, w, h, cs), curveTopRight, cs, Reach::lineTo);
    addCorner (path, bottomRight (x, y, w, h, cs), curveBottomRight, cs, Reach::lineTo);
    addCorner (path, bottomLeft (x, y, w, h, cs), curveBottomLeft, cs, Reach::lineTo);
    path.closeSubPath();
}

void addUpperLeftEdge (juce::Path& path, float x, float y, float w, float h, float cs, bool curveTopLeft,
                       bool curveTopRight, bool curveBottomLeft)
{
    addCorner (path, bottomLeft (x, y, w, h, cs), curveBottomLeft, cs, Reach::startHere);
    addCorner (path, topLeft (x, y, w, h, cs), curveTopLeft, cs, Reach::lineTo);
    const auto end = topRight (x, y, w, h, cs);
    path.lineTo (curveTopRight ? end.entry : end.square);
}

void addLowerRightEdge (juce::Path& path, float x, float y, float w, float h, float cs, bool curveTopRight,
                        bool curveBottomLeft, bool curveBottomRight)
{
    addCorner (path, topRight (x, y, w, h, cs), curveTopRight, cs, Reach::startHere);
    addCorner (path, bottomRight (x, y, w, h, cs), curveBottomRight, cs, Reach::lineTo);
    const auto end = bottomLeft (x, y, w, h, cs);
    path.lineTo (curveBottomLeft ? end.entry : end.square);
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
