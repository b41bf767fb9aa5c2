// Parsing of the embedded text blocks, the start language and the messages
// of the current language.
#include "text/TxtLoader.h"

#include "text/EmbeddedTexts.h"
#include "win32.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
TxtLoader* sharedInstance = nullptr;

// Windows language IDs, by language index.
constexpr WORD kLanguageIds[languages::kCount] = {
    0x0409, 0x040C, 0x0407, 0x040A, 0x0410, 0x0413, 0x0419, 0x0816, 0x0804, 0x0404, 0x0412, 0x0411,
};
constexpr int kPrimaryChinese = 0x04;
constexpr WORD kChineseSimplifiedPrc = 0x0804;
constexpr WORD kChineseTraditionalIds[] = { 0x0404, 0x0C04, 0x1404, 0x1004, 0x7C04 };

constexpr const char* kMessageSection = "STR";
constexpr const char* kFontSection = "FONT_WIN";
constexpr const char* kLanguageNameSection = "LANG";
constexpr const char* kEndKeyword = "EOF";
// The keywords a section line is searched for after "EOF", in this order.
constexpr const char* kSectionKeywords[] = { kFontSection, kLanguageNameSection, kMessageSection };

int primaryLanguageOf (WORD languageId)
{
    return languageId & 0xFF;
}

bool isTraditionalChineseId (WORD languageId)
{
    return std::find (std::begin (kChineseTraditionalIds), std::end (kChineseTraditionalIds), languageId)
           != std::end (kChineseTraditionalIds);
}
} // namespace

// The locale enumeration calls back with nothing but the locale string; the
// flags are reached through the shared instance, stored before the choice runs.
struct InstalledLocaleSink
{
    static BOOL CALLBACK onInstalledLocale (LPSTR locale)
    {
        if (locale == nullptr)
            return FALSE;
        TxtLoader::getInstance()->noteInstalledLocale (locale);
        return TRUE;
    }
};

TxtLoader* TxtLoader::getInstance()
{
    if (sharedInstance == nullptr)
    {
        sharedInstance = new TxtLoader();
        sharedInstance->setLanguage (sharedInstance->chooseStartLanguage());
    }
    return sharedInstance;
}

void TxtLoader::deleteInstance()
{
    auto* instance = sharedInstance;
    sharedInstance = nullptr;
    delete instance;
}

TxtLoader::TxtLoader()
{
    const auto& list = vxm::texts::languageListBlock;
    readSection (list.bytes, list.length, kFontSection, fontNames, languages::kCount);
    readSection (list.bytes, list.length, kLanguageNameSection, languageNames, languages::kCount);
}

TxtLoader::~TxtLoader() = default;

const juce::String& TxtLoader::getMessage (int n) const
{
    return static_cast<unsigned> (n) < static_cast<unsigned> (kMessageCount) ? messages[n] : emptyText;
}

const juce::String& TxtLoader::getLanguageName (int i) const
{
    return static_cast<unsigned> (i) < static_cast<unsigned> (languages::kCount) ? languageNames[i] : emptyText;
}

const juce::String& TxtLoader::getFontName (int i) const
{
    return static_cast<unsigned> (i) < static_cast<unsigned> (languages::kCount) ? fontNames[i] : emptyText;
}

const juce::String& TxtLoader::getCurrentFontName() const
{
    return getFontName (currentLanguage);
}

bool TxtLoader::isLanguageAvailable (int i) const
{
    return static_cast<unsigned> (i) < static_cast<unsigned> (languages::kCount) && languageAvailable[i];
}

void TxtLoader::setLanguage (int i)
{
    // An index without a table changes nothing.
    if (static_cast<unsigned> (i) >= static_cast<unsigned> (languages::kCount) || i == currentLanguage)
        return;
    currentLanguage = i;
    const auto& table = vxm::texts::messageTables[i];
    readSection (table.bytes, table.length, kMessageSection, messages, kMessageCount);
}

int TxtLoader::chooseStartLanguage()
{
    languageAvailable[languages::English] = true;
    std::fill (std::begin (languageAvailable) + 1, std::end (languageAvailable), false);

    if (! EnumSystemLocalesA (&InstalledLocaleSink::onInstalledLocale, LCID_INSTALLED))
        std::fill (std::begin (languageAvailable) + 1, std::end (languageAvailable), false);

    const WORD userLanguage = GetUserDefaultLangID();
    const int primary = primaryLanguageOf (userLanguage);

    if (primary == kPrimaryChinese)
    {
        if (userLanguage == kChineseSimplifiedPrc)
            return languageAvailable[languages::SimplifiedChinese] ? languages::SimplifiedChinese : languages::English;
        if (isTraditionalChineseId (userLanguage))
            return languageAvailable[languages::TraditionalChinese] ? languages::TraditionalChinese : languages::English;
        return languages::English;
    }

    for (int i = 0; i < languages::kCount; ++i)
        if (primaryLanguageOf (kLanguageIds[i]) == primary)
            return languageAvailable[i] ? i : languages::English;
    return languages::English;
}

void TxtLoader::noteInstalledLocale (const char* locale)
{
    // A locale counts for every language with the same primary language,
    // whatever its sub-language: compare the last two hexadecimal digits.
    const size_t length = std::strlen (locale);
    if (length < 2)
        return;
    const char* tail = locale + length - 2;
    for (int i = 1; i < languages::kCount; ++i)
    {
        char digits[3];
        std::snprintf (digits, sizeof (digits), "%02x", static_cast<unsigned> (primaryLanguageOf (kLanguageIds[i])));
        if (std::tolower (static_cast<unsigned char> (tail[0])) == digits[0]
            && std::tolower (static_cast<unsigned char> (tail[1])) == digits[1])
            languageAvailable[i] = true;
    }
}

int TxtLoader::readSection (const unsigned char* block, size_t blockLength, const char* wantedSection,
                            juce::String* destination, int maxCount)
{
    if (block == nullptr || wantedSection == nullptr || destination == nullptr || maxCount <= 0)
        return 0;

    char line[kMaxLineBytes + 1];
    char entry[kMaxLineBytes + 1];
    const char* currentSection = nullptr;
    int count = 0;
    size_t position = 0;

    while (position < blockLength)
    {
        const unsigned char* start = block + position;
        const size_t remaining = blockLength - position;
        const auto* lineFeed = static_cast<const unsigned char*> (std::memchr (start, '\n', remaining));
        const size_t lineLength = lineFeed != nullptr ? static_cast<size_t> (lineFeed - start) : remaining;
        position += lineFeed != nullptr ? lineLength + 1 : lineLength;

        // The text ends at the CR; a NUL ends it too, and the rest of an
        // overlong line is dropped rather than read as a line of its own.
        const size_t limit = std::min (lineLength, static_cast<size_t> (kMaxLineBytes));
        size_t textLength = 0;
        while (textLength < limit && start[textLength] != '\r' && start[textLength] != '\0')
            ++textLength;
        std::memcpy (line, start, textLength);
        line[textLength] = '\0';

        if (textLength == 0 || line[0] == '#')
            continue;

        if (line[0] == ':')
        {
            if (std::strstr (line, kEndKeyword) != nullptr)
                break;
            currentSection = nullptr;
            for (const char* keyword : kSectionKeywords)
                if (std::strstr (line, keyword) != nullptr)
                {
                    currentSection = keyword;
                    break;
                }
            continue;
        }

        if (currentSection != nullptr && std::strcmp (currentSection, wantedSection) == 0 && count < maxCount)
        {
            const int length = unquoteEntry (line, entry);
            destination[count] = juce::String::fromUTF8 (entry, length);
            ++count;
        }
    }
    return count;
}

int TxtLoader::unquoteEntry (const char* line, char* output)
{
    // A line without a quote holds the empty entry; it still takes its number.
    const char* p = std::strchr (line, '"');
    int length = 0;
    if (p != nullptr)
    {
        ++p;
        while (*p != '\0' && *p != '"')
        {
            if (*p == '\\')
            {
                char resolved = 0;
                switch (p[1])
                {
                    case '"': resolved = '"'; break;
                    case '\\': resolved = '\\'; break;
                    case 'n': resolved = '\n'; break;
                    case 'r': resolved = '\r'; break;
                    case 't': resolved = '\t'; break;
                    default: break;
                }
                if (resolved != 0)
                {
                    output[length++] = resolved;
                    p += 2;
                    continue;
                }
                // Not an escape: the backslash stands for itself.
            }
            output[length++] = *p++;
        }
    }
    output[length] = '\0';
    return length;
}
