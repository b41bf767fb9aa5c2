#include "LookTestSupport.h"

#include "look/ProgressLookAndFeel.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
const juce::Colour kTrack (8, 8, 8);
constexpr int kWidth = 204;
constexpr int kHeight = 20;

struct Bar
{
    Bar()
    {
        bar.setColour (juce::ProgressBar::backgroundColourId, kTrack);
        bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::red); // never used
    }

    juce::Image draw (double progress, const juce::String& text = {})
    {
        return looktest::draw (kWidth, kHeight, [&] (juce::Graphics& g) {
            look.drawProgressBar (g, bar, kWidth, kHeight, progress, text);
        });
    }

    double value = 0.0;
    juce::ProgressBar bar { value };
    ProgressLookAndFeel look;
};

struct FillCase
{
    double progress;
    int filledWidth;
};

class ProgressFill : public ::testing::TestWithParam<FillCase>
{
};

TEST_P (ProgressFill, CoversTheTrackInProportionAndNeverBeyondIt)
{
    const auto& c = GetParam();
    Bar bar;
    const auto image = bar.draw (c.progress);

    const auto filled = looktest::inkBounds (image, [] (juce::Colour p) { return p != kTrack; });
    if (c.filledWidth == 0)
    {
        EXPECT_TRUE (filled.isEmpty()) << "only the track: " << filled.toString();
    }
    else
    {
        EXPECT_EQ (filled, juce::Rectangle<int> (2, 2, c.filledWidth, kHeight - 4));
        EXPECT_EQ (image.getPixelAt (1, 10), kTrack);
        EXPECT_EQ (image.getPixelAt (2 + c.filledWidth, 10), kTrack);
    }
    EXPECT_EQ (image.getPixelAt (0, 0), kTrack);
    EXPECT_EQ (image.getPixelAt (kWidth - 1, kHeight - 1), kTrack);
}

INSTANTIATE_TEST_SUITE_P (Values, ProgressFill,
                          ::testing::Values (FillCase { 0.0, 0 }, FillCase { 0.5, 100 }, FillCase { 0.25, 50 },
                                             FillCase { 1.0, 200 }, FillCase { 1.5, 200 }, FillCase { -0.5, 0 },
                                             FillCase { std::numeric_limits<double>::quiet_NaN(), 0 }));

TEST (ProgressGradient, RunsFromLightGreyOverDarkGreyToGrey)
{
    Bar bar;
    const auto image = bar.draw (1.0);
    // From y = 2 to y = 16 (height - 4), three stops; below the end it keeps the last colour.
    struct Stop
    {
        int y;
        int grey;
    };
    for (const auto& stop : { Stop { 2, 167 }, Stop { 9, 100 }, Stop { 17, 108 } })
    {
        const auto p = image.getPixelAt (100, stop.y);
        EXPECT_NEAR (p.getRed(), stop.grey, 4) << "y " << stop.y;
        EXPECT_EQ (p.getRed(), p.getGreen());
        EXPECT_EQ (p.getRed(), p.getBlue());
    }
    EXPECT_GT (image.getPixelAt (100, 4).getRed(), image.getPixelAt (100, 7).getRed());
}

TEST (ProgressText, IsWhiteAtFourFifthsOfTheHeightCentredOverTheBar)
{
    Bar bar;
    const auto image = bar.draw (0.0, "50%");

    const auto expected = looktest::draw (kWidth, kHeight, [] (juce::Graphics& g) {
        g.fillAll (kTrack);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (16.0f));
        g.drawText ("50%", 0, 0, kWidth, kHeight, juce::Justification::centred, false);
    });
    EXPECT_TRUE (looktest::sameImages (image, expected));

    const auto text = looktest::inkBounds (image, [] (juce::Colour p) { return p.getRed() > 200; });
    ASSERT_FALSE (text.isEmpty());
    EXPECT_NEAR (text.getCentreX(), kWidth / 2, 2);
    juce::Colour brightest;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (image.getPixelAt (x, y).getRed() > brightest.getRed())
                brightest = image.getPixelAt (x, y);
    EXPECT_EQ (brightest, juce::Colours::white);
    looktest::keepForInspection (image, "progress-text");
}
} // namespace
