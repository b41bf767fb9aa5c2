// Where the texts of each screen go, measured from the laid-out glyphs.
#include "ScreenTestSupport.h"

using namespace screentest;

namespace
{
struct Line
{
    juce::String text;
    float left;
    float top;
};

// The run of `line.text` exists whole, starts at its place and stays on one line.
void expectOneLine (const juce::GlyphArrangement& glyphs, const Line& line, const std::string& context)
{
    const int start = findRun (glyphs, line.text);
    ASSERT_GE (start, 0) << context << ": no run \"" << line.text << "\" in \"" << charactersOf (glyphs) << "\"";
    EXPECT_NEAR (glyphAt (glyphs, start).getLeft(), line.left, kTolerance) << context << ": " << line.text;
    const auto tops = glyphTops (glyphs, start, line.text.length());
    EXPECT_EQ (tops, std::set<float> { line.top }) << context << ": " << line.text;
}

void expectTopsWithin (const std::set<float>& tops, const std::set<float>& required, const std::set<float>& allowed,
                       const std::string& context)
{
    for (float top : required)
        EXPECT_EQ (tops.count (top), 1u) << context << ": no line at " << top;
    for (float top : tops)
        EXPECT_TRUE (required.count (top) + allowed.count (top) > 0) << context << ": unexpected line at " << top;
}

juce::String withModel (const juce::String& message)
{
    return message.replace ("%s", "VXM-Q4");
}

struct VersionCase
{
    int language;
    const char* current;
    const char* update;
    float top;
};

TEST_F (ScreenTest, VersionLinesStartBelowTheInstructionByLanguage)
{
    const VersionCase cases[] = {
        { English, "Current Version: Ver. 1.01", "Update Version: Ver. 1.02", 76.0f },
        { French, "Version actuelle : Ver. 1.01", "Version de la mise à jour : Ver. 1.02", 76.0f },
        { Korean, "현재 버전: Ver. 1.01", "업데이트 버전: Ver. 1.02", 76.0f },
        { Russian, "Текущая версия: 1.01", "Версия обновления: 1.02", 91.0f },
        { Japanese, "現在のバージョン：Ver. 1.01", "アップデートバージョン：Ver. 1.02", 66.0f },
    };
    for (const auto& c : cases)
    {
        show (Screen::ready, c.language, 101, 102);
        const auto context = "language " + std::to_string (c.language);
        expectOneLine (text(), { utf8 (c.current), 40.0f, c.top }, context);
        expectOneLine (text(), { utf8 (c.update), 40.0f, c.top + 13.0f }, context);
    }
}

TEST_F (ScreenTest, ReadyInstructionPlaceByLanguage)
{
    // English and Russian: one block of up to three lines below the headline.
    for (const auto& [language, hintTop, versionsTop] : { std::tuple { English, 36.0f, 76.0f },
                                                          std::tuple { Korean, 36.0f, 76.0f },
                                                          std::tuple { Russian, 51.0f, 91.0f } })
    {
        show (Screen::ready, language);
        const auto context = "language " + std::to_string (language);
        const int hint = findRun (text(), "While pressing the [SHIFT] button");
        ASSERT_GE (hint, 0) << context;
        EXPECT_NEAR (glyphAt (text(), hint).getLeft(), 20.0f, kTolerance) << context;
        EXPECT_NEAR (glyphAt (text(), hint).getTop(), hintTop, kTolerance) << context;
        EXPECT_LT (findRun (text(), "1. While"), 0) << context << ": the step number belongs to the other screens";
        // Headline and its two line breaks, the hint's lines, the two version lines.
        expectTopsWithin (glyphTops (text()), { 20.0f, hintTop, versionsTop, versionsTop + 13.0f },
                          { 33.0f, hintTop + 13.0f, hintTop + 26.0f }, context);
    }

    // Japanese: the two halves of the instruction, each on a line of its own, 13 apart.
    show (Screen::ready, Japanese);
    expectOneLine (text(), { utf8 ("左DECKの[SHIFT]と[SYNC]を押しながらUSBケーブルを"), 20.0f, 36.0f }, "Japanese");
    expectOneLine (text(), { utf8 ("接続し、VXM-Q4をアップデートモードで起動してください。"), 20.0f, 49.0f }, "Japanese");
    expectTopsWithin (glyphTops (text()), { 20.0f, 33.0f, 36.0f, 49.0f, 66.0f, 79.0f }, {}, "Japanese");
}

TEST_F (ScreenTest, VersionsShowHundredthsWithTwoDigits)
{
    const struct
    {
        int device;
        int file;
        const char* current;
        const char* update;
    } cases[] = {
        { 7, 100, "Current Version: Ver. 0.07", "Update Version: Ver. 1.00" },
        { 123, 5, "Current Version: Ver. 1.23", "Update Version: Ver. 0.05" },
        { 999, 10, "Current Version: Ver. 9.99", "Update Version: Ver. 0.10" },
    };
    for (const auto& c : cases)
    {
        show (Screen::ready, English, c.device, c.file);
        EXPECT_GE (findRun (text(), c.current), 0) << charactersOf (text());
        EXPECT_GE (findRun (text(), c.update), 0) << charactersOf (text());
    }
}

struct PromptCase
{
    Screen screen;
    int language;
    const char* headline;
    const char* prompt;
    bool boldIsWider; // the face's bold and plain glyphs differ in width
};

TEST_F (ScreenTest, PromptStartsBelowTheHeadlinesLineBreaks)
{
    const PromptCase cases[] = {
        { Screen::language, English, "Language Selections", "Please select a language.", true },
        { Screen::language, Japanese, "言語選択", "言語を選択してください。", false },
        { Screen::updating, English, "Updating your VXM-Q4 firmware.",
          "Please wait for a few moments until the update process is complete.", true },
        { Screen::updating, German, "Die Firmware Ihres VXM-Q4 wird aktualisiert.",
          "Bitte warten Sie einen Moment, bis das Update abgeschlossen ist.", true },
    };
    for (const auto& c : cases)
    {
        show (c.screen, c.language);
        const auto context = std::string (nameOf (c.screen)) + " in language " + std::to_string (c.language);
        const auto fontName = TxtLoader::getInstance()->getCurrentFontName();
        const juce::String headline = utf8 (c.headline);
        const juce::String prompt = utf8 (c.prompt);

        ASSERT_EQ (findRun (text(), headline), 0) << context << ": " << charactersOf (text());
        expectOneLine (text(), { headline, 20.0f, 20.0f }, context);
        // The two line breaks stay in the arrangement as whitespace, one per line.
        const int breaks = headline.length();
        for (int k = 0; k < 2; ++k)
        {
            const auto& glyph = glyphAt (text(), breaks + k);
            EXPECT_EQ (glyph.getCharacter(), '\n') << context;
            EXPECT_TRUE (glyph.isWhitespace()) << context;
            EXPECT_NEAR (glyph.getTop(), 20.0f + 13.0f * (float) k, kTolerance) << context;
        }
        // The prompt starts where the last line break ends: 20 + 2 x 13.
        const int promptStart = breaks + 2;
        EXPECT_EQ (findRun (text(), prompt.substring (0, 8)), promptStart) << context;
        EXPECT_NEAR (glyphAt (text(), promptStart).getLeft(), 40.0f, kTolerance) << context;
        EXPECT_NEAR (glyphAt (text(), promptStart).getTop(), 46.0f, kTolerance) << context;

        // Headline bold, prompt plain, both 13 high in the language's face.
        const juce::Font bold (fontName, 13.0f, juce::Font::bold);
        const juce::Font plain (fontName, 13.0f, juce::Font::plain);
        EXPECT_NEAR (scaleOfRunIn (text(), 0, headline, bold), 1.0f, 0.001f) << context;
        if (c.boldIsWider)
        {
            EXPECT_EQ (scaleOfRunIn (text(), 0, headline, plain), 0.0f) << context;
        }
        // The prompt may be squeezed into its line, to no less than 0.7.
        const float promptScale = scaleOfRunIn (text(), promptStart, prompt.substring (0, 8), plain);
        EXPECT_GE (promptScale, 0.7f) << context;
        EXPECT_EQ (glyphTops (text(), promptStart, text().getNumGlyphs() - promptStart), std::set<float> { 46.0f })
            << context << ": the prompt fits one line when squeezed";
        EXPECT_LE (promptScale, 1.0001f) << context;
        if (c.boldIsWider)
        {
            EXPECT_EQ (scaleOfRunIn (text(), promptStart, prompt.substring (0, 8), bold), 0.0f) << context;
        }
        for (int i = 0; i < text().getNumGlyphs(); ++i)
            EXPECT_NEAR (glyphAt (text(), i).getBounds().getHeight(), 13.0f, kTolerance) << context << ", glyph " << i;
    }
}

TEST_F (ScreenTest, BadUpdateFileScreenShowsOnlyItsMessageWhateverTheState)
{
    for (int state : { StateNotRecognized, StateReady, StateUpdating, StateFinished, StateFailed })
    {
        auto& c = make (false);
        c.setState (state);
        EXPECT_EQ (charactersOf (text()), "There is an error in the update file.") << "state " << state;
        expectOneLine (text(), { "There is an error in the update file.", 105.0f, 20.0f },
                       "state " + std::to_string (state));
        // From now on the controller's requests change nothing.
        c.setState (StateFinished);
        EXPECT_EQ (MainComponentProbe::screenState (c), state);
    }
}

TEST_F (ScreenTest, LanguageScreenComesFirstAlsoWithoutAValidFile)
{
    auto& c = make (false);
    EXPECT_EQ (MainComponentProbe::screenState (c), StateSelectLanguage);
    EXPECT_EQ (findRun (text(), "Language Selections"), 0) << charactersOf (text());
    EXPECT_GT (findRun (text(), "Please select a language."), 0) << charactersOf (text());
    EXPECT_TRUE (MainComponentProbe::languageBox (c).isVisible());
    EXPECT_TRUE (MainComponentProbe::okButton (c).isVisible());
    EXPECT_TRUE (MainComponentProbe::cancelButton (c).isVisible());
}

TEST_F (ScreenTest, StateOutsideTheKnownOnesLaysOutNothing)
{
    for (int state : { 6, -1, kStateOutsideAll })
    {
        auto& c = make();
        ASSERT_GT (text().getNumGlyphs(), 0); // the language screen
        c.setState (state);
        EXPECT_EQ (text().getNumGlyphs(), 0) << "state " << state;
    }
}

TEST_F (ScreenTest, RecoveryStepsOneLineBoxesNeverTakeASecondLine)
{
    for (int language = 0; language < languages::kCount; ++language)
        for (Screen screen : { Screen::notRecognized, Screen::failed })
        {
            show (screen, language);
            const auto& texts = *TxtLoader::getInstance();
            const auto context = std::string (nameOf (screen)) + " in language " + std::to_string (language);
            const bool japanese = language == Japanese;
            const bool threeLines = language == SimplifiedChinese || language == TraditionalChinese || language == Korean;
            const float restartTop = japanese ? 65.0f : threeLines ? 75.0f : 88.0f;

            if (screen == Screen::notRecognized)
                expectOneLine (text(), { withModel (texts.getMessage (20)), 105.0f, 20.0f }, context);
            else
                expectOneLine (text(), { texts.getMessage (18), 105.0f, 20.0f }, context);
            expectOneLine (text(), { texts.getMessage (23), 105.0f, restartTop }, context);

            if (japanese)
            {
                expectOneLine (text(), { utf8 ("1. 左DECKの[SHIFT]と[SYNC]を押しながらUSBケーブルを"), 105.0f, 36.0f }, context);
                expectOneLine (text(), { withModel (texts.getMessage (22)), 105.0f, 49.0f }, context);
                expectTopsWithin (glyphTops (text()), { 20.0f, 36.0f, 49.0f, 65.0f }, {}, context);
            }
            else
            {
                const int step = findRun (text(), "1. While pressing the [SHIFT]");
                ASSERT_GE (step, 0) << context;
                EXPECT_NEAR (glyphAt (text(), step).getTop(), 36.0f, kTolerance) << context;
                const std::set<float> stepLines = threeLines ? std::set<float> { 49.0f, 62.0f }
                                                             : std::set<float> { 49.0f, 62.0f, 75.0f };
                expectTopsWithin (glyphTops (text()), { 20.0f, 36.0f, restartTop }, stepLines, context);
            }
        }
}

TEST_F (ScreenTest, EveryTextStaysInsideItsBoxAtTheRight)
{
    const struct
    {
        int width;
        int height;
        std::vector<int> languages;
    } sizes[] = {
        { 406, 156, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { 400, 150, { English, Russian, Japanese } },
        { 320, 200, { English, German, SimplifiedChinese, Japanese } },
    };
    for (const auto& size : sizes)
        for (int language : size.languages)
            for (Screen screen : { Screen::language, Screen::notRecognized, Screen::ready, Screen::updating,
                                   Screen::finished, Screen::failed, Screen::badFile })
            {
                show (screen, language, 101, 102, size.width, size.height);
                const float right = (float) size.width - 20.0f;
                ASSERT_GT (text().getNumGlyphs(), 0);
                for (int i = 0; i < text().getNumGlyphs(); ++i)
                {
                    const auto& glyph = glyphAt (text(), i);
                    if (glyph.isWhitespace())
                        continue;
                    EXPECT_LE (glyph.getRight(), right + 0.5f)
                        << nameOf (screen) << " in language " << language << " at " << size.width << " x "
                        << size.height << ": '" << juce::String::charToString (glyph.getCharacter()) << "'";
                }
            }
}
} // namespace
