// National-language calls of the stand-in. The simulated PC decides when a
// test has set the language state; otherwise the Linux user's locale
// environment gives the user language, and the installed locales are those
// every supported Windows installs. The Linux system's own locale list
// (`locale -a`) says which locales its C library can format in, which has no
// bearing on which languages a program may show its own texts in.
#include "seam/SystemSource.h"

#include "standin/nls.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr DWORD kErrorInvalidFlags = 1004;
constexpr LANGID kEnglishUnitedStates = 0x0409;

struct LocaleName
{
    const char* name; // "ll_RR", or "ll" for the language's usual region
    LANGID id;
};

// POSIX locale names and their Windows language IDs. A language's first row
// also answers for the bare language code and for regions not listed.
constexpr LocaleName knownLocales[] = {
    { "en_US", 0x0409 }, { "en_GB", 0x0809 }, { "en_AU", 0x0C09 }, { "en_CA", 0x1009 },
    { "en_NZ", 0x1409 }, { "en_IE", 0x1809 }, { "en_ZA", 0x1C09 }, { "en_IN", 0x4009 },
    { "fr_FR", 0x040C }, { "fr_BE", 0x080C }, { "fr_CA", 0x0C0C }, { "fr_CH", 0x100C }, { "fr_LU", 0x140C },
    { "de_DE", 0x0407 }, { "de_CH", 0x0807 }, { "de_AT", 0x0C07 }, { "de_LU", 0x1007 }, { "de_LI", 0x1407 },
    { "es_ES", 0x0C0A }, { "es_MX", 0x080A }, { "es_AR", 0x2C0A }, { "es_CO", 0x240A },
    { "es_CL", 0x340A }, { "es_PE", 0x280A }, { "es_VE", 0x200A }, { "es_US", 0x540A },
    { "it_IT", 0x0410 }, { "it_CH", 0x0810 },
    { "nl_NL", 0x0413 }, { "nl_BE", 0x0813 },
    { "ru_RU", 0x0419 },
    { "pt_BR", 0x0416 }, { "pt_PT", 0x0816 },
    { "zh_CN", 0x0804 }, { "zh_TW", 0x0404 }, { "zh_HK", 0x0C04 }, { "zh_SG", 0x1004 }, { "zh_MO", 0x1404 },
    { "ko_KR", 0x0412 },
    { "ja_JP", 0x0411 },
    { "pl_PL", 0x0415 }, { "cs_CZ", 0x0405 }, { "da_DK", 0x0406 }, { "el_GR", 0x0408 },
    { "fi_FI", 0x040B }, { "hu_HU", 0x040E }, { "nb_NO", 0x0414 }, { "sv_SE", 0x041D },
    { "tr_TR", 0x041F }, { "uk_UA", 0x0422 }, { "ar_SA", 0x0401 }, { "he_IL", 0x040D },
    { "th_TH", 0x041E }, { "id_ID", 0x0421 }, { "vi_VN", 0x042A },
};

// "fr_CA.UTF-8@euro" -> { "fr", "CA" }; language lower case, region upper case.
void splitLocaleName (const std::string& locale, std::string& language, std::string& region)
{
    language.clear();
    region.clear();
    std::string* part = &language;
    for (const char c : locale)
    {
        if (c == '.' || c == '@')
            break;
        if ((c == '_' || c == '-') && part == &language)
        {
            part = &region;
            continue;
        }
        *part += static_cast<char> (part == &language ? std::tolower (static_cast<unsigned char> (c))
                                                      : std::toupper (static_cast<unsigned char> (c)));
    }
}

// The Windows language ID of a POSIX locale name, 0 when the language is unknown.
LANGID languageIdOf (const std::string& locale)
{
    std::string language, region;
    splitLocaleName (locale, language, region);
    if (language.empty())
        return 0;

    LANGID firstOfLanguage = 0;
    for (const auto& known : knownLocales)
    {
        const std::string name (known.name);
        if (name.compare (0, name.find ('_'), language) != 0)
            continue;
        if (firstOfLanguage == 0)
            firstOfLanguage = known.id;
        if (! region.empty() && name.substr (name.find ('_') + 1) == region)
            return known.id;
    }
    return firstOfLanguage;
}

std::string localeString (LCID lcid)
{
    char text[16];
    std::snprintf (text, sizeof (text), "%08X", static_cast<unsigned> (lcid));
    return text;
}

void addOnce (std::vector<std::string>& list, const std::string& entry)
{
    for (const auto& existing : list)
        if (existing == entry)
            return;
    list.push_back (entry);
}

// The locales of the table, which every supported Windows lists as installed.
std::vector<std::string> windowsInstalledLocales()
{
    std::vector<std::string> result;
    for (const auto& known : knownLocales)
        addOnce (result, localeString (known.id));
    return result;
}

std::vector<std::string> supportedLocales (const std::vector<std::string>& installed)
{
    std::vector<std::string> result;
    for (const auto& known : knownLocales)
        addOnce (result, localeString (known.id));
    for (const auto& entry : installed)
        addOnce (result, entry);
    return result;
}

const char* userLocaleFromEnvironment()
{
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if (const char* value = std::getenv (variable); value != nullptr && *value != '\0')
            return value;
    return nullptr;
}
} // namespace

STANDIN_API LANGID WINAPI GetUserDefaultLangID()
{
    const auto settings = seam::localeSettings();
    if (settings.userLanguage)
        return *settings.userLanguage;

    if (const char* locale = userLocaleFromEnvironment())
        if (const LANGID id = languageIdOf (locale); id != 0)
            return id;
    return kEnglishUnitedStates;
}

STANDIN_API BOOL WINAPI EnumSystemLocalesA (LOCALE_ENUMPROCA callback, DWORD flags)
{
    if (callback == nullptr)
    {
        SetLastError (ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (flags != LCID_INSTALLED && flags != LCID_SUPPORTED)
    {
        SetLastError (kErrorInvalidFlags);
        return FALSE;
    }

    const auto settings = seam::localeSettings();
    if (settings.enumerationFails)
    {
        SetLastError (ERROR_GEN_FAILURE);
        return FALSE;
    }

    const auto installed = settings.installedLocales ? *settings.installedLocales : windowsInstalledLocales();
    const auto locales = flags == LCID_INSTALLED ? installed : supportedLocales (installed);
    for (const auto& locale : locales)
    {
        // The callback gets its own writable copy, as Windows hands out a buffer.
        std::vector<char> text (locale.begin(), locale.end());
        text.push_back ('\0');
        if (! callback (text.data()))
            break;
    }
    return TRUE;
}
