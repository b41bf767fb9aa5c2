/*
 * Checks that GlyphFallbackTypeface takes the characters its face lacks from JUCE's fallback
 * typeface, and when it must leave the face alone. FakeFace gives predictable glyph numbers,
 * widths and rectangles, so a result shows which face it came from. FakeLookup wraps each face and
 * becomes the default look-and-feel, which is how a fallback name leads to one of these faces. The
 * fixture changes state shared by the whole process, so TearDown has to undo it after each test.
 */
#include "LookTestSupport.h"

#include "look/GlyphFallbackTypeface.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// A face that numbers its glyphs by character (or by character + 1000) and
// has the characters it is given; for the others it either draws its own box
// or, like a face that finds its own fallback, draws nothing.
class FakeFace : public juce::Typeface
{
public:
    // Applies to the outline alone: in both cases a character the face lacks still gets a glyph
    // number and an advance of 0.6.
    enum class Missing
    {
        drawsBox,
        drawsNothing
    };

    FakeFace (const juce::String& name, const juce::String& has, float advance, Missing m = Missing::drawsBox,
              int glyphBase = 0)
        : juce::Typeface (name, "Regular"), characters (has), width (advance), missing (m), base (glyphBase)
    {
    }

    // The width depends on the advance and the height on the character, so an outline tells both
    // apart. For 'a' (97) at advance 0.5, 97 % 31 is 4, which gives 0.25 by 0.28. Characters with
    // the same remainder share a height.
    static juce::Path glyphShape (float advance, juce::juce_wchar c)
    {
        juce::Path p;
        p.addRectangle (0.05f, 0.1f, advance * 0.5f, 0.2f + (float) (c % 31) * 0.02f);
        return p;
    }

    // At 0.9 the box is taller than any glyphShape, whose height stops at 0.2 + 30 x 0.02 = 0.8,
    // so the two cannot be confused.
    static juce::Path boxShape()
    {
        juce::Path p;
        p.addRectangle (0.0f, 0.0f, 0.45f, 0.9f);
        return p;
    }

    bool has (juce::juce_wchar c) const { return characters.containsChar (c); }

    float getAscent() const override { return 0.8f; }
    float getDescent() const override { return 0.2f; }
    float getHeightToPointsFactor() const override { return 1.0f; }

    float getStringWidth (const juce::String& text) override
    {
        juce::Array<int> g;
        juce::Array<float> x;
        getGlyphPositions (text, g, x);
        // The last offset is the total width. Empty text still has the first offset, so its width
        // is 0.
        return x.getLast();
    }

    // Gives one more offset than glyphs, starting at 0. It appends without clearing, so callers
    // pass in empty arrays.
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        float x = 0.0f;
        xOffsets.add (x);
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            glyphs.add ((int) c + base);
            x += has (c) ? width : 0.6f;
            xOffsets.add (x);
        }
    }

    bool getOutlineForGlyph (int glyph, juce::Path& path) override
    {
        // Undoes the numbering of getGlyphPositions: with a base of 1000, 'a' is glyph 1097 and
        // comes back as 97.
        const auto c = (juce::juce_wchar) (glyph - base);
        if (has (c))
            path = glyphShape (width, c);
        else if (missing == Missing::drawsBox)
            path = boxShape();
        else
            return false;
        return true;
    }

private:
    const juce::String characters;
    const float width;
    const Missing missing;
    const int base;
};

// Stands in for the program's lookup: every face handed out is wrapped.
class FakeLookup : public juce::LookAndFeel_V2
{
public:
    // The name is the key, so a face must have its final name before it is added. The map's
    // reference keeps the wrapper alive.
    void add (juce::Typeface::Ptr face) { faces[face->getName()] = new GlyphFallbackTypeface (face); }

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        const auto known = faces.find (font.getTypefaceName());
        if (known != faces.end())
            return known->second;
        // An unknown name gives a face without any characters rather than a null pointer, so a
        // fallback that does not exist acts as one that lacks everything.
        return new GlyphFallbackTypeface (new FakeFace ("Empty", {}, 0.5f));
    }

    std::map<juce::String, juce::Typeface::Ptr> faces;
};

class GlyphFallback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Kept so that TearDown can put it back.
        previous = &juce::LookAndFeel::getDefaultLookAndFeel();
        lookup.add (new FakeFace ("Latin", "abc ", 0.5f));
        lookup.add (new FakeFace ("Han SC", juce::String::fromUTF8 ("简中"), 0.9f));
        // Both Han faces have 简, but with advances of 0.9 and 0.95, so the width and outline show
        // which one supplied it.
        lookup.add (new FakeFace ("Han JP", juce::String::fromUTF8 ("简日"), 0.95f));
        juce::LookAndFeel::setDefaultLookAndFeel (&lookup);
        // JUCE caches typefaces by name, so one found through the earlier look-and-feel could
        // otherwise be used here.
        juce::Typeface::clearTypefaceCache();
    }

    void TearDown() override
    {
        juce::Font::setFallbackFontName ({});
        // The default must be switched back before lookup is destroyed with the fixture. The cache
        // is cleared after that, so it cannot fill up again from lookup.
        juce::LookAndFeel::setDefaultLookAndFeel (previous);
        juce::Typeface::clearTypefaceCache();
    }

    // An unknown name makes at() throw, which fails the test instead of adding an empty entry.
    juce::Typeface& face (const juce::String& name) { return *lookup.faces.at (name); }

    struct Layout
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
    };

    // Calls the wrapper directly, without going through a juce::Font, and starts each time from
    // empty arrays.
    Layout layOut (const juce::String& name, const juce::String& text)
    {
        Layout l;
        face (name).getGlyphPositions (text, l.glyphs, l.offsets);
        return l;
    }

    juce::Path outline (const juce::String& name, int glyph)
    {
        juce::Path p;
        EXPECT_TRUE (face (name).getOutlineForGlyph (glyph, p));
        return p;
    }

    FakeLookup lookup;
    juce::LookAndFeel* previous = nullptr;
};

const juce::String kMixed = juce::String::fromUTF8 ("ab简c");
const juce::juce_wchar kJian = juce::String::fromUTF8 ("简")[0];

TEST_F (GlyphFallback, CharactersTheFaceLacksComeFromTheFallbackTypeface)
{
    juce::Font::setFallbackFontName ("Han SC");
    const auto l = layOut ("Latin", kMixed);

    ASSERT_EQ (l.glyphs.size(), 4);
    ASSERT_EQ (l.offsets.size(), 5);
    EXPECT_EQ (l.glyphs[0], 'a');
    EXPECT_EQ (l.glyphs[1], 'b');
    EXPECT_EQ (l.glyphs[3], 'c');
    EXPECT_NE (l.glyphs[2], (int) kJian); // numbered apart from the face's own glyphs

    // The step from 1.0 to 1.9 is Han SC's advance of 0.9. Without the fallback it would be
    // Latin's 0.6 for a missing character.
    const float expectedOffsets[] = { 0.0f, 0.5f, 1.0f, 1.9f, 2.4f };
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (l.offsets[i], expectedOffsets[i]) << i;
    EXPECT_FLOAT_EQ (face ("Latin").getStringWidth (kMixed), 2.4f);

    // The borrowed number is given to the Latin wrapper, which has to pass it on to the face it
    // came from.
    EXPECT_EQ (outline ("Latin", l.glyphs[2]), FakeFace::glyphShape (0.9f, kJian));
    EXPECT_EQ (outline ("Latin", l.glyphs[0]), FakeFace::glyphShape (0.5f, 'a'));

    // The caller owns the returned edge table, so a unique_ptr takes it.
    std::unique_ptr<juce::EdgeTable> edges (face ("Latin").getEdgeTableForGlyph (l.glyphs[2], {}, 20.0f));
    ASSERT_NE (edges, nullptr);
    // The transform is the identity, so the expected table is built from the unscaled outline,
    // with one extra pixel on the left and right. Just the bounds are compared.
    EXPECT_EQ (edges->getMaximumBounds(),
               juce::EdgeTable (FakeFace::glyphShape (0.9f, kJian).getBounds().getSmallestIntegerContainer().expanded (1, 0),
                                FakeFace::glyphShape (0.9f, kJian), {})
                   .getMaximumBounds());
}

TEST_F (GlyphFallback, EachFallbackTypefaceKeepsItsOwnGlyphNumbers)
{
    juce::Font::setFallbackFontName ("Han SC");
    const auto sc = layOut ("Latin", kMixed);
    juce::Font::setFallbackFontName ("Han JP");
    const auto jp = layOut ("Latin", kMixed);

    EXPECT_NE (sc.glyphs[2], jp.glyphs[2]);
    // The fallback is Han JP by now, yet the number handed out earlier must still give Han SC's
    // outline. Text that is already laid out relies on that.
    EXPECT_EQ (outline ("Latin", sc.glyphs[2]), FakeFace::glyphShape (0.9f, kJian));
    EXPECT_EQ (outline ("Latin", jp.glyphs[2]), FakeFace::glyphShape (0.95f, kJian));
    EXPECT_FLOAT_EQ (jp.offsets[3] - jp.offsets[2], 0.95f);
}

// The character that gets no help must be the second one in the text, because the test looks at
// index 1.
struct NoHelpCase
{
    const char* fallbackName;
    const char* text;
};

class GlyphFallbackNoHelp : public GlyphFallback, public ::testing::WithParamInterface<NoHelpCase>
{
};

TEST_P (GlyphFallbackNoHelp, LeavesTheFacesOwnBox)
{
    juce::Font::setFallbackFontName (GetParam().fallbackName);
    const auto text = juce::String::fromUTF8 (GetParam().text);
    const auto l = layOut ("Latin", text);

    ASSERT_EQ (l.glyphs.size(), text.length());
    // Keeping the character code as its number shows that the glyph was left to the face itself
    // and not borrowed.
    EXPECT_EQ (l.glyphs[1], (int) text[1]);
    EXPECT_EQ (outline ("Latin", l.glyphs[1]), FakeFace::boxShape());
    EXPECT_FLOAT_EQ (l.offsets[2] - l.offsets[1], 0.6f);
}

INSTANTIATE_TEST_SUITE_P (Cases, GlyphFallbackNoHelp,
                          ::testing::Values (NoHelpCase { "Han SC", "a☃" },    // the fallback lacks it too
                                             NoHelpCase { "Latin", "a简" },    // the fallback is the face itself
                                             NoHelpCase { "", "a简" },         // no fallback named
                                             NoHelpCase { "Nowhere", "a简" })); // an unknown one

TEST_F (GlyphFallback, FacesThatDoNotDrawTheirOwnBoxOrNumberGlyphsOtherwiseAreLeftAlone)
{
    // One face returns no outline for what it lacks, and the other numbers its glyphs from 1000
    // up. Both lack 简, which Han SC could supply, so a wrapper that stepped in would change the
    // numbers or offsets.
    lookup.add (new FakeFace ("Finds Its Own", "abc", 0.5f, FakeFace::Missing::drawsNothing));
    lookup.add (new FakeFace ("Indexed", "abc", 0.5f, FakeFace::Missing::drawsBox, 1000));
    juce::Font::setFallbackFontName ("Han SC");

    for (const auto* name : { "Finds Its Own", "Indexed" })
    {
        auto& wrapper = dynamic_cast<GlyphFallbackTypeface&> (face (name));
        Layout direct;
        // Asks the bare face without its wrapper, for results that the wrapped layout must match
        // exactly.
        wrapper.getFace()->getGlyphPositions (kMixed, direct.glyphs, direct.offsets);
        const auto wrapped = layOut (name, kMixed);
        EXPECT_EQ (wrapped.glyphs, direct.glyphs) << name;
        EXPECT_EQ (wrapped.offsets, direct.offsets) << name;
        EXPECT_TRUE (wrapper.canDraw ('a')) << name;
    }
    // As a fallback, a face that draws nothing for a character does not draw it.
    EXPECT_FALSE (dynamic_cast<GlyphFallbackTypeface&> (face ("Finds Its Own")).canDraw (kJian));
}

TEST_F (GlyphFallback, AFaceThatAsksTheFallbackForWhatItLacksDoesNotGoRoundInACircle)
{
    // The framework's own kind of face: for characters it lacks it asks the
    // fallback typeface, which here is the wrapper around itself.
    auto* own = new juce::CustomTypeface();
    juce::Path a;
    a.addRectangle (0.0f, 0.0f, 0.4f, 0.7f);
    // Sets the name that lookup.add uses as its key, so it has to come before that call.
    own->setCharacteristics ("Circular", 0.8f, false, false, ' ');
    own->addGlyph ('a', a, 0.5f);
    // The pointer's reference count takes over the face here, so nothing deletes it by hand.
    lookup.add (own);
    juce::Font::setFallbackFontName ("Circular");

    juce::Path path;
    // A custom typeface uses character codes as glyph numbers, so 'z' can be passed directly. The
    // answer must be a plain false: if wrapper and face kept asking each other, the call would not
    // return.
    EXPECT_FALSE (face ("Circular").getOutlineForGlyph ('z', path));
    EXPECT_TRUE (face ("Circular").getOutlineForGlyph ('a', path));
    // Layout has to come to an end as well, and still gives a glyph for the 'z' that nobody can
    // draw.
    const auto l = layOut ("Circular", "az");
    EXPECT_EQ (l.glyphs.size(), 2);
    EXPECT_FLOAT_EQ (face ("Circular").getStringWidth ("a"), 0.5f);
}
} // namespace
