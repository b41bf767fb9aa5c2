// The start language: the user's language ID against the installed locales.
#include "TextTestSupport.h"

namespace
{
using namespace languages;

constexpr unsigned bit (int language) { return 1u << language; }

struct StartCase
{
    const char* what;
    uint16_t userLanguage;
    std::vector<std::string> installedLocales;
    bool enumerationFails;
    int expectedLanguage;
    unsigned expectedAvailable; // one bit per language index
};

const StartCase startCases[] = {
    { "French (Canada) with a French locale", 0x0C0C, { "00000409", "0000040C" }, false, French, bit (English) | bit (French) },
    { "French (Canada) without a French locale", 0x0C0C, { "00000409" }, false, English, bit (English) },
    { "Portuguese (Brazil) with a Brazilian locale", 0x0416, { "00000416" }, false, Portuguese, bit (English) | bit (Portuguese) },
    { "Portuguese (Portugal) with a Brazilian locale", 0x0816, { "00000416" }, false, Portuguese, bit (English) | bit (Portuguese) },
    { "Chinese (PRC) with a Chinese locale", 0x0804, { "00000804" }, false, SimplifiedChinese,
      bit (English) | bit (SimplifiedChinese) | bit (TraditionalChinese) },
    { "Chinese (Hong Kong) with a PRC locale", 0x0C04, { "00000804" }, false, TraditionalChinese,
      bit (English) | bit (SimplifiedChinese) | bit (TraditionalChinese) },
    { "Chinese (Taiwan) with a Taiwan locale", 0x0404, { "00000404" }, false, TraditionalChinese,
      bit (English) | bit (SimplifiedChinese) | bit (TraditionalChinese) },
    { "Chinese (Macao) with a Chinese locale", 0x1404, { "00000C04" }, false, TraditionalChinese,
      bit (English) | bit (SimplifiedChinese) | bit (TraditionalChinese) },
    { "Chinese (Singapore) with a Chinese locale", 0x1004, { "00000804" }, false, TraditionalChinese,
      bit (English) | bit (SimplifiedChinese) | bit (TraditionalChinese) },
    { "Chinese (Traditional) with a Chinese locale", 0x7C04, { "00000404" }, false, TraditionalChinese,
      bit (English) | bit (SimplifiedChinese) | bit (TraditionalChinese) },
    { "another Chinese ID with a Chinese locale", 0x0004, { "00000804" }, false, English,
      bit (English) | bit (SimplifiedChinese) | bit (TraditionalChinese) },
    { "Chinese (PRC) without a Chinese locale", 0x0804, { "00000409", "00000411" }, false, English, bit (English) | bit (Japanese) },
    { "Chinese (Hong Kong) without a Chinese locale", 0x0C04, {}, false, English, bit (English) },
    { "Polish, not among the twelve", 0x0415, { "00000415", "0000040C", "00000804" }, false, English,
      bit (English) | bit (French) | bit (SimplifiedChinese) | bit (TraditionalChinese) },
    { "failed enumeration leaves only English", 0x040C, { "0000040C", "00000407" }, true, English, bit (English) },
    { "German (Austria) with a German locale", 0x0C07, { "00000407" }, false, German, bit (English) | bit (German) },
    { "Spanish (Spain) with a Mexican locale", 0x0C0A, { "0000080A" }, false, Spanish, bit (English) | bit (Spanish) },
    { "Italian", 0x0410, { "00000410" }, false, Italian, bit (English) | bit (Italian) },
    { "Dutch (Belgium) with a Dutch locale", 0x0813, { "00000413" }, false, Dutch, bit (English) | bit (Dutch) },
    { "Russian", 0x0419, { "00000419" }, false, Russian, bit (English) | bit (Russian) },
    { "Korean", 0x0412, { "00000412" }, false, Korean, bit (English) | bit (Korean) },
    { "Japanese", 0x0411, { "00000411", "00000412" }, false, Japanese, bit (English) | bit (Japanese) | bit (Korean) },
    { "English (UK) on a machine with no locales", 0x0809, {}, false, English, bit (English) },
    { "hexadecimal digits compared without regard to case", 0x040C, { "0000040c" }, false, French, bit (English) | bit (French) },
    { "strings too short to compare are skipped", 0x0411, { "", "1", "00000411" }, false, Japanese, bit (English) | bit (Japanese) },
};
} // namespace

class StartLanguageTest : public SimulatedLanguageTest
{
};

TEST_F (StartLanguageTest, FollowsUserLanguageAndInstalledLocales)
{
    for (const auto& c : startCases)
    {
        SCOPED_TRACE (c.what);
        useMachine (c.userLanguage, c.installedLocales);
        bench::setLocaleEnumerationFails (c.enumerationFails);

        auto* texts = TxtLoader::getInstance();
        EXPECT_EQ (texts->currentLanguage, c.expectedLanguage);
        unsigned available = 0;
        for (int i = 0; i < languages::kCount; ++i)
            if (texts->isLanguageAvailable (i))
                available |= bit (i);
        EXPECT_EQ (available, c.expectedAvailable);

        TxtLoader::deleteInstance();
        bench::useSystemLocale();
    }
}

TEST_F (StartLanguageTest, StartLanguageTableIsLoaded)
{
    useMachine (0x0C0C, { "0000040C" });
    auto* texts = TxtLoader::getInstance();
    ASSERT_EQ (texts->currentLanguage, French);
    EXPECT_EQ (utf8 (texts->getMessage (5)), "Démarrer");
    EXPECT_EQ (utf8 (texts->getCurrentFontName()), "Arial");
}

TEST_F (StartLanguageTest, ChoiceIsMadeAgainForANewInstance)
{
    useMachine (0x0411, { "00000411" });
    ASSERT_EQ (TxtLoader::getInstance()->currentLanguage, Japanese);
    EXPECT_EQ (TxtLoader::getInstance(), TxtLoader::getInstance());

    TxtLoader::deleteInstance();
    useMachine (0x0412, { "00000412" });
    auto* texts = TxtLoader::getInstance();
    EXPECT_EQ (texts->currentLanguage, Korean);
    EXPECT_FALSE (texts->isLanguageAvailable (Japanese));
    EXPECT_EQ (utf8 (texts->getCurrentFontName()), "Malgun Gothic");
}
