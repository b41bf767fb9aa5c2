// What a screen reader gets from the accessibility layer on every screen
// in every language: the window's title, the screen's texts as static text
// in reading order, the box or the bar, the buttons by label, the progress
// value; and the announcement of a new screen.
#include "AccessTestSupport.h"

#include "main/FormatText.h"

using namespace accesstest;

namespace
{
struct Element
{
    juce::AccessibilityRole role;
    juce::String title;
    const juce::AccessibilityHandler* handler;
};

void collect (const juce::AccessibilityHandler& handler, std::vector<Element>& into)
{
    for (auto* child : handler.getChildren())
    {
        into.push_back ({ child->getRole(), child->getTitle(), child });
        collect (*child, into);
    }
}

juce::String withoutWhitespace (const juce::String& s)
{
    return s.removeCharacters (" \t\r\n\xc2\xa0");
}

juce::String message (int n)
{
    return TxtLoader::getInstance()->getMessage (n);
}

juce::String model()
{
    return message (2);
}

// The first text each screen shows, and its buttons' labels from left to right.
struct ScreenFacts
{
    Screen screen;
    std::function<juce::String()> firstText;
    std::vector<int> buttonLabels;
};

const ScreenFacts screenFacts[] = {
    { Screen::language, [] { return message (8); }, { 6, 4 } },
    { Screen::notRecognized, [] { return formatText (message (20), { model() }); }, { 7 } },
    { Screen::ready, [] { return formatText (message (12), { model() }); }, { 7, 5 } },
    { Screen::updating, [] { return formatText (message (15), { model() }); }, {} },
    { Screen::finished, [] { return formatText (message (17), { model() }); }, { 4 } },
    { Screen::failed, [] { return message (18); }, { 4 } },
    { Screen::badFile, [] { return message (10); }, { 4 } },
};

class AccessibilityTreeTest : public ShownScreenTest
{
protected:
    std::vector<Element> tree()
    {
        std::vector<Element> elements;
        if (auto* root = window.getAccessibilityHandler())
            collect (*root, elements);
        return elements;
    }
};
} // namespace

TEST_F (AccessibilityTreeTest, EveryScreenInEveryLanguage)
{
    for (int language = 0; language < languages::kCount; ++language)
        for (const auto& facts : screenFacts)
        {
            SCOPED_TRACE (std::string (nameOf (facts.screen)) + " in language " + std::to_string (language));
            auto& c = showInWindow (facts.screen, language);
            ASSERT_EQ (TxtLoader::getInstance()->currentLanguage, language);
            if (facts.screen == Screen::updating)
            {
                MainComponentProbe::setProgress (c, 0.375);
                MainComponentProbe::progressBar (c).repaint();
            }

            auto* root = window.getAccessibilityHandler();
            ASSERT_NE (root, nullptr);
            EXPECT_EQ (root->getTitle(), message (3));

            const auto elements = tree();
            juce::String texts;
            std::vector<juce::String> staticTexts;
            std::vector<juce::String> buttons;
            int progressBars = 0;
            int lastOrder = 0; // texts, then the box or the bar, then the buttons
            for (const auto& e : elements)
            {
                int order = 0;
                switch (e.role)
                {
                    case juce::AccessibilityRole::staticText:
                        order = 1;
                        staticTexts.push_back (e.title);
                        texts += e.title;
                        break;
                    case juce::AccessibilityRole::comboBox:
                        order = 2;
                        EXPECT_EQ (facts.screen, Screen::language);
                        break;
                    case juce::AccessibilityRole::progressBar:
                    {
                        order = 2;
                        ++progressBars;
                        auto* value = e.handler->getValueInterface();
                        ASSERT_NE (value, nullptr);
                        EXPECT_DOUBLE_EQ (value->getCurrentValue(), 0.375);
                        break;
                    }
                    case juce::AccessibilityRole::button:
                        order = 3;
                        buttons.push_back (e.title);
                        break;
                    default:
                        break;
                }
                if (order == 0)
                    continue;
                EXPECT_GE (order, lastOrder) << "out of reading order: " << e.title;
                lastOrder = order;
            }

            // The screen's own words, all of them and in the order it shows them.
            ASSERT_FALSE (staticTexts.empty());
            EXPECT_EQ (staticTexts.front(), facts.firstText().trim());
            EXPECT_EQ (withoutWhitespace (texts), withoutWhitespace (juce::String (charactersOf (text()))));

            std::vector<juce::String> labels;
            for (int n : facts.buttonLabels)
                labels.push_back (message (n));
            EXPECT_EQ (buttons, labels);
            EXPECT_EQ (progressBars, facts.screen == Screen::updating ? 1 : 0);
        }
}

TEST_F (AccessibilityTreeTest, ANewScreenIsAnnouncedWithItsTexts)
{
    auto& c = showInWindow (Screen::language);
    EXPECT_TRUE (announcements.empty()) << "the first screen is read with the window";

    press (kReturn);
    ASSERT_EQ (MainComponentProbe::screenState (c), StateNotRecognized);
    ASSERT_EQ (announcements.size(), 1u);
    EXPECT_TRUE (announcements[0].startsWith (formatText (message (20), { model() }))) << announcements[0];
    EXPECT_TRUE (announcements[0].contains (message (23))) << announcements[0];

    // A rebuild of the same screen is no news.
    c.setBounds (0, 0, 400, 150);
    c.updateScreen();
    EXPECT_EQ (announcements.size(), 1u);

    c.setState (StateReady);
    ASSERT_EQ (announcements.size(), 2u);
    EXPECT_TRUE (announcements[1].startsWith (formatText (message (12), { model() }))) << announcements[1];
}
