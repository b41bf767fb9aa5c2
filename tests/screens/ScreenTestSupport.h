// A main component on an empty machine with every language installed, the
// program's own look-and-feel, and ways to find texts in its screen.
#pragma once

#include "PrivateFolder.h"

#include "UpdateFileBuilder.h"

#include "bench/Locale.h"
#include "look/DefaultLookAndFeel.h"
#include "main/MainComponent.h"
#include "main/MainComponentProbe.h"
#include "text/TxtLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace screentest
{
using languages::English;
using languages::French;
using languages::German;
using languages::Japanese;
using languages::Korean;
using languages::Russian;
using languages::SimplifiedChinese;
using languages::TraditionalChinese;

constexpr int kStateOutsideAll = 42;
constexpr float kTolerance = 0.01f;

inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// The screens as the user meets them, with the state that shows each.
enum class Screen
{
    language,
    notRecognized,
    ready,
    updating,
    finished,
    failed,
    badFile
};

inline const char* nameOf (Screen s)
{
    switch (s)
    {
        case Screen::language: return "language";
        case Screen::notRecognized: return "not-recognized";
        case Screen::ready: return "ready";
        case Screen::updating: return "updating";
        case Screen::finished: return "finished";
        case Screen::failed: return "failed";
        case Screen::badFile: return "bad-file";
    }
    return "?";
}

inline int stateOf (Screen s)
{
    switch (s)
    {
        case Screen::language: return StateSelectLanguage;
        case Screen::notRecognized: return StateNotRecognized;
        case Screen::ready: return StateReady;
        case Screen::updating: return StateUpdating;
        case Screen::finished: return StateFinished;
        case Screen::failed: return StateFailed;
        case Screen::badFile: return StateReady;
    }
    return -1;
}

class ScreenTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
    DefaultLookAndFeel lookAndFeel;
    PrivateFolder privateFolder { "screens-test" };
    juce::File folder = privateFolder.folder;

    ScreenTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        bench::setUserLanguage (0x0409);
        bench::setInstalledLocales ({ "00000409", "0000040C", "00000407", "0000040A", "00000410", "00000413",
                                      "00000419", "00000816", "00000804", "00000404", "00000412", "00000411" });
    }

    ~ScreenTest() override
    {
        component.reset();
        bench::useSystemLocale();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // A component whose update folder holds a sound file of `fileVersion`,
    // or none at all.
    MainComponent& make (bool validFile = true, int fileVersion = 102, int width = 406, int height = 156)
    {
        const auto file = folder.getChildFile (MainComponent::kUpdateFileName);
        file.deleteFile();
        if (validFile)
        {
            updfile::FileLayout layout;
            updfile::setVersion (layout, fileVersion);
            for (std::size_t k = 0; k < layout.sections.size(); ++k)
                layout.sections[k].data = updfile::patternData (32, static_cast<uint32_t> (k + 7));
            EXPECT_TRUE (updfile::writeBytes (
                file.getFullPathName().toStdString(),
                updfile::buildUpdateFile (layout)));
        }
        MainComponentSeams seams;
        seams.updateFolder = folder;
        seams.requestQuit = [] {};
        if (adjustSeams)
            adjustSeams (seams);
        component = std::make_unique<MainComponent> (seams);
        EXPECT_EQ (MainComponentProbe::fileValid (*component), validFile ? 1 : 0);
        component->setSize (width, height);
        return *component;
    }

    // Puts the component on a screen in a language, as the user gets there:
    // the language chosen first, then the state.
    MainComponent& show (Screen screen, int language = English, int deviceVersion = 101, int fileVersion = 102,
                         int width = 406, int height = 156)
    {
        auto& c = make (screen != Screen::badFile, fileVersion, width, height);
        selectLanguage (language);
        MainComponentProbe::setDeviceFirmware (c, deviceVersion);
        if (screen != Screen::language)
            c.setState (stateOf (screen));
        return c;
    }

    void selectLanguage (int language)
    {
        MainComponentProbe::languageBox (*component).setSelectedId (language + 1, juce::sendNotificationSync);
    }

    const juce::GlyphArrangement& text() const { return MainComponentProbe::screenText (*component); }

    // Changes a test makes to the component's seams before it is made.
    std::function<void (MainComponentSeams&)> adjustSeams;
    std::unique_ptr<MainComponent> component;
};

inline const juce::PositionedGlyph& glyphAt (const juce::GlyphArrangement& glyphs, int index)
{
    return *(glyphs.begin() + index);
}

// The horizontal scale at which the glyphs from `start` show `text` laid out
// in `font`: every glyph's width is its width in that font times the same
// factor. 0 when they do not come from that font.
inline float scaleOfRunIn (const juce::GlyphArrangement& glyphs, int start, const juce::String& text,
                           const juce::Font& font)
{
    juce::GlyphArrangement reference;
    reference.addLineOfText (font, text, 0.0f, 0.0f);
    if (start < 0 || reference.getNumGlyphs() == 0 || start + reference.getNumGlyphs() > glyphs.getNumGlyphs())
        return 0.0f;
    auto widthOf = [] (const juce::PositionedGlyph& g) { return g.getRight() - g.getLeft(); };
    float scale = 0.0f;
    for (int i = 0; i < reference.getNumGlyphs(); ++i)
    {
        const float wanted = widthOf (glyphAt (reference, i));
        const float actual = widthOf (glyphAt (glyphs, start + i));
        if (wanted <= 0.0f)
            continue;
        if (scale == 0.0f)
            scale = actual / wanted;
        else if (std::abs (actual - wanted * scale) > 0.01f)
            return 0.0f;
    }
    return scale;
}

// Index of the first glyph of the run whose characters are `wanted`; -1 when there is none.
inline int findRun (const juce::GlyphArrangement& glyphs, const juce::String& wanted)
{
    const int length = wanted.length();
    for (int start = 0; start + length <= glyphs.getNumGlyphs(); ++start)
    {
        int i = 0;
        while (i < length && glyphAt (glyphs, start + i).getCharacter() == wanted[i])
            ++i;
        if (i == length)
            return start;
    }
    return -1;
}

inline std::string charactersOf (const juce::GlyphArrangement& glyphs)
{
    juce::String all;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        all += juce::String::charToString (glyphAt (glyphs, i).getCharacter());
    return all.toStdString();
}

// The distinct tops of the glyphs, rounded to a hundredth.
inline std::set<float> glyphTops (const juce::GlyphArrangement& glyphs, int start = 0, int count = -1)
{
    std::set<float> tops;
    const int end = count < 0 ? glyphs.getNumGlyphs() : start + count;
    for (int i = start; i < end; ++i)
        tops.insert (std::round (glyphAt (glyphs, i).getTop() * 100.0f) / 100.0f);
    return tops;
}
} // namespace screentest
