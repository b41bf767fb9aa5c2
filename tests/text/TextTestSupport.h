// Shared helpers of the text tests: a window into TxtLoader's private parts,
// and a fixture that sets the simulated PC's language and cleans up after.
#pragma once

#include "text/TxtLoader.h"

#include "bench/Locale.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct TxtLoaderProbe
{
    // A loader built as creation step 1 builds it, not stored as the shared one.
    static std::unique_ptr<TxtLoader> constructUnshared() { return std::unique_ptr<TxtLoader> (new TxtLoader()); }

    static juce::String& message (TxtLoader& loader, int n) { return loader.messages[n]; }

    static int unquoteEntry (const char* line, char* output) { return TxtLoader::unquoteEntry (line, output); }
};

inline std::string utf8 (const juce::String& text)
{
    return text.toStdString();
}

class SimulatedLanguageTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        TxtLoader::deleteInstance();
        bench::useSystemLocale();
    }

    static void useMachine (uint16_t userLanguage, const std::vector<std::string>& installedLocales)
    {
        bench::setUserLanguage (userLanguage);
        bench::setInstalledLocales (installedLocales);
    }
};
