#include "LookTestSupport.h"

#include "look/DefaultLookAndFeel.h"
#include "text/TxtLoader.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// A code point no face has: what a face draws for it is its missing-glyph box.
constexpr juce::juce_wchar kUnassigned = 0x10FFFD;

// Laid out afresh each time: the framework's drawText calls reuse earlier
// layouts of the same text and font, whatever the fallback was then.
juce::Image renderText (const juce::Font& font, const juce::String& text, int width = 48)
{
    return looktest::draw (width, 36, [&] (juce::Graphics& g) {
        g.setColour (juce::Colours::black);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 6.0f, 26.0f);
        glyphs.draw (g);
    });
}

juce::Image renderCharacter (const juce::Font& font, juce::juce_wchar c)
{
    return renderText (font, juce::String::charToString (c));
}

// The characters of `text` that `font` draws as its missing-glyph box.
juce::String boxedCharacters (const juce::Font& font, const juce::String& text)
{
    const auto box = renderCharacter (font, kUnassigned);
    std::set<juce::juce_wchar> seen;
    juce::String boxed;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (juce::CharacterFunctions::isWhitespace (c) || ! seen.insert (c).second)
            continue;
        if (looktest::sameImages (renderCharacter (font, c), box))
            boxed += c;
    }
    return boxed;
}

class Typefaces : public ::testing::Test
{
protected:
    void SetUp() override { juce::Typeface::clearTypefaceCache(); }
    void TearDown() override
    {
        juce::Font::setFallbackFontName ({});
        juce::Typeface::clearTypefaceCache();
    }
};

struct SubstituteCase
{
    const char* requested;
    int style;
    const char* resolvedName;
    const char* resolvedStyle;
};

class TypefaceSubstitute : public Typefaces, public ::testing::WithParamInterface<SubstituteCase>
{
};

TEST_P (TypefaceSubstitute, WindowsFaceResolvesToItsInstalledTwin)
{
    const auto& c = GetParam();
    const auto typeface = juce::Font (c.requested, 13.0f, c.style).getTypefacePtr();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), c.resolvedName) << c.requested;
    EXPECT_EQ (typeface->getStyle(), c.resolvedStyle) << c.requested;
}

INSTANTIATE_TEST_SUITE_P (
    ListFaces, TypefaceSubstitute,
    ::testing::Values (SubstituteCase { "Arial", juce::Font::plain, "Liberation Sans", "Regular" },
                       SubstituteCase { "Arial", juce::Font::bold, "Liberation Sans", "Bold" },
                       SubstituteCase { "arial", juce::Font::plain, "Liberation Sans", "Regular" },
                       SubstituteCase { "Microsoft YaHei", juce::Font::plain, "Noto Sans CJK SC", "Regular" },
                       SubstituteCase { "Microsoft YaHei", juce::Font::bold, "Noto Sans CJK SC", "Bold" },
                       SubstituteCase { "Malgun Gothic", juce::Font::plain, "Noto Sans CJK KR", "Regular" },
                       SubstituteCase { "Malgun Gothic", juce::Font::bold, "Noto Sans CJK KR", "Bold" },
                       SubstituteCase { "MS UI Gothic", juce::Font::plain, "Noto Sans CJK JP", "Regular" },
                       SubstituteCase { "MS UI Gothic", juce::Font::bold, "Noto Sans CJK JP", "Bold" }));

TEST_F (Typefaces, ArialDrawsExactlyAsItsMetricTwin)
{
    const auto draw = [] (const char* name) {
        return looktest::draw (200, 20, [name] (juce::Graphics& g) {
            g.setColour (juce::Colours::black);
            g.setFont (juce::Font (name, 13.0f, juce::Font::bold));
            g.drawSingleLineText ("Ver. 1.02 VXM-Q4", 2, 15);
        });
    };
    EXPECT_TRUE (looktest::sameImages (draw ("Arial"), draw ("Liberation Sans")));
}

TEST_F (Typefaces, TheDefaultSansSerifIsTheFrameworksOwnChoice)
{
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::plain);
    EXPECT_EQ (font.getTypefacePtr()->getName(), juce::Font::getDefaultTypefaceForFont (font)->getName());
}

TEST (TypefaceChoice, InstalledFacesAreUsedAsTheyAreAndUnknownOnesHaveNoSubstitute)
{
    // As on a Windows machine, which has the faces of the language list.
    DefaultLookAndFeel windowsLike ({ "Arial", "Microsoft YaHei", "Malgun Gothic", "MS UI Gothic" });
    for (const auto* name : { "Arial", "Microsoft YaHei", "Malgun Gothic", "MS UI Gothic" })
    {
        EXPECT_EQ (windowsLike.getSubstituteName (name), name);
        const auto typeface = windowsLike.getTypefaceForFont (juce::Font (name, 13.0f, juce::Font::plain));
        ASSERT_NE (typeface, nullptr);
        EXPECT_FALSE (typeface->getName().startsWith ("Liberation") || typeface->getName().startsWith ("Noto"))
            << name << " was replaced by " << typeface->getName();
    }

    DefaultLookAndFeel here;
    const struct
    {
        const char* requested;
        const char* substitute;
    } cases[] = { { "Arial", "Liberation Sans" },
                  { "Microsoft YaHei", "Noto Sans CJK SC" },
                  { "Liberation Sans", "Liberation Sans" },
                  { "Noto Sans CJK TC", "Noto Sans CJK TC" }, // only in a collection file
                  { "No Such Face", "" } };
    for (const auto& c : cases)
        EXPECT_EQ (here.getSubstituteName (c.requested), c.substitute) << c.requested;
}

// Every character of every language's texts and display name, in that
// language's typeface with that typeface as fallback, as the screens draw them.
TEST_F (Typefaces, EveryLanguageRendersWithNoMissingGlyphs)
{
    auto* texts = TxtLoader::getInstance();
    for (int language = 0; language < languages::kCount; ++language)
    {
        texts->setLanguage (language);
        const auto fontName = texts->getFontName (language);
        ASSERT_TRUE (fontName.isNotEmpty()) << language;
        juce::Font::setFallbackFontName (fontName);

        juce::String all = texts->getLanguageName (language);
        for (int n = 0; n < TxtLoader::kMessageCount; ++n)
            all += texts->getMessage (n);
        ASSERT_GT (all.length(), 100) << "texts of language " << language;

        for (int style : { juce::Font::plain, juce::Font::bold })
            EXPECT_EQ (boxedCharacters (juce::Font (fontName, 20.0f, style), all), juce::String())
                << "language " << language << " in " << fontName;
    }
    TxtLoader::deleteInstance();
}

TEST_F (Typefaces, TheMissingGlyphCheckSeesBoxes)
{
    const auto han = juce::String::fromUTF8 ("简体中文");
    EXPECT_EQ (boxedCharacters (juce::Font ("Liberation Sans", 20.0f, juce::Font::plain), han), han);
}

struct FallbackCase
{
    const char* fallbackName;
    const char* text;
};

class TypefaceFallback : public Typefaces, public ::testing::WithParamInterface<FallbackCase>
{
};

// The popup's language names are drawn in the default sans-serif face, which
// lacks the Chinese, Korean and Japanese scripts: the fallback face fills in.
TEST_P (TypefaceFallback, FillsInTheCharactersTheChosenFaceLacks)
{
    const auto& c = GetParam();
    const juce::Font popupFont (juce::Font::getDefaultSansSerifFontName(), 17.0f, juce::Font::plain);
    const auto text = juce::String::fromUTF8 (c.text);

    juce::Font::setFallbackFontName ({});
    juce::Typeface::clearTypefaceCache();
    EXPECT_EQ (boxedCharacters (popupFont, text), text) << "without a fallback the face draws boxes";

    juce::Font::setFallbackFontName (c.fallbackName);
    EXPECT_EQ (boxedCharacters (popupFont, text), juce::String()) << c.fallbackName;

    looktest::keepForInspection (renderText (popupFont, text, 120), juce::String ("fallback-") + c.fallbackName);
}

INSTANTIATE_TEST_SUITE_P (PopupNames, TypefaceFallback,
                          ::testing::Values (FallbackCase { "Microsoft YaHei", "简体中文" },
                                             FallbackCase { "Microsoft YaHei", "繁體中文" },
                                             FallbackCase { "Malgun Gothic", "한국어" },
                                             FallbackCase { "MS UI Gothic", "日本語" }));
} // namespace
