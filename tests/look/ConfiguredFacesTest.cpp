/*
 * Checks how FontconfigFaces finds faces and how DefaultLookAndFeel uses them, on a simulated
 * machine with few fonts. systemFile() locates real font files through the system's configuration,
 * and OwnFontConfiguration links them into a private folder with a configuration that names only
 * that folder. The first tests query FontconfigFaces directly; the later fixture installs a
 * look-and-feel built on it as the process-wide default, then resolves and draws text through it.
 * Because the default, the fallback font and the typeface cache are global, that fixture has to
 * put them back.
 */
#include "LookTestSupport.h"

#include "PrivateFolder.h"
#include "look/DefaultLookAndFeel.h"
#include "look/linux/FontconfigFaces.h"
#include "text/TxtLoader.h"

#include <gtest/gtest.h>

#include <unistd.h> // symlink

namespace
{
// Drawn as the reference picture of a missing glyph: a character that looks the same counts as
// boxed. This works only while none of the faces tested has a glyph for it.
constexpr juce::juce_wchar kUnassigned = 0x10FFFD;

// A font configuration of the test's own: only the files named, in a folder
// of their own, with no system folder and none of the system's aliases.
class OwnFontConfiguration
{
public:
    // An empty list is allowed and gives a working configuration with no fonts. Failures do not
    // throw; they clear ok, which callers check.
    explicit OwnFontConfiguration (const std::vector<juce::File>& fonts)
    {
        const auto dir = folder.folder.getChildFile ("fonts");
        dir.createDirectory();
        // The link is made before ok is consulted, so later fonts are still linked after a
        // failure, and one failure keeps ok false. Links take the font's file name, so two files
        // of the same name would make the second symlink fail.
        for (const auto& font : fonts)
            ok = ::symlink (font.getFullPathName().toRawUTF8(), dir.getChildFile (font.getFileName()).getFullPathName().toRawUTF8())
                     == 0
                 && ok;
        // Naming a cache folder of its own keeps this configuration's cache apart from the user's.
        ok = file().replaceWithText ("<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + dir.getFullPathName()
                                     + "</dir>\n  <cachedir>" + folder.folder.getChildFile ("cache").getFullPathName()
                                     + "</cachedir>\n</fontconfig>\n")
             && ok;
    }

    juce::File file() const { return folder.folder.getChildFile ("fonts.conf"); }
    bool ok = true;

private:
    PrivateFolder folder { "vxm-fonts" };
};

// The file of an installed face, as the system's configuration has it.
juce::File systemFile (const char* family, bool bold)
{
    // A family that is not found gives an empty File, which the fixture's SetUp reports as a font
    // that must be installed.
    FontconfigFaces system;
    const auto face = system.findFamily (family, bold);
    return face ? face->file : juce::File();
}

std::vector<juce::File> dejaVuSans()
{
    return { systemFile ("DejaVu Sans", false), systemFile ("DejaVu Sans", true) };
}

// A CJK face the language list does not name, so that it can only be found by language.
std::vector<juce::File> dejaVuSansAndSerifCjk()
{
    auto files = dejaVuSans();
    files.push_back (systemFile ("Noto Serif CJK SC", false));
    files.push_back (systemFile ("Noto Serif CJK SC", true));
    return files;
}

class ConfiguredFaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so a missing font
        // shows up as such and not as a wrong search result.
        for (const auto& f : dejaVuSansAndSerifCjk())
            ASSERT_TRUE (f.existsAsFile()) << "DejaVu Sans and Noto Serif CJK must be installed (scripts/setup.sh)";
    }
};

TEST_F (ConfiguredFaces, AFamilyIsFoundOnlyWhenItIsInstalledUnderItsOwnName)
{
    OwnFontConfiguration own (dejaVuSans());
    ASSERT_TRUE (own.ok);
    FontconfigFaces faces (own.file());
    ASSERT_TRUE (faces.valid());

    const auto regular = faces.findFamily ("DejaVu Sans", false);
    // The lower-case spelling checks that family names are matched without regard to case.
    const auto bold = faces.findFamily ("dejavu sans", true);
    ASSERT_TRUE (regular && bold);
    EXPECT_EQ (regular->family, "DejaVu Sans");
    EXPECT_EQ (bold->style, "Bold");
    EXPECT_NE (regular->file, bold->file);

    // The system's configuration would put DejaVu Sans or a metric twin in their place.
    for (const auto* absent : { "Liberation Sans", "Arial", "Noto Sans CJK SC", "sans-serif" })
        EXPECT_FALSE (faces.findFamily (absent, false)) << absent;
}

TEST_F (ConfiguredFaces, TheFaceForLanguagesCoversThemAllWhereAnInstalledFaceDoes)
{
    OwnFontConfiguration own (dejaVuSansAndSerifCjk());
    ASSERT_TRUE (own.ok);
    FontconfigFaces faces (own.file());

    // Languages are separated by spaces, so "zh-cn zh-tw" asks for one face that covers both. Only
    // the start of the family is compared, because the CJK family comes in regional variants and
    // any of them will do.
    const struct
    {
        const char* languages;
        bool bold;
        const char* familyStart;
    } cases[] = {
        { "en fr de es it nl ru pt", false, "DejaVu Sans" }, { "en fr de es it nl ru pt", true, "DejaVu Sans" },
        { "zh-cn zh-tw", false, "Noto Serif CJK" },          { "ko", true, "Noto Serif CJK" },
        { "ja", false, "Noto Serif CJK" },
    };
    for (const auto& c : cases)
    {
        const auto face = faces.bestForLanguages (juce::StringArray::fromTokens (c.languages, false), c.bold);
        ASSERT_TRUE (face) << c.languages;
        EXPECT_TRUE (face->family.startsWith (c.familyStart)) << c.languages << ": " << face->family;
        // Comparing the two truth values also catches a bold face returned for a plain request.
        EXPECT_EQ (face->style.containsIgnoreCase ("Bold"), c.bold) << c.languages << ": " << face->style;
        EXPECT_TRUE (face->file.existsAsFile()) << c.languages;
    }
}

TEST_F (ConfiguredFaces, WithoutAFaceForTheLanguageAnyInstalledFaceIsBetterThanNone)
{
    OwnFontConfiguration dejaVuOnly (dejaVuSans());
    FontconfigFaces faces (dejaVuOnly.file());
    // DejaVu Sans does not cover Japanese, but it is all there is, so it must still be returned.
    const auto face = faces.bestForLanguages ({ "ja" }, false);
    ASSERT_TRUE (face);
    EXPECT_EQ (face->family, "DejaVu Sans");

    // With no font at all there is nothing to fall back on, and both searches must come back
    // empty.
    OwnFontConfiguration empty ({});
    FontconfigFaces none (empty.file());
    EXPECT_FALSE (none.bestForLanguages ({ "en" }, false));
    EXPECT_FALSE (none.findFamily ("DejaVu Sans", false));
}

// Every character of every language's texts, in the face the screens ask
// for, as the program's look-and-feel resolves it on a machine whose only
// fonts are DejaVu Sans and a CJK face the language list does not name.
class OnlyDejaVuAndACjkFace : public ConfiguredFaces
{
protected:
    // The previous default is saved before it is replaced. The cache is cleared last, so that
    // typefaces resolved under the earlier look-and-feel are not served again.
    void SetUp() override
    {
        ConfiguredFaces::SetUp();
        ASSERT_TRUE (own.ok);
        auto faces = std::make_unique<FontconfigFaces> (own.file());
        ASSERT_TRUE (faces->valid());
        lookAndFeel = std::make_unique<DefaultLookAndFeel> (std::move (faces));
        previous = &juce::LookAndFeel::getDefaultLookAndFeel();
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
        juce::Typeface::clearTypefaceCache();
    }

    // The default is restored before lookAndFeel is destroyed, so the framework is never left
    // pointing at a deleted object.
    void TearDown() override
    {
        juce::Font::setFallbackFontName ({});
        juce::LookAndFeel::setDefaultLookAndFeel (previous);
        juce::Typeface::clearTypefaceCache();
        lookAndFeel.reset();
    }

    // Being a member, this is built before SetUp runs, which is why SetUp checks own.ok before
    // using the file.
    OwnFontConfiguration own { dejaVuSansAndSerifCjk() };
    std::unique_ptr<DefaultLookAndFeel> lookAndFeel;
    juce::LookAndFeel* previous = nullptr;
};

TEST_F (OnlyDejaVuAndACjkFace, TheLanguageListsFacesResolveToTheFacesForTheirLanguages)
{
    const struct
    {
        const char* requested;
        int style;
        const char* familyStart;
    } cases[] = { { "Arial", juce::Font::plain, "DejaVu Sans" },
                  { "Arial", juce::Font::bold, "DejaVu Sans" },
                  { "Microsoft YaHei", juce::Font::plain, "Noto Serif CJK" },
                  { "Malgun Gothic", juce::Font::bold, "Noto Serif CJK" },
                  { "MS UI Gothic", juce::Font::plain, "Noto Serif CJK" } };
    for (const auto& c : cases)
    {
        // The framework asks the default look-and-feel for the typeface, so this goes through the
        // one installed in SetUp.
        const auto typeface = juce::Font (c.requested, 13.0f, c.style).getTypefacePtr();
        ASSERT_NE (typeface, nullptr) << c.requested;
        EXPECT_TRUE (typeface->getName().startsWith (c.familyStart)) << c.requested << ": " << typeface->getName();
        EXPECT_EQ (typeface->getStyle().contains ("Bold"), c.style == juce::Font::bold)
            << c.requested << ": " << typeface->getStyle();
    }
}

TEST_F (OnlyDejaVuAndACjkFace, EveryLanguageIsDrawnWithNoBlankAndNoMissingGlyph)
{
    // Every character is drawn at the same place and size, so that two pictures can be compared
    // pixel by pixel.
    const auto render = [] (const juce::Font& font, juce::juce_wchar c) {
        return looktest::draw (40, 36, [&] (juce::Graphics& g) {
            g.setColour (juce::Colours::black);
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, juce::String::charToString (c), 6.0f, 26.0f);
            glyphs.draw (g);
        });
    };
    const auto isInk = [] (juce::Colour c) { return c.getAlpha() > 0; };

    auto* texts = TxtLoader::getInstance();
    for (int language = 0; language < languages::kCount; ++language)
    {
        texts->setLanguage (language);
        const auto fontName = texts->getFontName (language);
        // The fallback is the language's own face, so a face left over from the previous language
        // cannot fill a gap and hide it.
        juce::Font::setFallbackFontName (fontName);
        juce::String all = texts->getLanguageName (language);
        for (int n = 0; n < TxtLoader::kMessageCount; ++n)
            all += texts->getMessage (n);

        for (int style : { juce::Font::plain, juce::Font::bold })
        {
            const juce::Font font (fontName, 20.0f, style);
            // The box differs between faces and styles, so the reference is drawn anew for each
            // font.
            const auto box = render (font, kUnassigned);
            juce::String blank, boxed;
            for (auto p = all.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();
                // Whitespace leaves no ink and would be reported as blank. Characters already
                // reported are skipped, so each appears once in the message.
                if (juce::CharacterFunctions::isWhitespace (c) || blank.containsChar (c) || boxed.containsChar (c))
                    continue;
                const auto drawn = render (font, c);
                if (looktest::inkBounds (drawn, isInk).isEmpty())
                    blank += c;
                else if (looktest::sameImages (drawn, box))
                    boxed += c;
            }
            EXPECT_EQ (blank, juce::String()) << "blank in language " << language << ", style " << style;
            EXPECT_EQ (boxed, juce::String()) << "boxes in language " << language << ", style " << style;
        }
    }
    // Drops the shared instance, so that the last language set here does not carry over into later
    // tests.
    TxtLoader::deleteInstance();
}
} // namespace
