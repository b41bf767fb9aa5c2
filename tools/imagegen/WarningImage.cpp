// The warning picture shown beside problem reports: a yellow triangle with
// a black, blunt-cornered border, a black exclamation mark and a thin grey
// shadow, on a transparent background.
#include "WarningImage.h"

#include <cmath>

namespace
{
constexpr int kWidth = 56;
constexpr int kHeight = 55;

constexpr float kBorderWidth = 3.0f;   // black border, measured across
constexpr float kCornerRadius = 3.0f;  // bluntness of the outer corners

const juce::Colour kFaceColour (225, 208, 64);
const juce::Colour kInkColour (0, 0, 0);
const juce::Colour kShadowColour (0x80000000 | 0x606060);

struct Triangle
{
    juce::Point<float> apex, left, right;
};

// The outer edge of the border, before its corners are blunted.
const Triangle kOuter { { 27.5f, 0.6f }, { 0.6f, 51.3f }, { 54.4f, 51.3f } };

juce::Path trianglePath (const Triangle& t)
{
    juce::Path p;
    p.addTriangle (t.apex, t.left, t.right);
    return p;
}

// The triangle whose edges lie `distance` inside those of t.
Triangle shrunk (const Triangle& t, float distance)
{
    const float a = t.left.getDistanceFrom (t.right);
    const float b = t.apex.getDistanceFrom (t.right);
    const float c = t.apex.getDistanceFrom (t.left);
    const auto centre = (t.apex * a + t.left * b + t.right * c) / (a + b + c);
    const float s = (a + b + c) * 0.5f;
    const float area = std::sqrt (s * (s - a) * (s - b) * (s - c));
    const float inradius = area / s;
    const float k = (inradius - distance) / inradius;
    auto towards = [&] (juce::Point<float> p) { return centre + (p - centre) * k; };
    return { towards (t.apex), towards (t.left), towards (t.right) };
}

// The outline of the whole sign, with blunt corners.
juce::Path outerShape()
{
    return trianglePath (kOuter).createPathWithRoundedCorners (kCornerRadius);
}

juce::Path exclamationMark()
{
    const float cx = kOuter.apex.x;
    juce::Path mark;

    // The bar: rounded on top, narrowing towards the bottom.
    const float top = 17.0f, bottom = 36.5f;
    const float topHalf = 3.1f, bottomHalf = 1.7f;
    mark.startNewSubPath (cx - topHalf, top + topHalf);
    mark.addCentredArc (cx, top + topHalf, topHalf, topHalf, 0.0f, -juce::MathConstants<float>::halfPi,
                        juce::MathConstants<float>::halfPi);
    mark.lineTo (cx + bottomHalf, bottom - bottomHalf);
    mark.addCentredArc (cx, bottom - bottomHalf, bottomHalf, bottomHalf, 0.0f, juce::MathConstants<float>::halfPi,
                        juce::MathConstants<float>::pi + juce::MathConstants<float>::halfPi);
    mark.closeSubPath();

    // The dot below it.
    const float dotRadius = 2.7f;
    mark.addEllipse (cx - dotRadius, 42.3f - dotRadius, dotRadius * 2.0f, dotRadius * 2.0f);
    return mark;
}
} // namespace

juce::Image drawWarningImage()
{
    juce::Image image (juce::Image::ARGB, kWidth, kHeight, true);
    juce::Graphics g (image);
    const auto outer = outerShape();

    // A thin shadow hugging the lower right of the outline.
    g.setColour (kShadowColour.withMultipliedAlpha (0.55f));
    g.fillPath (outer, juce::AffineTransform::translation (1.4f, 1.6f));
    g.setColour (kShadowColour);
    g.fillPath (outer, juce::AffineTransform::translation (0.7f, 0.8f));

    g.setColour (kInkColour);
    g.fillPath (outer);

    g.setColour (kFaceColour);
    g.fillPath (trianglePath (shrunk (kOuter, kBorderWidth)).createPathWithRoundedCorners (kCornerRadius * 0.5f));

    g.setColour (kInkColour);
    g.fillPath (exclamationMark());
    return image;
}
