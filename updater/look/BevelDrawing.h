// The bevelled face of the program's buttons: a filled outline whose upper
// left and lower right edges are stroked in contrasting colours.
#pragma once

#include <juce_graphics/juce_graphics.h>

// Fills the outline of (x, y, w, h) with `colour` and strokes its upper-left
// edge white and its lower-right edge black, or the other way round while
// `isButtonDown`. A negative cornerSize means half the smaller side; a flat
// side gets square corners. Nothing is drawn when thickness is not below
// both w and h.
void drawBevelledShape (juce::Graphics& g, float x, float y, float w, float h, juce::Colour colour, float thickness,
                        float cornerSize, bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom,
                        bool isButtonDown);

// The closed outline of (x, y, w, h), each flagged corner curved with radius cs.
void addRoundedOutline (juce::Path& path, float x, float y, float w, float h, float cs, bool curveTopLeft,
                        bool curveTopRight, bool curveBottomLeft, bool curveBottomRight);

// The open edge from the bottom-left corner up and along the top.
void addUpperLeftEdge (juce::Path& path, float x, float y, float w, float h, float cs, bool curveTopLeft,
                       bool curveTopRight, bool curveBottomLeft);

// The open edge from the top-right corner down and along the bottom.
void addLowerRightEdge (juce::Path& path, float x, float y, float w, float h, float cs, bool curveTopRight,
                        bool curveBottomLeft, bool curveBottomRight);
