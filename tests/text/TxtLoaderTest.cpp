// The shared loader: getters, bounds, language switching.
#include "TextTestSupport.h"

#include <climits>

class TxtLoaderTest : public SimulatedLanguageTest
{
protected:
    void SetUp() override { useMachine (0x0409, { "00000409", "0000040C", "00000411" }); }
};

TEST_F (TxtLoaderTest, IndicesOutOfRangeGiveTheEmptyText)
{
    auto* texts = TxtLoader::getInstance();
    ASSERT_FALSE (texts->getMessage (3).isEmpty());

    for (const int n : { 24, 25, -1, INT_MIN, INT_MAX })
    {
        SCOPED_TRACE (n);
        EXPECT_TRUE (texts->getMessage (n).isEmpty());
    }
    for (const int i : { 12, -1, INT_MIN })
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (texts->getLanguageName (i).isEmpty());
        EXPECT_TRUE (texts->getFontName (i).isEmpty());
        EXPECT_FALSE (texts->isLanguageAvailable (i));
    }
    // Every out-of-range answer is the one empty string the loader owns.
    EXPECT_EQ (&texts->getMessage (24), &texts->getLanguageName (-1));
}

TEST_F (TxtLoaderTest, ListBlockGivesNamesAndTypefacesByIndex)
{
    auto* texts = TxtLoader::getInstance();
    EXPECT_EQ (utf8 (texts->getLanguageName (0)), "English");
    EXPECT_EQ (utf8 (texts->getLanguageName (6)), "Русский");
    EXPECT_EQ (utf8 (texts->getLanguageName (11)), "日本語");
    EXPECT_EQ (utf8 (texts->getFontName (7)), "Arial");
    EXPECT_EQ (utf8 (texts->getFontName (9)), "Microsoft YaHei");
    EXPECT_EQ (utf8 (texts->getFontName (11)), "MS UI Gothic");
}

TEST_F (TxtLoaderTest, SettingTheCurrentLanguageDoesNotReparse)
{
    auto* texts = TxtLoader::getInstance();
    ASSERT_EQ (texts->currentLanguage, 0);

    // A reparse would put the table's "Start" back.
    TxtLoaderProbe::message (*texts, 5) = "marker";
    texts->setLanguage (0);
    EXPECT_EQ (utf8 (texts->getMessage (5)), "marker");

    texts->setLanguage (1);
    EXPECT_EQ (texts->currentLanguage, 1);
    EXPECT_EQ (utf8 (texts->getMessage (5)), "Démarrer");
    EXPECT_EQ (utf8 (texts->getMessage (3)), "Programme de mise à jour");
}

TEST_F (TxtLoaderTest, LanguageWithoutTableChangesNothing)
{
    auto* texts = TxtLoader::getInstance();
    texts->setLanguage (11);
    const auto japaneseStart = utf8 (texts->getMessage (5));

    for (const int i : { 12, -1, 100, INT_MIN })
    {
        SCOPED_TRACE (i);
        texts->setLanguage (i);
        EXPECT_EQ (texts->currentLanguage, 11);
        EXPECT_EQ (utf8 (texts->getMessage (5)), japaneseStart);
        EXPECT_EQ (utf8 (texts->getCurrentFontName()), "MS UI Gothic");
    }
}

TEST_F (TxtLoaderTest, SwitchingLanguageReplacesEveryMessageAndTheFont)
{
    auto* texts = TxtLoader::getInstance();
    texts->setLanguage (11);
    EXPECT_EQ (utf8 (texts->getMessage (22)), "接続し、%sをアップデートモードで起動してください。");
    EXPECT_EQ (utf8 (texts->getCurrentFontName()), "MS UI Gothic");

    // Back to a table whose message 22 is empty: nothing of Japanese is left.
    texts->setLanguage (2);
    EXPECT_TRUE (texts->getMessage (22).isEmpty());
    EXPECT_EQ (utf8 (texts->getMessage (7)), "Schließen");
    EXPECT_EQ (utf8 (texts->getCurrentFontName()), "Arial");
}

TEST_F (TxtLoaderTest, BeforeTheFirstLanguageThereIsNoCurrentFont)
{
    auto texts = TxtLoaderProbe::constructUnshared();
    EXPECT_EQ (texts->currentLanguage, -1);
    EXPECT_TRUE (texts->getCurrentFontName().isEmpty());
    EXPECT_TRUE (texts->getMessage (3).isEmpty());
    // The list block is read at construction already.
    EXPECT_EQ (utf8 (texts->getFontName (0)), "Arial");
    EXPECT_EQ (utf8 (texts->getLanguageName (1)), "Français");
}

TEST_F (TxtLoaderTest, DeleteInstanceForgetsTheInstance)
{
    TxtLoader::deleteInstance(); // none yet: harmless
    auto* first = TxtLoader::getInstance();
    first->setLanguage (4);
    TxtLoader::deleteInstance();

    auto* second = TxtLoader::getInstance();
    EXPECT_EQ (second->currentLanguage, 0); // a fresh choice, not the old state
    EXPECT_EQ (utf8 (second->getMessage (5)), "Start");
}
