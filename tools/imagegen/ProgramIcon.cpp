// The program's icon. Laid out on a 256-unit square and scaled to each
// size; below 32 pixels the wheels lose their grooves and hubs, which would
// only blur into grey there.
#include "ProgramIcon.h"

namespace
{
constexpr float kUnits = 256.0f;

// The controller's body: a dark slab across the lower part of the square.
const juce::Rectangle<float> kBody { 12.0f, 104.0f, 232.0f, 140.0f };
constexpr float kBodyCorner = 26.0f;
const juce::Colour kBodyTop (0xff4a5059);
const juce::Colour kBodyBottom (0xff1d2126);
const juce::Colour kBodyEdge (0xff0c0e11);

// The two jog wheels, left and right of the arrow's tip.
constexpr float kWheelRadius = 46.0f;
const juce::Point<float> kLeftWheel { 70.0f, 178.0f };
const juce::Point<float> kRightWheel { 186.0f, 178.0f };
const juce::Colour kWheelLight (0xffe4e8ec);
const juce::Colour kWheelDark (0xff8d96a0);
const juce::Colour kWheelGroove (0xff5b636c);

// The arrow: the new firmware going into the controller.
constexpr float kArrowCentre = 128.0f;
constexpr float kShaftHalfWidth = 21.0f;
constexpr float kShaftTop = 6.0f;
constexpr float kHeadTop = 74.0f;
constexpr float kHeadHalfWidth = 52.0f;
constexpr float kArrowTip = 150.0f;
const juce::Colour kArrowLight (0xff4fd36b);
const juce::Colour kArrowDark (0xff1e9a3c);
const juce::Colour kArrowEdge (0xff0d4a1c);

juce::Path arrowPath()
{
    juce::Path arrow;
    arrow.startNewSubPath (kArrowCentre - kShaftHalfWidth, kShaftTop);
    arrow.lineTo (kArrowCentre + kShaftHalfWidth, kShaftTop);
    arrow.lineTo (kArrowCentre + kShaftHalfWidth, kHeadTop);
    arrow.lineTo (kArrowCentre + kHeadHalfWidth, kHeadTop);
    arrow.lineTo (kArrowCentre, kArrowTip);
    arrow.lineTo (kArrowCentre - kHeadHalfWidth, kHeadTop);
    arrow.lineTo (kArrowCentre - kShaftHalfWidth, kHeadTop);
    arrow.closeSubPath();
    return arrow.createPathWithRoundedCorners (4.0f);
}

// An outline of `units` at any size, but never thinner than one pixel.
float edgeWidth (float scale, float units)
{
    return juce::jmax (1.0f / scale, units);
}

void drawBody (juce::Graphics& g, float scale)
{
    juce::Path body;
    body.addRoundedRectangle (kBody, kBodyCorner);
    g.setGradientFill (juce::ColourGradient (kBodyTop, 0.0f, kBody.getY(), kBodyBottom, 0.0f, kBody.getBottom(), false));
    g.fillPath (body);
    g.setColour (kBodyEdge);
    const float edge = edgeWidth (scale, 4.0f);
    g.strokePath (body, juce::PathStrokeType (edge), {});
}

void drawWheel (juce::Graphics& g, juce::Point<float> centre, float scale, bool detailed)
{
    const auto disc = juce::Rectangle<float> (kWheelRadius * 2.0f, kWheelRadius * 2.0f).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (kWheelLight, disc.getX(), disc.getY(), kWheelDark, disc.getRight(),
                                             disc.getBottom(), false));
    g.fillEllipse (disc);
    g.setColour (kBodyEdge);
    g.drawEllipse (disc, edgeWidth (scale, 4.0f));
    if (! detailed)
        return;

    // The groove between the platter's rim and its centre, and the hub.
    g.setColour (kWheelGroove);
    g.drawEllipse (disc.reduced (kWheelRadius * 0.34f), 3.0f);
    const auto hub = disc.reduced (kWheelRadius * 0.8f);
    g.fillEllipse (hub);
}

void drawArrow (juce::Graphics& g, float scale)
{
    const auto arrow = arrowPath();
    g.setGradientFill (juce::ColourGradient (kArrowLight, 0.0f, kShaftTop, kArrowDark, 0.0f, kArrowTip, false));
    g.fillPath (arrow);
    g.setColour (kArrowEdge);
    g.strokePath (arrow, juce::PathStrokeType (edgeWidth (scale, 5.0f), juce::PathStrokeType::curved), {});
}
} // namespace

juce::Image drawProgramIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const float scale = static_cast<float> (size) / kUnits;
    g.addTransform (juce::AffineTransform::scale (scale));

    const bool detailed = size >= 32;
    drawBody (g, scale);
    drawWheel (g, kLeftWheel, scale, detailed);
    drawWheel (g, kRightWheel, scale, detailed);
    drawArrow (g, scale);
    return image;
}
