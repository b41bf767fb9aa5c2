/*
 * Paints a ZuzuvButton into images and checks the result pixel by pixel, then counts the repaints
 * that its setters cause. ScreenButton sets the button up and paints it in a chosen state. For the
 * label tests, expectedButton draws a reference from BtnLookAndFeel's background plus a label
 * whose font and box are spelled out, and the two images are compared. The bevel, face and colour
 * tests read chosen pixels instead, so their coordinates depend on the button's size.
 */
#include "LookTestSupport.h"

#include "look/BtnLookAndFeel.h"
#include "look/ZuzuvButton.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour kFace (234, 234, 234);
// Red, green and blue are all 0x10, which is the 16 that the label colour test looks for.
const juce::Colour kLabel (0xFF101010);

// A button as the screens set it up: light face, bold label.
struct ScreenButton
{
    explicit ScreenButton (int height, const juce::String& label = "Cancel")
    {
        // The width of 100 is built into the tests: label boxes span x 4 to 96, and the right
        // bevel is read at x 99.
        button.setSize (100, height);
        button.setLabelFontStyle (juce::Font::bold);
        // Both toggle colours are the same, so the face is kFace whether or not the button is
        // toggled on.
        button.setColour (juce::TextButton::buttonColourId, kFace);
        button.setColour (juce::TextButton::buttonOnColourId, kFace);
        button.setLabel (label);
    }

    juce::Image paintIn (juce::Button::ButtonState state)
    {
        button.setState (state);
        return looktest::paint (button);
    }

    ZuzuvButton button { "OK" };
};

// The face as the button's look-and-feel draws it, then a label with the
// given font height in the given box.
juce::Image expectedButton (ZuzuvButton& button, bool down, const juce::String& fontName, int style,
                            float fontHeight, juce::Rectangle<int> box)
{
    return looktest::draw (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g) {
        BtnLookAndFeel face;
        // Hover is passed as false here, and kFace stands for the button's own colour, so a
        // reference matches only a button still wearing the colours ScreenButton gave it.
        face.drawButtonBackground (g, button, kFace, false, down);
        g.setFont (juce::Font (fontName, fontHeight, style));
        g.setColour (kLabel);
        // One line at most, which JUCE may squeeze to 0.7 of its normal width before it shortens
        // the text.
        g.drawFittedText (button.getButtonText(), box, juce::Justification::centred, 1, 0.7f);
    });
}

struct LabelCase
{
    int buttonHeight;
    bool down;
    const char* fontName;
    float fontHeight;
    juce::Rectangle<int> box;
};

class ButtonLabel : public ::testing::TestWithParam<LabelCase>
{
};

TEST_P (ButtonLabel, IsDrawnAtItsHeightInItsBoxAndMovesWhilePressed)
{
    const auto& c = GetParam();
    ScreenButton screen (c.buttonHeight);
    screen.button.setLabelFontName (c.fontName);
    const auto actual = screen.paintIn (c.down ? juce::Button::buttonDown : juce::Button::buttonNormal);

    // Size and text are taken from the button under test, so this comparison proves the font,
    // colour and box of the label but not its wording.
    const auto expected = expectedButton (screen.button, c.down, c.fontName, juce::Font::bold, c.fontHeight, c.box);
    EXPECT_TRUE (looktest::sameImages (actual, expected));

    // The comparison tells a pixel apart: one pixel off, or one unit of height off, shows.
    for (const auto& wrong : { c.box.translated (1, 1), c.box.translated (-1, -1) })
        EXPECT_FALSE (looktest::sameImages (actual, expectedButton (screen.button, c.down, c.fontName,
                                                                    juce::Font::bold, c.fontHeight, wrong)));
    for (const float wrongHeight : { c.fontHeight - 1.0f, c.fontHeight + 1.0f })
        EXPECT_FALSE (looktest::sameImages (actual, expectedButton (screen.button, c.down, c.fontName,
                                                                    juce::Font::bold, wrongHeight, c.box)));
    // Keeping only letters turns the font name into a plain suffix, for example
    // "button-label-20-down-SansSerif".
    looktest::keepForInspection (actual, "button-label-" + juce::String (c.buttonHeight) + (c.down ? "-down-" : "-")
                                             + juce::String (c.fontName).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
}

// At rest the box is the button less 4 pixels on each side: 100 x 20 gives 92 x 12, and 100 x 15
// gives 92 x 7. Pressed rows move the box by (1, 1) and keep its size. The font height goes with
// the button height, 13 for 20 and 12 for 15, and does not change with the font name.
INSTANTIATE_TEST_SUITE_P (
    Sizes, ButtonLabel,
    ::testing::Values (LabelCase { 20, false, "<Sans-Serif>", 13.0f, { 4, 4, 92, 12 } },
                       LabelCase { 20, true, "<Sans-Serif>", 13.0f, { 5, 5, 92, 12 } },
                       LabelCase { 15, false, "<Sans-Serif>", 12.0f, { 4, 4, 92, 7 } },
                       LabelCase { 15, true, "<Sans-Serif>", 12.0f, { 5, 5, 92, 7 } },
                       LabelCase { 20, false, "Arial", 13.0f, { 4, 4, 92, 12 } },
                       LabelCase { 20, false, "Microsoft YaHei", 13.0f, { 4, 4, 92, 12 } }));

TEST (ButtonLabelColour, IsRgb16WhateverTheState)
{
    ScreenButton screen (20);
    for (auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
    {
        for (bool enabled : { true, false })
        {
            screen.button.setEnabled (enabled);
            // JUCE works out a button's state again when its enablement changes, so the state has
            // to be set after setEnabled, as paintIn does here.
            const auto image = screen.paintIn (state);

            // Inside the bevel, the darkest pixels are fully covered label pixels.
            juce::uint8 darkest = 255;
            // The scan covers the resting label box, x 4 to 95 and y 4 to 15. Going out to the
            // edges would pick up the black half of the bevel and give 0 whatever the label's
            // colour.
            for (int y = 4; y < 16; ++y)
                for (int x = 4; x < 96; ++x)
                    darkest = std::min (darkest, image.getPixelAt (x, y).getRed());
            // A label faded for the disabled state would fail: at half opacity over the face, red
            // would be (16 + 234) / 2 = 125.
            EXPECT_EQ (darkest, 16) << "state " << (int) state << " enabled " << enabled;
        }
    }
}

TEST (ButtonBevel, PressingSwapsTheWhiteAndBlackHalvesAndHoveringChangesNothing)
{
    ScreenButton screen (20);
    const auto normal = screen.paintIn (juce::Button::buttonNormal);
    const auto over = screen.paintIn (juce::Button::buttonOver);
    const auto down = screen.paintIn (juce::Button::buttonDown);

    EXPECT_TRUE (looktest::sameImages (normal, over));

    struct Edge
    {
        int x, y;
        juce::uint32 atRest, pressed;
    };
    // Each point lies at the middle of its side, away from the corners where the white and black
    // halves meet.
    const Edge edges[] = {
        { 50, 0, 0xFFFFFFFF, 0xFF000000 },  // top
        { 0, 10, 0xFFFFFFFF, 0xFF000000 },  // left
        { 50, 19, 0xFF000000, 0xFFFFFFFF }, // bottom
        { 99, 10, 0xFF000000, 0xFFFFFFFF }, // right
    };
    // Fully covered by the 2.5 wide stroke; the rasteriser may leave a trace of the face below.
    const auto near = [] (juce::Colour actual, juce::uint32 expected) {
        const juce::Colour e (expected);
        // The channels are promoted to int before subtracting, so a negative difference does not
        // wrap. For white, 252 still passes and 251 does not, while alpha must be exactly 255.
        return std::abs (actual.getRed() - e.getRed()) <= 3 && std::abs (actual.getGreen() - e.getGreen()) <= 3
               && std::abs (actual.getBlue() - e.getBlue()) <= 3 && actual.getAlpha() == 255;
    };
    for (const auto& e : edges)
    {
        EXPECT_TRUE (near (normal.getPixelAt (e.x, e.y), e.atRest)) << e.x << "," << e.y << " "
                                                                    << normal.getPixelAt (e.x, e.y).toString();
        EXPECT_TRUE (near (down.getPixelAt (e.x, e.y), e.pressed)) << e.x << "," << e.y << " "
                                                                   << down.getPixelAt (e.x, e.y).toString();
    }

    // The face itself stays the same colour.
    EXPECT_EQ (normal.getPixelAt (8, 10), kFace);
    // The point (8, 10) lies inside the bevel and to the left of the centred label, so it shows
    // the bare face.
    EXPECT_EQ (down.getPixelAt (8, 10), kFace);
}

TEST (ButtonFace, FollowsTheToggleStateAndStartsBlack)
{
    ZuzuvButton fresh ("OK");
    fresh.setSize (100, 20);
    // ScreenButton is not used here because it sets the colours, and this checks the face of a
    // button that was given none.
    EXPECT_EQ (looktest::paint (fresh).getPixelAt (8, 10), juce::Colours::black);

    ScreenButton screen (20);
    screen.button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    screen.button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::blue);
    EXPECT_EQ (screen.paintIn (juce::Button::buttonNormal).getPixelAt (8, 10), juce::Colours::red);
    screen.button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (screen.paintIn (juce::Button::buttonNormal).getPixelAt (8, 10), juce::Colours::blue);
}

TEST (ButtonFace, IsASquareRectangleWhenConnectedAndRoundEndedWhenFree)
{
    ScreenButton screen (20);
    // This image has to be taken before setConnectedEdges, since it shows the edges the button
    // starts out with.
    const auto connected = screen.paintIn (juce::Button::buttonNormal);
    screen.button.setConnectedEdges (0);
    const auto free = screen.paintIn (juce::Button::buttonNormal);

    EXPECT_EQ (connected.getPixelAt (0, 0).getAlpha(), 255);
    EXPECT_EQ (connected.getPixelAt (99, 19).getAlpha(), 255);
    // Alpha 0 means nothing was painted at this corner. The same row is opaque at its middle, x
    // 50, so the top edge is still there and just the ends are rounded.
    EXPECT_EQ (free.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (free.getPixelAt (98, 18).getAlpha(), 0);
    EXPECT_EQ (free.getPixelAt (50, 1).getAlpha(), 255);
    EXPECT_EQ (free.getPixelAt (8, 10), kFace);
}

// Records the repaints of the component it is attached to.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (int& counter) : repaints (counter) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++repaints;
        // Returning true lets JUCE carry on with the repaint after the cached image has been told
        // of it.
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++repaints;
        return true;
    }
    void releaseResources() override {}

private:
    int& repaints;
};

TEST (ButtonSetLabel, SetsADifferentTextAndOnlyRepaintsForTheSameOne)
{
    ZuzuvButton button ("OK");
    button.setSize (100, 20);
    // JUCE passes repaints on to the cached image just for a visible component, so without this
    // the count would stay at 0.
    button.setVisible (true);
    int repaints = 0;
    // The button takes ownership of the recorder and deletes it.
    button.setCachedComponentImage (new RepaintRecorder (repaints));
    // Attaching the recorder can cause a repaint of its own, so counting starts after it.
    repaints = 0;

    struct Step
    {
        const char* label;
        const char* textAfter;
    };
    // The steps cover an unchanged text, a new one, a repeat, and a change of case alone, which
    // counts as a different text. Each one must add exactly one repaint, not two when the text
    // changes.
    const Step steps[] = { { "OK", "OK" }, { "Start", "Start" }, { "Start", "Start" }, { "start", "start" } };
    int expectedRepaints = 0;
    for (const auto& step : steps)
    {
        button.setLabel (step.label);
        ++expectedRepaints;
        EXPECT_EQ (button.getButtonText(), step.textAfter);
        EXPECT_EQ (repaints, expectedRepaints) << "after setLabel (" << step.label << ")";
    }
}

TEST (ButtonLabelFont, SettingNameOrStyleDoesNotRepaint)
{
    ZuzuvButton button ("OK");
    button.setSize (100, 20);
    button.setVisible (true);
    int repaints = 0;
    button.setCachedComponentImage (new RepaintRecorder (repaints));
    repaints = 0;

    button.setLabelFontName ("Arial");
    button.setLabelFontStyle (juce::Font::bold);
    // A caller that changes the font of a button already on screen therefore needs something else
    // to redraw it, such as setLabel.
    EXPECT_EQ (repaints, 0);
}

TEST (ButtonFace, TooSmallForItsBevelLeavesOnlyTheLabel)
{
    ScreenButton screen (2, "I");
    const auto image = screen.paintIn (juce::Button::buttonNormal);
    // Nothing white or face-coloured: no face, no bevel.
    const auto faceOrBevel = looktest::inkBounds (image, [] (juce::Colour c) {
        // The threshold of 100 parts white (255) and the face (234) from the label (16).
        return c.getAlpha() > 0 && c.getRed() > 100;
    });
    EXPECT_TRUE (faceOrBevel.isEmpty());
}
} // namespace
