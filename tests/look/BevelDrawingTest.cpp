#include "LookTestSupport.h"

#include "look/BevelDrawing.h"

#include <gtest/gtest.h>

namespace
{
constexpr float kPi = 3.14159265f;

float distanceFromPath (const juce::Path& path, juce::Point<float> p)
{
    juce::Point<float> nearest;
    path.getNearestPoint (p, nearest);
    return nearest.getDistanceFrom (p);
}

juce::Point<float> startOf (const juce::Path& path)
{
    return path.getPointAlongPath (0.0f);
}

juce::Point<float> endOf (const juce::Path& path)
{
    return path.getPointAlongPath (path.getLength());
}

// The point at `angle` (clockwise from 12 o'clock) on the corner circle of radius cs centred at c.
juce::Point<float> onCorner (juce::Point<float> centre, float cs, float angle)
{
    return { centre.x + cs * std::sin (angle), centre.y - cs * std::cos (angle) };
}

void expectNear (juce::Point<float> actual, juce::Point<float> expected)
{
    EXPECT_NEAR (actual.x, expected.x, 0.01f);
    EXPECT_NEAR (actual.y, expected.y, 0.01f);
}

constexpr float x = 10.0f, y = 20.0f, w = 60.0f, h = 30.0f, cs = 8.0f;

struct EdgeCase
{
    bool topLeft, topRight, bottomLeft;
    juce::Point<float> start, end;
};

class UpperLeftEdge : public ::testing::TestWithParam<EdgeCase>
{
};

TEST_P (UpperLeftEdge, RunsFromBottomLeftOverTheTopLeftToTheTopRight)
{
    const auto& c = GetParam();
    juce::Path path;
    addUpperLeftEdge (path, x, y, w, h, cs, c.topLeft, c.topRight, c.bottomLeft);
    expectNear (startOf (path), c.start);
    expectNear (endOf (path), c.end);
    EXPECT_FALSE (path.isEmpty());

    // Curved corners follow the corner circle, square ones keep the corner point.
    if (c.topLeft)
    {
        EXPECT_LT (distanceFromPath (path, onCorner ({ x + cs, y + cs }, cs, 1.75f * kPi)), 0.05f);
        EXPECT_GT (distanceFromPath (path, { x, y }), 2.0f);
    }
    else
    {
        EXPECT_LT (distanceFromPath (path, { x, y }), 0.01f);
    }
    if (c.bottomLeft)
    {
        EXPECT_LT (distanceFromPath (path, onCorner ({ x + cs, y + h - cs }, cs, 1.25f * kPi)), 0.05f);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Corners, UpperLeftEdge,
    ::testing::Values (EdgeCase { true, true, true, { x + cs, y + h }, { x + w - cs, y } },
                       EdgeCase { false, false, false, { x, y + h }, { x + w, y } },
                       EdgeCase { true, false, false, { x, y + h }, { x + w, y } },
                       EdgeCase { false, true, true, { x + cs, y + h }, { x + w - cs, y } }));

struct LowerEdgeCase
{
    bool topRight, bottomLeft, bottomRight;
    juce::Point<float> start, end;
};

class LowerRightEdge : public ::testing::TestWithParam<LowerEdgeCase>
{
};

TEST_P (LowerRightEdge, RunsFromTopRightOverTheBottomRightToTheBottomLeft)
{
    const auto& c = GetParam();
    juce::Path path;
    addLowerRightEdge (path, x, y, w, h, cs, c.topRight, c.bottomLeft, c.bottomRight);
    expectNear (startOf (path), c.start);
    expectNear (endOf (path), c.end);

    if (c.bottomRight)
    {
        EXPECT_LT (distanceFromPath (path, onCorner ({ x + w - cs, y + h - cs }, cs, 0.75f * kPi)), 0.05f);
    }
    else
    {
        EXPECT_LT (distanceFromPath (path, { x + w, y + h }), 0.01f);
    }
    if (c.topRight)
    {
        EXPECT_LT (distanceFromPath (path, onCorner ({ x + w - cs, y + cs }, cs, 0.25f * kPi)), 0.05f);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Corners, LowerRightEdge,
    ::testing::Values (LowerEdgeCase { true, true, true, { x + w - cs, y }, { x + cs, y + h } },
                       LowerEdgeCase { false, false, false, { x + w, y }, { x, y + h } },
                       LowerEdgeCase { false, true, true, { x + w, y }, { x + cs, y + h } },
                       LowerEdgeCase { true, false, false, { x + w - cs, y }, { x, y + h } }));

TEST (RoundedOutline, IsClosedAndCurvesOnlyTheFlaggedCorners)
{
    juce::Path path;
    addRoundedOutline (path, x, y, w, h, cs, true, false, false, true);

    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (x, y, w, h));
    expectNear (startOf (path), { x, y + cs });
    expectNear (endOf (path), { x, y + cs }); // closed: back at the start

    EXPECT_FALSE (path.contains (x + 1.0f, y + 1.0f));         // top left cut off
    EXPECT_TRUE (path.contains (x + w - 0.5f, y + 0.5f));      // top right square
    EXPECT_TRUE (path.contains (x + 0.5f, y + h - 0.5f));      // bottom left square
    EXPECT_FALSE (path.contains (x + w - 1.0f, y + h - 1.0f)); // bottom right cut off
    EXPECT_LT (distanceFromPath (path, onCorner ({ x + cs, y + cs }, cs, 1.75f * kPi)), 0.05f);
    EXPECT_LT (distanceFromPath (path, onCorner ({ x + w - cs, y + h - cs }, cs, 0.75f * kPi)), 0.05f);
}

TEST (RoundedOutline, CurvesTheOtherDiagonalAlongItsCornerCircles)
{
    juce::Path path;
    addRoundedOutline (path, x, y, w, h, cs, false, true, true, false);

    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (x, y, w, h));
    expectNear (startOf (path), { x, y });
    EXPECT_TRUE (path.contains (x + 0.5f, y + 0.5f));          // top left square
    EXPECT_FALSE (path.contains (x + w - 1.0f, y + 1.0f));     // top right cut off
    EXPECT_FALSE (path.contains (x + 1.0f, y + h - 1.0f));     // bottom left cut off
    EXPECT_TRUE (path.contains (x + w - 0.5f, y + h - 0.5f));  // bottom right square
    EXPECT_LT (distanceFromPath (path, onCorner ({ x + w - cs, y + cs }, cs, 0.25f * kPi)), 0.05f);
    EXPECT_LT (distanceFromPath (path, onCorner ({ x + cs, y + h - cs }, cs, 1.25f * kPi)), 0.05f);
    // Each arc turns a quarter only: the middle of each side is on the outline.
    EXPECT_LT (distanceFromPath (path, { x + w, y + h * 0.5f }), 0.05f);
    EXPECT_LT (distanceFromPath (path, { x + w * 0.5f, y + h }), 0.05f);
}

struct TooThin
{
    float w, h;
    bool drawn;
};

class BevelSize : public ::testing::TestWithParam<TooThin>
{
};

TEST_P (BevelSize, IsDrawnOnlyWhenWiderAndTallerThanItsThickness)
{
    const auto& c = GetParam();
    const auto image = looktest::draw (20, 20, [&] (juce::Graphics& g) {
        drawBevelledShape (g, 1.0f, 1.0f, c.w, c.h, juce::Colours::red, 2.5f, -1.0f, true, true, true, true, false);
    });
    EXPECT_EQ (! looktest::inkBounds (image, [] (juce::Colour p) { return p.getAlpha() > 0; }).isEmpty(), c.drawn);
}

INSTANTIATE_TEST_SUITE_P (Sizes, BevelSize,
                          ::testing::Values (TooThin { 10.0f, 2.5f, false }, TooThin { 2.5f, 10.0f, false },
                                             TooThin { 2.0f, 2.0f, false }, TooThin { 10.0f, 2.6f, true },
                                             TooThin { 2.6f, 10.0f, true }));

TEST (BevelledShape, FlatSidesGetSquareCornersAndTheCornerSizeDefaultsToHalfTheSmallerSide)
{
    // Flat on the left only: the left corners are square, the right ones fully round.
    const auto image = looktest::draw (100, 40, [] (juce::Graphics& g) {
        drawBevelledShape (g, 0.0f, 0.0f, 100.0f, 40.0f, juce::Colours::red, 2.5f, -1.0f, true, false, false,
                           false, false);
    });
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (0, 39).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (99, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (99, 39).getAlpha(), 0);
    // A radius of 20 leaves the right end round: its rightmost point is at mid-height.
    EXPECT_EQ (image.getPixelAt (99, 20).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (96, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 20), juce::Colours::red);
}

TEST (BevelledShape, StrokesTheUpperLeftWhiteAndTheLowerRightBlackAndSwapsWhenDown)
{
    for (bool down : { false, true })
    {
        const auto image = looktest::draw (40, 40, [down] (juce::Graphics& g) {
            drawBevelledShape (g, 5.0f, 5.0f, 30.0f, 30.0f, juce::Colours::red, 2.5f, 0.0f, false, false, false,
                               false, down);
        });
        const auto upperLeft = down ? juce::Colours::black : juce::Colours::white;
        const auto lowerRight = down ? juce::Colours::white : juce::Colours::black;
        // A 2.5 wide stroke centred on the edge: the pixel row on each side of it is fully covered.
        EXPECT_EQ (image.getPixelAt (20, 4), upperLeft) << "down " << down;
        EXPECT_EQ (image.getPixelAt (4, 20), upperLeft) << "down " << down;
        EXPECT_EQ (image.getPixelAt (20, 35), lowerRight) << "down " << down;
        EXPECT_EQ (image.getPixelAt (35, 20), lowerRight) << "down " << down;
        EXPECT_EQ (image.getPixelAt (20, 20), juce::Colours::red);
        // Butt ends, mitered joints: nothing beyond the corner in either direction.
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
    }
}
} // namespace
