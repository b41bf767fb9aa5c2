// The children of each screen: which buttons show with which labels and
// where, the language box and the progress bar; and what a language choice
// changes.
#include "ScreenTestSupport.h"

#include <optional>

using namespace screentest;

namespace
{
struct ButtonExpectation
{
    bool visible;
    const char* label = "";
    int fromRight = 0; // x = W - fromRight
};

struct ChildrenRow
{
    const char* what;
    std::optional<Screen> screen; // none: a state outside the known ones
    ButtonExpectation ok;
    ButtonExpectation cancel;
    bool languageBox;
    bool progressBar;
};

const ButtonExpectation hidden { false };

const ChildrenRow childrenTable[] = {
    { "language", Screen::language, { true, "OK", 120 }, { true, "Cancel", 230 }, true, false },
    { "not recognized", Screen::notRecognized, hidden, { true, "Close", 120 }, false, false },
    { "ready", Screen::ready, { true, "Start", 120 }, { true, "Close", 230 }, false, false },
    { "updating", Screen::updating, hidden, hidden, false, true },
    { "finished", Screen::finished, hidden, { true, "OK", 120 }, false, false },
    { "failed", Screen::failed, hidden, { true, "OK", 120 }, false, false },
    { "bad update file", Screen::badFile, hidden, { true, "OK", 120 }, false, false },
    { "state outside the known ones", std::nullopt, hidden, hidden, false, false },
};

void expectButton (ZuzuvButton& button, const ButtonExpectation& expected, int width, int height,
                   const std::string& context)
{
    EXPECT_EQ (button.isVisible(), expected.visible) << context;
    if (! expected.visible)
        return;
    EXPECT_EQ (button.getButtonText(), juce::String (expected.label)) << context;
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (width - expected.fromRight, height - 40, 100, 20)) << context;
}

void expectChildren (MainComponent& c, const ChildrenRow& row, const std::string& context)
{
    const int width = c.getWidth();
    const int height = c.getHeight();
    expectButton (MainComponentProbe::okButton (c), row.ok, width, height, context + ", OK button");
    expectButton (MainComponentProbe::cancelButton (c), row.cancel, width, height, context + ", Cancel button");

    auto& box = MainComponentProbe::languageBox (c);
    auto& bar = MainComponentProbe::progressBar (c);
    EXPECT_EQ (box.isVisible(), row.languageBox) << context;
    EXPECT_EQ (bar.isVisible(), row.progressBar) << context;
    // They share one place and never show together.
    const juce::Rectangle<int> place (20, height - 80, width - 40, 20);
    EXPECT_EQ (box.getBounds(), place) << context;
    EXPECT_EQ (bar.getBounds(), place) << context;
}

TEST_F (ScreenTest, ButtonsBoxAndBarOfEveryScreen)
{
    for (const auto& row : childrenTable)
        for (const auto& [width, height] : { std::pair { 406, 156 }, std::pair { 400, 150 }, std::pair { 520, 240 } })
        {
            const auto context = std::string (row.what) + " at " + std::to_string (width) + " x "
                                 + std::to_string (height);
            if (row.screen)
                show (*row.screen, English, 101, 102, width, height);
            else
                make (true, 102, width, height).setState (kStateOutsideAll);
            expectChildren (*component, row, context);

            // Resizing places everything anew from the new size.
            component->setSize (width + 37, height + 11);
            expectChildren (*component, row, context + ", resized");
        }
}

struct LanguageCase
{
    int language;
    const char* title;
    const char* headline;
    const char* prompt;
    const char* ok;
    const char* cancel;
    const char* fontName;
};

TEST_F (ScreenTest, ChoosingALanguageRelaysOutTextsLabelsAndTitle)
{
    const LanguageCase cases[] = {
        { French, "Programme de mise à jour", "Choix de la langue", "Veuillez choisir une langue.", "OK", "Annuler",
          "Arial" },
        { Russian, "Программа обновления", "Выбор языка", "Выберите язык.", "OK", "Отмена", "Arial" },
        { Korean, "업데이트 프로그램", "언어 선택", "언어를 선택하십시오.", "확인", "취소", "Malgun Gothic" },
        { Japanese, "アップデートプログラム", "言語選択", "言語を選択してください。", "OK", "キャンセル", "MS UI Gothic" },
        { English, "Updater Program", "Language Selections", "Please select a language.", "OK", "Cancel", "Arial" },
    };

    juce::Component window;
    window.setName ("VXMUpdateProgram");
    auto& c = make();
    window.addAndMakeVisible (c);

    for (const auto& expected : cases)
    {
        const auto context = "language " + std::to_string (expected.language);
        selectLanguage (expected.language);
        EXPECT_EQ (TxtLoader::getInstance()->currentLanguage, expected.language) << context;

        EXPECT_EQ (window.getName(), utf8 (expected.title)) << context;
        EXPECT_EQ (findRun (text(), utf8 (expected.headline)), 0) << context << ": " << charactersOf (text());
        EXPECT_GT (findRun (text(), utf8 (expected.prompt)), 0) << context << ": " << charactersOf (text());
        EXPECT_EQ (MainComponentProbe::okButton (c).getButtonText(), utf8 (expected.ok)) << context;
        EXPECT_EQ (MainComponentProbe::cancelButton (c).getButtonText(), utf8 (expected.cancel)) << context;

        // The language's face draws the texts and whatever another face lacks.
        EXPECT_EQ (juce::Font::getFallbackFontName(), juce::String (expected.fontName)) << context;
        EXPECT_NEAR (scaleOfRunIn (text(), 0, utf8 (expected.headline), juce::Font (expected.fontName, 13.0f, juce::Font::bold)),
                     1.0f, 0.001f)
            << context;
    }
    window.removeChildComponent (&c);
}

class ChangeCounter : public juce::ComboBox::Listener
{
public:
    void comboBoxChanged (juce::ComboBox*) override { ++changes; }
    int changes = 0;
};

TEST_F (ScreenTest, ShownLanguageBoxFollowsTheLanguageWithoutNotifying)
{
    auto& c = make();
    auto& box = MainComponentProbe::languageBox (c);
    ChangeCounter counter;
    box.addListener (&counter);

    TxtLoader::getInstance()->setLanguage (Russian);
    c.updateScreen();
    EXPECT_EQ (box.getSelectedId(), Russian + 1);
    EXPECT_EQ (box.getText(), utf8 ("Русский"));
    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (findRun (text(), utf8 ("Выбор языка")), 0);

    // Off the language screen the box stays hidden.
    c.setState (StateReady);
    EXPECT_FALSE (box.isVisible());
    EXPECT_EQ (counter.changes, 0);
    box.removeListener (&counter);
}
} // namespace
