/*
 * Answers font queries through a fontconfig configuration that each object loads and owns. A query
 * builds a pattern, lets fontconfig match or sort the installed fonts against it, checks the
 * outcome and copies file, index and names into a Face. The copies matter because the strings
 * belong to patterns that are freed on return. One mutex serialises the queries, and a
 * configuration that failed to load stays null, which makes every query return nothing.
 */
#include "look/linux/FontconfigFaces.h"

#include <fontconfig/fontconfig.h>

#include <functional>

namespace
{
struct PatternDeleter
{
    void operator() (FcPattern* p) const { FcPatternDestroy (p); }
};
struct FontSetDeleter
{
    void operator() (FcFontSet* s) const { FcFontSetDestroy (s); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;

// The pointer refers to the string's own storage and is valid only while that string lives
// unchanged.
const FcChar8* utf8 (const juce::String& s)
{
    return reinterpret_cast<const FcChar8*> (s.toRawUTF8());
}

juce::String stringOf (const FcPattern* p, const char* object, int n = 0)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString (p, object, n, &value) != FcResultMatch || value == nullptr)
        return {};
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (value));
}

// A scalable face with the given weight; the substitutions of the
// configuration and its defaults applied, as for any match.
Pattern request (FcConfig* config, bool bold, const std::function<void (FcPattern*)>& fill)
{
    Pattern p (FcPatternCreate());
    if (p == nullptr)
        return p;
    // The family or language must be in the pattern before the substitutions run, since the
    // configuration's rules act on what they find there. The defaults come last and fill only what
    // is still unset.
    fill (p.get());
    FcPatternAddInteger (p.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger (p.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool (p.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute (config, p.get(), FcMatchPattern);
    FcDefaultSubstitute (p.get());
    return p;
}

std::optional<SystemFaces::Face> faceOf (const FcPattern* p)
{
    const auto file = stringOf (p, FC_FILE);
    // Without an absolute path there is no file to load, so the face counts as not found.
    if (file.isEmpty() || ! juce::File::isAbsolutePath (file))
        return std::nullopt;

    int index = 0;
    FcPatternGetInteger (p, FC_INDEX, 0, &index);
    SystemFaces::Face face;
    face.file = juce::File (file);
    // For example, 0x00020001 gives face 1.
    face.index = index & 0xFFFF; // the upper half numbers named instances of variable faces
    face.family = stringOf (p, FC_FAMILY);
    face.style = stringOf (p, FC_STYLE);
    return face;
}

bool hasFamily (const FcPattern* p, const juce::String& family)
{
    // A font can carry several family names, for instance in different languages; the loop ends at
    // the first missing or empty one.
    for (int n = 0;; ++n)
    {
        const auto name = stringOf (p, FC_FAMILY, n);
        if (name.isEmpty())
            return false;
        if (name.equalsIgnoreCase (family))
            return true;
    }
}

bool coversAll (const FcPattern* p, const juce::StringArray& languages)
{
    FcLangSet* have = nullptr;
    if (FcPatternGetLangSet (p, FC_LANG, 0, &have) != FcResultMatch || have == nullptr)
        return false;
    for (const auto& language : languages)
        if (FcLangSetHasLang (have, utf8 (language)) == FcLangDifferentLang)
            return false;
    return true;
}
} // namespace

FontconfigFaces::FontconfigFaces() : config (FcInitLoadConfigAndFonts())
{
}

FontconfigFaces::FontconfigFaces (const juce::File& configFile) : config (FcConfigCreate())
{
    // A file that cannot be parsed or fonts that cannot be listed leave the object without a
    // configuration, not with half of one.
    if (config != nullptr
        && ! (FcConfigParseAndLoad (config, utf8 (configFile.getFullPathName()), FcTrue) && FcConfigBuildFonts (config)))
    {
        FcConfigDestroy (config);
        config = nullptr;
    }
}

FontconfigFaces::~FontconfigFaces()
{
    if (config != nullptr)
        FcConfigDestroy (config);
}

std::optional<SystemFaces::Face> FontconfigFaces::findFamily (const juce::String& family, bool bold)
{
    const std::lock_guard<std::mutex> held (lock);
    if (config == nullptr || family.isEmpty())
        return std::nullopt;

    const auto wanted = request (config, bold, [&] (FcPattern* p) { FcPatternAddString (p, FC_FAMILY, utf8 (family)); });
    if (wanted == nullptr)
        return std::nullopt;

    // The match is the nearest face of any family; only the family asked for counts.
    FcResult result = FcResultNoMatch;
    const Pattern match (FcFontMatch (config, wanted.get(), &result));
    // Asked for a family that is not installed, fontconfig still offers its nearest face, which
    // hasFamily rejects by name.
    if (match == nullptr || result != FcResultMatch || ! hasFamily (match.get(), family))
        return std::nullopt;
    return faceOf (match.get());
}

std::optional<SystemFaces::Face> FontconfigFaces::bestForLanguages (const juce::StringArray& languages, bool bold)
{
    const std::lock_guard<std::mutex> held (lock);
    if (config == nullptr || languages.isEmpty())
        return std::nullopt;

    // Only the first language steers the order; the others are checked by coversAll below.
    const auto wanted = request (config, bold, [&] (FcPattern* p) { FcPatternAddString (p, FC_LANG, utf8 (languages[0])); });
    if (wanted == nullptr)
        return std::nullopt;

    FcResult result = FcResultNoMatch;
    const FontSet sorted (FcFontSort (config, wanted.get(), FcTrue, nullptr, &result));
    if (sorted == nullptr || sorted->nfont == 0)
        return std::nullopt;

    const FcPattern* chosen = nullptr;
    // Takes the first face in order of preference that covers all the languages, so a better
    // placed face that lacks one is passed over. If none covers them all, the top of the list is
    // used.
    for (int i = 0; i < sorted->nfont && chosen == nullptr; ++i)
        if (coversAll (sorted->fonts[i], languages))
            chosen = sorted->fonts[i];
    if (chosen == nullptr)
        chosen = sorted->fonts[0];

    // The sorted set holds the fonts as listed; the match adds what rendering needs.
    const Pattern rendered (FcFontRenderPrepare (config, wanted.get(), const_cast<FcPattern*> (chosen)));
    // If the preparation fails, the listed pattern still names the file and face.
    return faceOf (rendered != nullptr ? rendered.get() : chosen);
}

std::unique_ptr<SystemFaces> SystemFaces::forThisMachine()
{
    auto faces = std::make_unique<FontconfigFaces>();
    // Null makes DefaultLookAndFeel fall back on the framework's list of names.
    if (! faces->valid())
        return nullptr;
    return faces;
}
