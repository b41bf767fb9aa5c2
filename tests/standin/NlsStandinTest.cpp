// The stand-in's national-language calls: the Linux user's settings, and the
// simulated PC's settings where a test made them.
#include "win32.h"

#include "bench/Locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Saves an environment variable and puts it back afterwards.
class SavedVariable
{
public:
    explicit SavedVariable (const char* variableName) : name (variableName)
    {
        if (const char* value = std::getenv (name))
            saved = value;
    }
    ~SavedVariable()
    {
        if (saved)
            ::setenv (name, saved->c_str(), 1);
        else
            ::unsetenv (name);
    }
    void set (const char* value) const
    {
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

std::vector<std::string>* collected = nullptr;
size_t stopAfter = 0;

BOOL CALLBACK collect (LPSTR locale)
{
    collected->push_back (locale);
    return collected->size() < stopAfter ? TRUE : FALSE;
}

std::vector<std::string> enumerate (DWORD flags, BOOL* result = nullptr, size_t limit = 100000)
{
    std::vector<std::string> locales;
    collected = &locales;
    stopAfter = limit;
    const BOOL ok = EnumSystemLocalesA (collect, flags);
    collected = nullptr;
    if (result != nullptr)
        *result = ok;
    return locales;
}

bool isLocaleString (const std::string& s)
{
    if (s.size() != 8)
        return false;
    for (const char c : s)
        if (! std::isxdigit (static_cast<unsigned char> (c)) || std::islower (static_cast<unsigned char> (c)))
            return false;
    return true;
}

bool contains (const std::vector<std::string>& list, const std::string& entry)
{
    for (const auto& e : list)
        if (e == entry)
            return true;
    return false;
}

class NlsStandinTest : public ::testing::Test
{
protected:
    void SetUp() override { bench::useSystemLocale(); }
    void TearDown() override { bench::useSystemLocale(); }

    SavedVariable lcAll { "LC_ALL" };
    SavedVariable lcMessages { "LC_MESSAGES" };
    SavedVariable lang { "LANG" };
    SavedVariable path { "PATH" };
};

struct EnvironmentCase
{
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    LANGID expected;
};

const EnvironmentCase environmentCases[] = {
    { nullptr, nullptr, "fr_CA.UTF-8", 0x0C0C },
    { nullptr, nullptr, "pt_BR.utf8", 0x0416 },
    { nullptr, nullptr, "pt_PT.UTF-8", 0x0816 },
    { nullptr, nullptr, "zh_CN.UTF-8", 0x0804 },
    { nullptr, nullptr, "zh_TW.UTF-8", 0x0404 },
    { nullptr, nullptr, "zh_HK.UTF-8", 0x0C04 },
    { nullptr, nullptr, "ko_KR.UTF-8", 0x0412 },
    { nullptr, nullptr, "ja_JP.eucJP", 0x0411 },
    { nullptr, nullptr, "de_AT", 0x0C07 },
    { nullptr, nullptr, "nl_BE@euro", 0x0813 },
    { nullptr, nullptr, "ru_RU.KOI8-R", 0x0419 },
    { nullptr, nullptr, "es_ES.UTF-8", 0x0C0A },
    { nullptr, nullptr, "it_IT.UTF-8", 0x0410 },
    { nullptr, nullptr, "pl_PL.UTF-8", 0x0415 },
    { nullptr, nullptr, "fr", 0x040C },         // language only: its usual region
    { nullptr, nullptr, "fr_SN.UTF-8", 0x040C }, // region not listed: the language's usual one
    { nullptr, nullptr, "en_GB.UTF-8", 0x0809 },
    { nullptr, nullptr, "C", 0x0409 },
    { nullptr, nullptr, "POSIX", 0x0409 },
    { nullptr, nullptr, "xx_YY.UTF-8", 0x0409 },
    { nullptr, nullptr, nullptr, 0x0409 },
    { "de_DE.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8", 0x0407 }, // LC_ALL first
    { nullptr, "ko_KR.UTF-8", "en_US.UTF-8", 0x0412 },       // then LC_MESSAGES
    { "", "", "ja_JP.UTF-8", 0x0411 },                        // empty ones do not count
    { "", "zh_TW", "en_US", 0x0404 },
};
} // namespace

TEST_F (NlsStandinTest, UserLanguageFollowsTheLocaleEnvironment)
{
    for (const auto& c : environmentCases)
    {
        SCOPED_TRACE (std::string ("LC_ALL=") + (c.lcAll ? c.lcAll : "(unset)") + " LC_MESSAGES="
                      + (c.lcMessages ? c.lcMessages : "(unset)") + " LANG=" + (c.lang ? c.lang : "(unset)"));
        lcAll.set (c.lcAll);
        lcMessages.set (c.lcMessages);
        lang.set (c.lang);
        EXPECT_EQ (GetUserDefaultLangID(), c.expected);
    }
}

TEST_F (NlsStandinTest, SimulatedPcOverridesTheUserLanguageUntilReset)
{
    lcAll.set (nullptr);
    lcMessages.set (nullptr);
    lang.set ("fr_FR.UTF-8");
    bench::setUserLanguage (0x0411);
    EXPECT_EQ (GetUserDefaultLangID(), 0x0411);
    bench::useSystemLocale();
    EXPECT_EQ (GetUserDefaultLangID(), 0x040C);
}

TEST_F (NlsStandinTest, SimulatedLocalesAreHandedOutInOrderUntilTheCallbackStops)
{
    const std::vector<std::string> locales = { "00000409", "0000040C", "00000411" };
    bench::setInstalledLocales (locales);
    BOOL ok = FALSE;
    EXPECT_EQ (enumerate (LCID_INSTALLED, &ok), locales);
    EXPECT_TRUE (ok);

    EXPECT_EQ (enumerate (LCID_INSTALLED, &ok, 2), (std::vector<std::string> { "00000409", "0000040C" }));
    EXPECT_TRUE (ok);

    // The supported list covers the installed ones and the languages the stand-in knows.
    const auto supported = enumerate (LCID_SUPPORTED, &ok);
    EXPECT_TRUE (ok);
    for (const char* locale : { "00000409", "0000040C", "00000411", "00000804", "00000C04", "00000416", "00000816" })
        EXPECT_TRUE (contains (supported, locale)) << locale;
}

TEST_F (NlsStandinTest, FailingEnumerationCallsNoCallback)
{
    bench::setInstalledLocales ({ "0000040C" });
    bench::setLocaleEnumerationFails (true);
    BOOL ok = TRUE;
    EXPECT_TRUE (enumerate (LCID_INSTALLED, &ok).empty());
    EXPECT_FALSE (ok);
}

TEST_F (NlsStandinTest, BadArgumentsFail)
{
    SetLastError (0);
    EXPECT_FALSE (EnumSystemLocalesA (nullptr, LCID_INSTALLED));
    EXPECT_EQ (GetLastError(), static_cast<DWORD> (ERROR_INVALID_PARAMETER));

    for (const DWORD flags : { 0u, 3u, 8u })
    {
        SCOPED_TRACE (flags);
        BOOL ok = TRUE;
        EXPECT_TRUE (enumerate (flags, &ok).empty());
        EXPECT_FALSE (ok);
    }
}

TEST_F (NlsStandinTest, InstalledLocalesAreWindowsOwnWhateverTheLocaleListSays)
{
    // A stand-in `locale` command first on the PATH: a system with English alone.
    char folder[] = "/tmp/vxm-locale-XXXXXX";
    ASSERT_NE (::mkdtemp (folder), nullptr);
    const std::string script = std::string (folder) + "/locale";
    {
        std::ofstream out (script);
        out << "#!/bin/sh\n"
               "[ \"$1\" = \"-a\" ] || exit 1\n"
               "printf 'C\\nC.utf8\\nPOSIX\\nen_US.utf8\\n'\n";
    }
    ASSERT_EQ (::chmod (script.c_str(), 0755), 0);
    path.set ((std::string (folder) + ":" + (std::getenv ("PATH") ? std::getenv ("PATH") : "/usr/bin:/bin")).c_str());

    BOOL ok = FALSE;
    const auto locales = enumerate (LCID_INSTALLED, &ok);
    EXPECT_TRUE (ok);
    // One locale of each of the twelve languages: English, French, German,
    // Spanish, Italian, Dutch, Russian, Portuguese, Chinese (PRC and Taiwan),
    // Korean, Japanese.
    for (const char* wanted : { "00000409", "0000040C", "00000407", "00000C0A", "00000410", "00000413", "00000419",
                                "00000816", "00000804", "00000404", "00000412", "00000411" })
        EXPECT_NE (std::find (locales.begin(), locales.end(), wanted), locales.end()) << wanted;
    EXPECT_EQ (enumerate (LCID_SUPPORTED, &ok), locales);

    ::unlink (script.c_str());
    ::rmdir (folder);
}

TEST_F (NlsStandinTest, RealSystemLocalesAreWindowsLocaleStrings)
{
    BOOL ok = FALSE;
    const auto locales = enumerate (LCID_INSTALLED, &ok);
    EXPECT_TRUE (ok);
    for (size_t i = 0; i < locales.size(); ++i)
    {
        EXPECT_TRUE (isLocaleString (locales[i])) << locales[i];
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE (locales[i], locales[j]);
    }
}
