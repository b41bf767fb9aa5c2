// A typeface that hands the characters its face lacks to the framework's
// process-wide fallback typeface. Some platforms' faces draw their own
// missing-glyph box for such characters and never ask the fallback; this
// wrapper finds that out once, on first use, and otherwise passes every call
// straight to the face.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <unordered_map>
#include <vector>

class GlyphFallbackTypeface : public juce::Typeface
{
public:
    explicit GlyphFallbackTypeface (juce::Typeface::Ptr faceToWrap);
    ~GlyphFallbackTypeface() override;

    const juce::Typeface::Ptr& getFace() const noexcept { return face; }

    // True when the face draws c itself: not as its missing-glyph box, and not as nothing.
    bool canDraw (juce::juce_wchar c);

    bool isSuitableForFont (const juce::Font& font) const override;
    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                           float fontHeight) override;
    bool isHinted() const override;

private:
    enum class Mode
    {
        unknown,
        passThrough, // the face finds its own fallback, or numbers its glyphs other than by character
        routing      // glyph numbers are characters, and missing ones come out as the face's box
    };

    class Reentry;

    Mode getMode();
    Mode probeMode();
    bool faceDrawsGlyph (juce::juce_wchar c);
    void layOut (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets);

    // The typeface that draws a character this face lacks, with its slot; null when none does.
    juce::Typeface* fallbackFor (juce::juce_wchar c, int& slot);
    juce::Typeface* typefaceForGlyph (int glyphNumber, int& glyphInFace);

    const juce::Typeface::Ptr face;
    juce::CriticalSection lock;
    Mode mode = Mode::unknown;
    juce::Path missingGlyphShape;
    std::unordered_map<juce::juce_wchar, bool> hasGlyph;
    std::vector<juce::Typeface::Ptr> fallbackFaces; // glyph numbers (slot << 24) | glyph, slot = index + 1

    JUCE_DECLARE_NON_COPYABLE (GlyphFallbackTypeface)
};
