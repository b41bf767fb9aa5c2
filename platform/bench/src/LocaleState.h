// What the simulated PC says about languages, read by the stand-in's
// national-language calls. Unset fields mean "ask the real system".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench
{
struct LocaleSettings
{
    std::optional<uint16_t> userLanguage;
    std::optional<std::vector<std::string>> installedLocales;
    bool enumerationFails = false;
};

// A copy of the current settings, so callers never hold the lock.
LocaleSettings currentLocaleSettings();
} // namespace bench
