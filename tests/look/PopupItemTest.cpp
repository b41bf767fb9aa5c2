#include "LookTestSupport.h"

#include "look/LangLookAndFeel.h"
#include "text/TxtLoader.h"

#include <gtest/gtest.h>

namespace
{
// Notes the process-wide fallback font name at the moment the item asks for
// its font, that is while the item is drawn.
class ObservingLookAndFeel : public LangLookAndFeel
{
public:
    juce::Font getPopupMenuFont() override
    {
        fallbackSeen.add (juce::Font::getFallbackFontName());
        return LangLookAndFeel::getPopupMenuFont();
    }

    juce::StringArray fallbackSeen;
};

// The shared texts, as the main component holds them.
class PopupItem : public ::testing::Test
{
protected:
    void SetUp() override { TxtLoader::getInstance(); }
    void TearDown() override
    {
        TxtLoader::deleteInstance();
        juce::Font::setFallbackFontName ({});
    }

    juce::Image drawItem (const juce::String& text, bool highlighted = false, bool separator = false,
                          bool active = true, const juce::Colour* colour = nullptr)
    {
        return looktest::draw (200, 24, [&] (juce::Graphics& g) {
            look.drawPopupMenuItem (g, { 0, 0, 200, 24 }, separator, active, highlighted, false, false, text, {},
                                    nullptr, colour);
        });
    }

    ObservingLookAndFeel look;
};

struct FallbackCase
{
    const char* itemText; // UTF-8
    const char* fallbackWhileDrawn;
};

class PopupItemFallback : public PopupItem, public ::testing::WithParamInterface<FallbackCase>
{
};

TEST_P (PopupItemFallback, UsesTheLanguagesTypefaceWhileDrawnAndRestoresTheScreensOne)
{
    const auto& c = GetParam();
    juce::Font::setFallbackFontName ("Screen Face");

    drawItem (juce::String::fromUTF8 (c.itemText));

    ASSERT_FALSE (look.fallbackSeen.isEmpty());
    for (const auto& seen : look.fallbackSeen)
        EXPECT_EQ (seen, c.fallbackWhileDrawn) << c.itemText;
    EXPECT_EQ (juce::Font::getFallbackFontName(), "Screen Face");
}

INSTANTIATE_TEST_SUITE_P (
    LanguageNames, PopupItemFallback,
    ::testing::Values (FallbackCase { "简体中文", "Microsoft YaHei" }, FallbackCase { "繁體中文", "Microsoft YaHei" },
                       FallbackCase { "한국어", "Malgun Gothic" }, FallbackCase { "日本語", "MS UI Gothic" },
                       FallbackCase { "English", "Arial" }, FallbackCase { "Русский", "Arial" },
                       // the comparison ignores letter case
                       FallbackCase { "ENGLISH", "Arial" }, FallbackCase { "español", "Arial" },
                       FallbackCase { "nederlands", "Arial" },
                       // no language: the fallback stays
                       FallbackCase { "Klingon", "Screen Face" }, FallbackCase { "", "Screen Face" }));

TEST_F (PopupItem, HighlightIsDarkBlueWithTheHighlightTextColour)
{
    const auto plain = drawItem ("English");
    const auto highlighted = drawItem ("English", true);

    EXPECT_EQ (highlighted.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (highlighted.getPixelAt (1, 1), juce::Colour (0xFF000040));
    EXPECT_EQ (highlighted.getPixelAt (198, 22), juce::Colour (0xFF000040));
    EXPECT_EQ (highlighted.getPixelAt (199, 23).getAlpha(), 0);
    EXPECT_EQ (plain.getPixelAt (1, 1).getAlpha(), 0);

    // The classic look's colours: black text, white when highlighted.
    const auto blackText = looktest::inkBounds (plain, [] (juce::Colour p) { return p.getAlpha() > 128; });
    const auto whiteText = looktest::inkBounds (highlighted, [] (juce::Colour p) { return p.getRed() > 128; });
    EXPECT_FALSE (blackText.isEmpty());
    EXPECT_EQ (blackText, whiteText);
    EXPECT_GE (blackText.getX(), 30); // leftBorder = 24 * 5 / 4
}

TEST_F (PopupItem, GivenTextColourAndInactiveOpacityApply)
{
    const juce::Colour red (juce::Colours::red);
    const auto coloured = drawItem ("English", false, false, true, &red);
    const auto inactive = drawItem ("English", false, false, false);

    juce::uint8 maxAlpha = 0;
    bool onlyRed = true;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const auto p = coloured.getPixelAt (x, y);
            if (p.getAlpha() > 0 && (p.getGreen() != 0 || p.getBlue() != 0))
                onlyRed = false;
            maxAlpha = std::max (maxAlpha, inactive.getPixelAt (x, y).getAlpha());
        }
    EXPECT_TRUE (onlyRed);
    EXPECT_GT (maxAlpha, 0);
    EXPECT_LE (maxAlpha, 77); // 0.3 of full
}

TEST_F (PopupItem, SeparatorIsADarkAndALightLineAcrossTheMiddle)
{
    const auto image = drawItem ({}, false, true);
    // Lines of width 1 centred on y = 12 and y = 13, from x = 5.5 to x = 194.5.
    EXPECT_EQ (image.getPixelAt (100, 11).getRed(), 0);
    EXPECT_GT (image.getPixelAt (100, 11).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (100, 13).getRed(), 255);
    EXPECT_GT (image.getPixelAt (100, 13).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (100, 9).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (100, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (4, 12).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (195, 12).getAlpha(), 0);
    EXPECT_TRUE (look.fallbackSeen.isEmpty()); // no text, no font
}
} // namespace
