// What paint draws: the background, the warning picture on the screens that
// report a problem, and the texts in black.
#include "ScreenTestSupport.h"

#include "main/ScreenColours.h"

using namespace screentest;

namespace
{
const juce::Rectangle<int> imageBox { 20, 15, 64, 64 };

juce::Image snapshot (MainComponent& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

int pixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != colour)
                ++count;
    return count;
}

bool hasWarningYellow (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getRed() > 190 && p.getGreen() > 170 && p.getBlue() < 110)
                return true;
        }
    return false;
}

TEST_F (ScreenTest, WarningPictureOnTheScreensThatReportAProblem)
{
    const struct
    {
        Screen screen;
        bool picture;
    } cases[] = {
        { Screen::badFile, true },
        { Screen::notRecognized, true },
        { Screen::failed, true },
        { Screen::finished, false },
    };
    const auto background = screen::backgroundColour;
    // Inside the picture's box but below the first line of text of any of these screens.
    const juce::Rectangle<int> belowFirstLine { 20, 40, 64, 39 };

    for (const auto& c : cases)
    {
        const auto image = snapshot (show (c.screen));
        const auto context = nameOf (c.screen);
        ASSERT_EQ (image.getWidth(), 406);
        EXPECT_EQ (image.getPixelAt (2, 2), background) << context;
        if (c.picture)
        {
            // The triangle fills a good part of its box, with its yellow face ...
            EXPECT_GT (pixelsUnlike (image, imageBox, background), imageBox.getWidth() * imageBox.getHeight() / 4)
                << context;
            EXPECT_TRUE (hasWarningYellow (image, imageBox)) << context;
            // ... and nothing of it lies outside the box.
            EXPECT_EQ (pixelsUnlike (image, { 0, 0, 104, 14 }, background), 0) << context;
            EXPECT_EQ (pixelsUnlike (image, { 0, 0, 19, 100 }, background), 0) << context;
            EXPECT_EQ (pixelsUnlike (image, { 0, 80, 104, 20 }, background), 0) << context;
        }
        else
        {
            EXPECT_EQ (pixelsUnlike (image, belowFirstLine, background), 0) << context;
        }
    }
}

TEST_F (ScreenTest, TextsArePaintedInBlack)
{
    const auto image = snapshot (show (Screen::badFile));
    // The message's line, right of the picture.
    int darkest = 255;
    for (int y = 20; y < 33; ++y)
        for (int x = 105; x < 386; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            darkest = std::min (darkest, std::max ({ (int) p.getRed(), (int) p.getGreen(), (int) p.getBlue() }));
        }
    EXPECT_LT (darkest, 16);
    // Nothing drawn below the line down to the button row, nor right of the box.
    EXPECT_EQ (pixelsUnlike (image, { 105, 36, 281, 70 }, screen::backgroundColour), 0);
    EXPECT_EQ (pixelsUnlike (image, { 387, 0, 19, 100 }, screen::backgroundColour), 0);
}
} // namespace
