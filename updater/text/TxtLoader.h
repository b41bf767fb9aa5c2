#pragma once

#include "text/Languages.h"

#include <juce_core/juce_core.h>

// The shared store of the program's texts: the twelve message tables and the
// language list block embedded in the program, the start language, and the
// messages of the current language.
class TxtLoader
{
public:
    static constexpr int kMessageCount = 24;
    static constexpr int kMaxLineBytes = 2047; // longer lines are cut to this

    static TxtLoader* getInstance();
    static void deleteInstance();

    virtual ~TxtLoader();

    const juce::String& getMessage (int n) const;
    const juce::String& getLanguageName (int i) const;
    const juce::String& getFontName (int i) const;
    const juce::String& getCurrentFontName() const;
    bool isLanguageAvailable (int i) const;
    void setLanguage (int i);

    int currentLanguage = -1; // read directly by the language box

    // Parses `block` and writes the data entries of `wantedSection` into
    // destination[0 .. count-1], at most maxCount; returns count.
    static int readSection (const unsigned char* block, size_t blockLength, const char* wantedSection,
                            juce::String* destination, int maxCount);

private:
    friend struct TxtLoaderProbe;      // tests' window into the loader
    friend struct InstalledLocaleSink; // the locale enumeration's way to the flags

    TxtLoader();
    int chooseStartLanguage();
    void noteInstalledLocale (const char* locale);

    // Copies the entry text of a data line (NUL-terminated, at most
    // kMaxLineBytes) into output, resolving escapes; returns its length.
    static int unquoteEntry (const char* line, char* output);

    juce::String emptyText;
    bool languageAvailable[languages::kCount] {};
    juce::String fontNames[languages::kCount];
    juce::String languageNames[languages::kCount];
    juce::String messages[kMessageCount];

    JUCE_DECLARE_NON_COPYABLE (TxtLoader)
};
