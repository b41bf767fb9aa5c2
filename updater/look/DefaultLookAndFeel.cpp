#include "look/DefaultLookAndFeel.h"

#include "look/FontCollection.h"
#include "look/GlyphFallbackTypeface.h"

namespace
{
struct Substitute
{
    const char* windowsFace;
    const char* replacement;
};

// Arial's metric twin, and the script faces of the Chinese, Korean and
// Japanese user interface faces.
const Substitute kSubstitutes[] = {
    { "Arial", "Liberation Sans" },
    { "Microsoft YaHei", "Noto Sans CJK SC" },
    { "Malgun Gothic", "Noto Sans CJK KR" },
    { "MS UI Gothic", "Noto Sans CJK JP" },
};

bool isPlaceholder (const juce::String& name)
{
    return name == juce::Font::getDefaultSansSerifFontName() || name == juce::Font::getDefaultSerifFontName()
           || name == juce::Font::getDefaultMonospacedFontName();
}

juce::String replacementFor (const juce::String& name)
{
    for (const auto& s : kSubstitutes)
        if (name.equalsIgnoreCase (s.windowsFace))
            return s.replacement;
    return {};
}

// The faces in this machine's font collection files, found once.
const std::vector<fontcollection::FaceLocation>& collectionFaceList()
{
    static const auto faces = fontcollection::findFaces (fontcollection::fontFolders());
    return faces;
}

bool isInCollection (const juce::String& family)
{
    for (const auto& face : collectionFaceList())
        if (face.name.family == family)
            return true;
    return false;
}

// The face of `family` with `style`, else its regular face, else any.
const fontcollection::FaceLocation* pickCollectionFace (const juce::String& family, const juce::String& style)
{
    const fontcollection::FaceLocation* regular = nullptr;
    const fontcollection::FaceLocation* any = nullptr;
    for (const auto& face : collectionFaceList())
    {
        if (face.name.family != family)
            continue;
        if (face.name.style.equalsIgnoreCase (style))
            return &face;
        if (regular == nullptr && face.name.style.equalsIgnoreCase ("Regular"))
            regular = &face;
        if (any == nullptr)
            any = &face;
    }
    return regular != nullptr ? regular : any;
}
} // namespace

DefaultLookAndFeel::DefaultLookAndFeel() : DefaultLookAndFeel (juce::Font::findAllTypefaceNames())
{
}

DefaultLookAndFeel::DefaultLookAndFeel (juce::StringArray installedTypefaceNames)
    : installed (std::move (installedTypefaceNames))
{
}

DefaultLookAndFeel::~DefaultLookAndFeel() = default;

juce::String DefaultLookAndFeel::getSubstituteName (const juce::String& typefaceName) const
{
    if (installed.contains (typefaceName) || isPlaceholder (typefaceName))
        return typefaceName;

    const auto replacement = replacementFor (typefaceName);
    if (replacement.isNotEmpty() && (installed.contains (replacement) || isInCollection (replacement)))
        return replacement;
    if (isInCollection (typefaceName))
        return typefaceName;
    return {};
}

juce::Typeface::Ptr DefaultLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto key = font.getTypefaceName() + "\n" + font.getTypefaceStyle();
    {
        const juce::ScopedLock sl (lock);
        const auto known = handedOut.find (key);
        if (known != handedOut.end())
            return known->second;
    }

    auto face = findFace (font);
    if (face == nullptr)
        return face;
    juce::Typeface::Ptr wrapped = new GlyphFallbackTypeface (face);

    const juce::ScopedLock sl (lock);
    return handedOut.emplace (key, wrapped).first->second;
}

juce::Typeface::Ptr DefaultLookAndFeel::findFace (const juce::Font& font)
{
    const auto requested = font.getTypefaceName();
    if (isPlaceholder (requested) || installed.contains (requested))
        return LookAndFeel_V2::getTypefaceForFont (font);

    // Unknown faces get whatever the framework makes of them.
    const auto name = getSubstituteName (requested);
    if (name.isEmpty())
        return LookAndFeel_V2::getTypefaceForFont (font);

    if (installed.contains (name))
    {
        juce::Font renamed (font);
        renamed.setTypefaceName (name);
        return LookAndFeel_V2::getTypefaceForFont (renamed);
    }

    if (auto face = loadFromCollection (name, font.getTypefaceStyle()))
        return face;
    return LookAndFeel_V2::getTypefaceForFont (font);
}

juce::Typeface::Ptr DefaultLookAndFeel::loadFromCollection (const juce::String& family, const juce::String& style)
{
    const auto* location = pickCollectionFace (family, style);
    if (location == nullptr)
        return nullptr;

    const auto key = family + "\n" + location->name.style;
    {
        const juce::ScopedLock sl (lock);
        const auto known = collectionFaces.find (key);
        if (known != collectionFaces.end())
            return known->second;
    }

    juce::FileInputStream in (location->file);
    if (in.failedToOpen())
        return nullptr;
    const auto data = fontcollection::extractFace (in, location->name.index);
    if (data.isEmpty())
        return nullptr;

    // The framework keeps its own copy of the data.
    auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    if (face == nullptr)
        return nullptr;

    const juce::ScopedLock sl (lock);
    return collectionFaces.emplace (key, face).first->second;
}
