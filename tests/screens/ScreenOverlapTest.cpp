// At the content size the main window really gives its component, no text of
// any screen, in any language, draws into a button, the language box or the
// progress bar: a text placed from the top collides with a child placed from
// the bottom or the right edge as soon as the size comes out a few pixels
// short.
#include "ScreenTestSupport.h"

#include "app/MainWindowFrame.h"

using namespace screentest;

namespace
{
constexpr Screen kAllScreens[] = { Screen::language, Screen::notRecognized, Screen::ready, Screen::updating,
                                   Screen::finished, Screen::failed,   Screen::badFile };

// Versions with wide digits in both lines of the ready screen.
constexpr int kDeviceVersion = 108;
constexpr int kFileVersion = 103;

struct NamedBox
{
    const char* name;
    juce::Rectangle<float> bounds;
};

std::vector<NamedBox> visibleChildren (MainComponent& c)
{
    std::vector<NamedBox> boxes;
    auto add = [&boxes] (const char* name, const juce::Component& child) {
        if (child.isVisible())
            boxes.push_back ({ name, child.getBounds().toFloat() });
    };
    add ("OK button", MainComponentProbe::okButton (c));
    add ("Cancel button", MainComponentProbe::cancelButton (c));
    add ("language box", MainComponentProbe::languageBox (c));
    add ("progress bar", MainComponentProbe::progressBar (c));
    return boxes;
}

// The ink of a glyph as painted: its outline's bounds, empty for a space.
juce::Rectangle<float> inkOf (const juce::PositionedGlyph& glyph)
{
    juce::Path outline;
    glyph.createPath (outline);
    return outline.getBounds();
}

std::string describe (const juce::Rectangle<float>& r)
{
    return r.toString().toStdString();
}
} // namespace

TEST_F (ScreenTest, NoTextDrawsIntoAChildOnAnyScreenInAnyLanguage)
{
    const int width = mainwindow::kContentWidth;
    const int height = mainwindow::kContentHeight;

    for (const auto screen : kAllScreens)
        for (int language = 0; language < languages::kCount; ++language)
        {
            auto& c = show (screen, language, kDeviceVersion, kFileVersion, width, height);
            const auto children = visibleChildren (c);
            const auto& glyphs = text();
            ASSERT_GT (glyphs.getNumGlyphs(), 0) << nameOf (screen) << ", language " << language;

            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            {
                const auto& glyph = glyphAt (glyphs, i);
                const auto ink = inkOf (glyph);
                if (ink.isEmpty())
                    continue;
                for (const auto& child : children)
                    EXPECT_FALSE (ink.intersects (child.bounds))
                        << nameOf (screen) << " screen at " << width << " x " << height << ", language "
                        << language << ": glyph '" << juce::String::charToString (glyph.getCharacter())
                        << "' (" << i << ") at " << describe (ink) << " draws into the " << child.name << " at "
                        << describe (child.bounds) << "\n  text: " << charactersOf (glyphs);
            }
        }
}
