// The simulated PC's language settings. Until a test sets them, the stand-in
// answers from the real system: the user language from LC_ALL, LC_MESSAGES or
// LANG, the installed locales from the system's locale list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#ifndef BENCH_API
#  define BENCH_API __attribute__((visibility("default")))
#endif

namespace bench
{
// The Windows language ID that GetUserDefaultLangID answers.
BENCH_API void setUserLanguage (uint16_t languageId);

// The locale strings that EnumSystemLocalesA hands out, in this order
// (normally eight hexadecimal digits, "0000040C"; passed through unchanged).
BENCH_API void setInstalledLocales (const std::vector<std::string>& locales);

// EnumSystemLocalesA fails without calling its callback while this is set.
BENCH_API void setLocaleEnumerationFails (bool fails);

// Back to the real system for all three.
BENCH_API void useSystemLocale();
} // namespace bench
