// The simulated PC's language settings, one small object behind a lock,
// read by the stand-in through seam/SystemSource.h.
#include "seam/SystemSource.h"

#include "bench/Locale.h"

#include <mutex>

namespace bench
{
namespace
{
std::mutex settingsLock;

seam::LocaleSettings& settings()
{
    static seam::LocaleSettings current;
    return current;
}
} // namespace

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
    settings() = seam::LocaleSettings {};
}
} // namespace bench

seam::LocaleSettings seam::localeSettings()
{
    std::lock_guard<std::mutex> guard (bench::settingsLock);
    return bench::settings();
}
