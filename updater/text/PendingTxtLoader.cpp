// Placeholder until the text tables land: English titles only.
#include "text/TxtLoader.h"

namespace { TxtLoader* sharedTexts = nullptr; }

TxtLoader* TxtLoader::getInstance()
{
    if (sharedTexts == nullptr)
        sharedTexts = new TxtLoader();
    return sharedTexts;
}
void TxtLoader::deleteInstance()
{
    delete sharedTexts;
    sharedTexts = nullptr;
}
TxtLoader::TxtLoader()
{
    messages[3] = "Updater Program";
    languageAvailable[0] = true;
    languageNames[0] = "English";
    fontNames[0] = "Arial";
    currentLanguage = 0;
}
TxtLoader::~TxtLoader() = default;
const juce::String& TxtLoader::getMessage (int n) const { return n >= 0 && n < kMessageCount ? messages[n] : emptyText; }
const juce::String& TxtLoader::getLanguageName (int i) const { return i >= 0 && i < kLanguageCount ? languageNames[i] : emptyText; }
const juce::String& TxtLoader::getFontName (int i) const { return i >= 0 && i < kLanguageCount ? fontNames[i] : emptyText; }
const juce::String& TxtLoader::getCurrentFontName() const { return getFontName (currentLanguage); }
bool TxtLoader::isLanguageAvailable (int i) const { return i >= 0 && i < kLanguageCount && languageAvailable[i]; }
void TxtLoader::setLanguage (int) {}
int TxtLoader::readSection (const unsigned char*, size_t, const char*, juce::String*, int) { return 0; }
int TxtLoader::chooseStartLanguage() { return 0; }
