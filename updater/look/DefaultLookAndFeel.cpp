#include "look/DefaultLookAndFeel.h"

#include "look/FontCollection.h"
#include "look/GlyphFallbackTypeface.h"

namespace
{
struct Substitute
{
    const char* windowsFace;
    const char* replacement;
    const char* languages; // the languages of the language list drawn in the face, as fontconfig names them
};

// Arial's metric twin, and the script faces of the Chinese, Korean and
// Japanese user interface faces. Both Chinese tables use one face.
const Substitute kSubstitutes[] = {
    { "Arial", "Liberation Sans", "en fr de es it nl ru pt" },
    { "Microsoft YaHei", "Noto Sans CJK SC", "zh-cn zh-tw" },
    { "Malgun Gothic", "Noto Sans CJK KR", "ko" },
    { "MS UI Gothic", "Noto Sans CJK JP", "ja" },
};

const Substitute* substituteFor (const juce::String& name)
{
    for (const auto& s : kSubstitutes)
        if (name.equalsIgnoreCase (s.windowsFace))
            return &s;
    return nullptr;
}

bool isPlaceholder (const juce::String& name)
{
    return name == juce::Font::getDefaultSansSerifFontName() || name == juce::Font::getDefaultSerifFontName()
           || name == juce::Font::getDefaultMonospacedFontName();
}

juce::String replacementFor (const juce::String& name)
{
    const auto* s = substituteFor (name);
    return s != nullptr ? s->replacement : juce::String();
}

bool isCollectionFile (const juce::File& file)
{
    return file.hasFileExtension ("ttc;otc");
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

DefaultLookAndFeel::DefaultLookAndFeel() : DefaultLookAndFeel (SystemFaces::forThisMachine())
{
}

DefaultLookAndFeel::DefaultLookAndFeel (std::unique_ptr<SystemFaces> faces)
    : installed (juce::Font::findAllTypefaceNames()), systemFaces (std::move (faces))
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
    if (isPlaceholder (requested))
        return LookAndFeel_V2::getTypefaceForFont (font);

    // The machine's account of its faces is the whole truth where it has one.
    if (systemFaces != nullptr)
    {
        if (auto face = findSystemFace (font))
            return face;
        return LookAndFeel_V2::getTypefaceForFont (font);
    }

    if (installed.contains (requested))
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

juce::Typeface::Ptr DefaultLookAndFeel::findSystemFace (const juce::Font& font)
{
    const auto requested = font.getTypefaceName();
    const bool bold = font.isBold();

    for (const auto& name : { requested, replacementFor (requested) })
        if (name.isNotEmpty())
            if (const auto face = systemFaces->findFamily (name, bold))
                if (auto typeface = loadSystemFace (font, *face))
                    return typeface;

    const auto* substitute = substituteFor (requested);
    if (substitute == nullptr)
        return nullptr;
    if (const auto face = systemFaces->bestForLanguages (juce::StringArray::fromTokens (substitute->languages, false), bold))
        return loadSystemFace (font, *face);
    return nullptr;
}

juce::Typeface::Ptr DefaultLookAndFeel::loadSystemFace (const juce::Font& font, const SystemFaces::Face& face)
{
    // The framework draws the faces of its own list as it always has; it
    // reads no collection files.
    if (! isCollectionFile (face.file) && installed.contains (face.family)
        && juce::Font::findAllTypefaceStyles (face.family).contains (face.style))
    {
        juce::Font renamed (font);
        renamed.setTypefaceName (face.family);
        renamed.setTypefaceStyle (face.style);
        return LookAndFeel_V2::getTypefaceForFont (renamed);
    }
    return loadFromFile (face.file, isCollectionFile (face.file) ? face.index : -1,
                         face.family + "\n" + face.style);
}

juce::Typeface::Ptr DefaultLookAndFeel::loadFromCollection (const juce::String& family, const juce::String& style)
{
    const auto* location = pickCollectionFace (family, style);
    if (location == nullptr)
        return nullptr;
    return loadFromFile (location->file, location->name.index, family + "\n" + location->name.style);
}

juce::Typeface::Ptr DefaultLookAndFeel::loadFromFile (const juce::File& file, int index, const juce::String& key)
{
    {
        const juce::ScopedLock sl (lock);
        const auto known = loadedFaces.find (key);
        if (known != loadedFaces.end())
            return known->second;
    }

    juce::MemoryBlock data;
    if (index < 0)
    {
        if (! file.loadFileAsData (data))
            return nullptr;
    }
    else
    {
        juce::FileInputStream in (file);
        if (in.failedToOpen())
            return nullptr;
        data = fontcollection::extractFace (in, index);
    }
    if (data.isEmpty())
        return nullptr;

    // The framework keeps its own copy of the data.
    auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    if (face == nullptr)
        return nullptr;

    const juce::ScopedLock sl (lock);
    return loadedFaces.emplace (key, face).first->second;
}
