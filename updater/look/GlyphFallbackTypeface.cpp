#include "look/GlyphFallbackTypeface.h"

#include <algorithm>

namespace
{
// A code point no face is expected to have (plane 16, private use), to see
// what the face draws for a character it lacks.
constexpr juce::juce_wchar kUnassigned = 0x10FFFD;
constexpr int kSlotShift = 24;
constexpr int kGlyphMask = (1 << kSlotShift) - 1;
constexpr size_t kMaxSlots = 127; // slot << 24 stays a positive int
} // namespace

// A face that lacks a glyph may itself ask the fallback typeface, which can
// be this very wrapper: a second entry on the same thread answers "nothing"
// instead of going round in a circle.
class GlyphFallbackTypeface::Reentry
{
public:
    explicit Reentry (const GlyphFallbackTypeface* t) : typeface (t)
    {
        entered = std::find (active().begin(), active().end(), t) == active().end();
        if (entered)
            active().push_back (t);
    }

    ~Reentry()
    {
        if (entered)
            active().erase (std::find (active().begin(), active().end(), typeface));
    }

    bool isNested() const { return ! entered; }

private:
    static std::vector<const GlyphFallbackTypeface*>& active()
    {
        static thread_local std::vector<const GlyphFallbackTypeface*> typefaces;
        return typefaces;
    }

    const GlyphFallbackTypeface* typeface;
    bool entered = false;

    JUCE_DECLARE_NON_COPYABLE (Reentry)
};

GlyphFallbackTypeface::GlyphFallbackTypeface (juce::Typeface::Ptr faceToWrap)
    : juce::Typeface (faceToWrap->getName(), faceToWrap->getStyle()), face (std::move (faceToWrap))
{
    jassert (face != nullptr);
}

GlyphFallbackTypeface::~GlyphFallbackTypeface() = default;

bool GlyphFallbackTypeface::isSuitableForFont (const juce::Font& font) const
{
    return face->isSuitableForFont (font);
}

float GlyphFallbackTypeface::getAscent() const
{
    return face->getAscent();
}

float GlyphFallbackTypeface::getDescent() const
{
    return face->getDescent();
}

float GlyphFallbackTypeface::getHeightToPointsFactor() const
{
    return face->getHeightToPointsFactor();
}

bool GlyphFallbackTypeface::isHinted() const
{
    return face->isHinted();
}

GlyphFallbackTypeface::Mode GlyphFallbackTypeface::getMode()
{
    {
        const juce::ScopedLock sl (lock);
        if (mode != Mode::unknown)
            return mode;
    }

    // Probed without the lock held: the face may call other typefaces.
    const auto probed = probeMode();
    const juce::ScopedLock sl (lock);
    if (mode == Mode::unknown)
        mode = probed;
    return mode;
}

GlyphFallbackTypeface::Mode GlyphFallbackTypeface::probeMode()
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face->getGlyphPositions ("A", glyphs, offsets);
    if (glyphs.size() != 1 || glyphs[0] != 'A')
        return Mode::passThrough;

    juce::Path box;
    if (! face->getOutlineForGlyph ((int) kUnassigned, box))
        return Mode::passThrough;

    const juce::ScopedLock sl (lock);
    missingGlyphShape = box;
    return Mode::routing;
}

bool GlyphFallbackTypeface::canDraw (juce::juce_wchar c)
{
    const Reentry reentry (this);
    if (reentry.isNested())
        return false;
    if (getMode() == Mode::routing)
        return faceDrawsGlyph (c);

    // The face numbers its own glyphs; it can draw c if it has an outline for c's glyph.
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
    juce::Path shape;
    return glyphs.size() == 1 && face->getOutlineForGlyph (glyphs[0], shape) && ! shape.isEmpty();
}

bool GlyphFallbackTypeface::faceDrawsGlyph (juce::juce_wchar c)
{
    if (c < 0x20 || juce::CharacterFunctions::isWhitespace (c))
        return true;

    {
        const juce::ScopedLock sl (lock);
        const auto known = hasGlyph.find (c);
        if (known != hasGlyph.end())
            return known->second;
    }

    juce::Path shape;
    const bool drawn = face->getOutlineForGlyph ((int) c, shape);

    const juce::ScopedLock sl (lock);
    const bool has = drawn && shape != missingGlyphShape;
    hasGlyph[c] = has;
    return has;
}

juce::Typeface* GlyphFallbackTypeface::fallbackFor (juce::juce_wchar c, int& slot)
{
    auto fallback = getFallbackTypeface();
    if (fallback == nullptr || fallback.get() == this)
        return nullptr;

    // Our own lookup wraps every face; draw with the face behind the wrapper.
    juce::Typeface::Ptr drawing = fallback;
    if (auto* wrapper = dynamic_cast<GlyphFallbackTypeface*> (fallback.get()))
    {
        if (! wrapper->canDraw (c))
            return nullptr;
        drawing = wrapper->getFace();
    }
    if (drawing == face)
        return nullptr;

    const juce::ScopedLock sl (lock);
    auto known = std::find (fallbackFaces.begin(), fallbackFaces.end(), drawing);
    if (known == fallbackFaces.end())
    {
        if (fallbackFaces.size() >= kMaxSlots)
            return nullptr;
        known = fallbackFaces.insert (fallbackFaces.end(), drawing);
    }
    slot = (int) (known - fallbackFaces.begin()) + 1;
    return known->get();
}

juce::Typeface* GlyphFallbackTypeface::typefaceForGlyph (int glyphNumber, int& glyphInFace)
{
    const int slot = glyphNumber > 0 ? glyphNumber >> kSlotShift : 0;
    if (slot == 0)
    {
        glyphInFace = glyphNumber;
        return face.get();
    }

    const juce::ScopedLock sl (lock);
    if ((size_t) slot > fallbackFaces.size())
        return nullptr;
    glyphInFace = glyphNumber & kGlyphMask;
    return fallbackFaces[(size_t) slot - 1].get();
}

void GlyphFallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                               juce::Array<float>& xOffsets)
{
    const Reentry reentry (this);
    if (reentry.isNested())
        return;
    if (getMode() == Mode::routing)
        layOut (text, glyphs, xOffsets);
    else
        face->getGlyphPositions (text, glyphs, xOffsets);
}

void GlyphFallbackTypeface::layOut (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    float x = 0.0f;
    xOffsets.add (0.0f);

    // Appends the glyphs of `part` as laid out by `typeface`, their numbers tagged with `slot`.
    auto append = [&] (juce::Typeface& typeface, const juce::String& part, int slot)
    {
        juce::Array<int> partGlyphs;
        juce::Array<float> partOffsets;
        typeface.getGlyphPositions (part, partGlyphs, partOffsets);
        for (int i = 0; i < partGlyphs.size(); ++i)
        {
            glyphs.add (slot == 0 ? partGlyphs[i] : (slot << kSlotShift) | (partGlyphs[i] & kGlyphMask));
            xOffsets.add (x + partOffsets[i + 1]);
        }
        x += partOffsets.isEmpty() ? 0.0f : partOffsets.getLast();
    };

    juce::String run; // characters the face has, laid out together to keep its kerning
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (faceDrawsGlyph (c))
        {
            run += c;
            continue;
        }

        if (run.isNotEmpty())
            append (*face, run, 0);
        run.clear();

        int slot = 0;
        if (auto* fallback = fallbackFor (c, slot))
            append (*fallback, juce::String::charToString (c), slot);
        else
            append (*face, juce::String::charToString (c), 0); // the face's own box
    }
    if (run.isNotEmpty())
        append (*face, run, 0);
}

float GlyphFallbackTypeface::getStringWidth (const juce::String& text)
{
    const Reentry reentry (this);
    if (reentry.isNested())
        return 0.0f;
    if (getMode() != Mode::routing)
        return face->getStringWidth (text);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    layOut (text, glyphs, offsets);
    return offsets.getLast();
}

bool GlyphFallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    const Reentry reentry (this);
    if (reentry.isNested())
        return false;

    int glyph = 0;
    auto* typeface = typefaceForGlyph (glyphNumber, glyph);
    return typeface != nullptr && typeface->getOutlineForGlyph (glyph, path);
}

juce::EdgeTable* GlyphFallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                              float fontHeight)
{
    const Reentry reentry (this);
    if (reentry.isNested())
        return nullptr;

    int glyph = 0;
    auto* typeface = typefaceForGlyph (glyphNumber, glyph);
    return typeface != nullptr ? typeface->getEdgeTableForGlyph (glyph, transform, fontHeight) : nullptr;
}
