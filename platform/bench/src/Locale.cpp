// The simulated PC's language settings, one small object behind a lock.
#include "LocaleState.h"

#include "bench/Locale.h"

#include <mutex>

namespace bench
{
namespace
{
std::mutex settingsLock;

LocaleSettings& settings()
{
    static LocaleSettings current;
    return current;
}
} // namespace

LocaleSettings currentLocaleSettings()
{
    std::lock_guard<std::mutex> guard (settingsLock);
    return settings();
}

void setUserLanguage (uint16_t languageId)
{
    std::lock_guard<std::mutex> guard (settingsLock);
    settings().userLanguage = languageId;
}

void setInstalledLocales (const std::vector<std::string>& locales)
{
    std::lock_guard<std::mutex> guard (settingsLock);
    settings().installedLocales = locales;
}

void setLocaleEnumerationFails (bool fails)
{
    std::lock_guard<std::mutex> guard (settingsLock);
    settings().enumerationFails = fails;
}

void useSystemLocale()
{
    std::lock_guard<std::mutex> guard (settingsLock);
    settings() = LocaleSettings {};
}
} // namespace bench
