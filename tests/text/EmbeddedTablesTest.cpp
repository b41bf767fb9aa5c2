// The text blocks compiled into the program.
#include "TextTestSupport.h"

#include "text/EmbeddedTexts.h"

#include <cctype>
#include <string>
#include <vector>

namespace
{
const char* const languageFiles[] = { "English", "French", "German", "Spanish", "Italian", "Dutch", "Russian",
                                      "Portuguese", "Simplified Chinese", "Traditional Chinese", "Korean", "Japanese" };

const char* const englishUpdateModeStep =
    "1. While pressing the [%s] button and the [%s] button on the left deck of your %s, connect it to your "
    "computer using a USB cable. The %s will start in update mode.";

std::string blockText (const vxm::texts::EmbeddedBlock& block)
{
    return std::string (reinterpret_cast<const char*> (block.bytes), block.length);
}

// Splits at CR LF; every line must end with one.
std::vector<std::string> crlfLines (const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = text.find ("\r\n", start);
        if (end == std::string::npos)
        {
            ADD_FAILURE() << "last line has no CR LF";
            break;
        }
        lines.push_back (text.substr (start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> messagesOf (int language, int maxCount = TxtLoader::kMessageCount)
{
    const auto& table = vxm::texts::messageTables[language];
    std::vector<juce::String> entries (static_cast<size_t> (maxCount));
    const int count = TxtLoader::readSection (table.bytes, table.length, "STR", entries.data(), maxCount);
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i)
        result.push_back (utf8 (entries[static_cast<size_t> (i)]));
    return result;
}

// The printf conversions of a text, in order ("%s", "%d", "%02d"); "%%" is none.
std::vector<std::string> conversions (const std::string& text)
{
    std::vector<std::string> result;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '%')
        {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && (std::isdigit (static_cast<unsigned char> (text[j])) || text[j] == '.' || text[j] == '-'))
            ++j;
        result.push_back (text.substr (i, j < text.size() ? j - i + 1 : j - i));
        i = j;
    }
    return result;
}

void expectWellFormedBlock (const std::string& text)
{
    ASSERT_GE (text.size(), 5u);
    EXPECT_EQ (text.substr (0, 5), "\xEF\xBB\xBF\r\n");
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            EXPECT_TRUE (i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
        }
        if (text[i] == '\r')
        {
            EXPECT_TRUE (i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
        }
        EXPECT_NE (text[i], '\\') << "escape at byte " << i;
        EXPECT_NE (text[i], '\0') << "NUL at byte " << i;
    }
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.data(), static_cast<int> (text.size())));
}

// A data line is exactly one quoted entry.
void expectDataLine (const std::string& line)
{
    ASSERT_GE (line.size(), 2u) << line;
    EXPECT_EQ (line.front(), '"') << line;
    EXPECT_EQ (line.back(), '"') << line;
    EXPECT_EQ (line.find ('"', 1), line.size() - 1) << line;
}
} // namespace

TEST (EmbeddedTablesTest, EachTableHasTheFixedLayout)
{
    for (int language = 0; language < languages::kCount; ++language)
    {
        SCOPED_TRACE (languageFiles[language]);
        const auto text = blockText (vxm::texts::messageTables[language]);
        expectWellFormedBlock (text);

        const auto lines = crlfLines (text);
        ASSERT_EQ (lines.size(), 30u);
        EXPECT_EQ (lines[0], "\xEF\xBB\xBF");
        EXPECT_EQ (lines[1], ":STR");
        EXPECT_EQ (lines[2], "");
        EXPECT_EQ (lines[3], "\"\"");
        EXPECT_EQ (lines[4], "");
        for (size_t i = 5; i < 28; ++i)
            expectDataLine (lines[i]);
        EXPECT_EQ (lines[28], "");
        EXPECT_EQ (lines[29], ":EOF");

        // Exactly 24 entries, even when the reader would take more.
        EXPECT_EQ (messagesOf (language, 100).size(), 24u);
    }
}

TEST (EmbeddedTablesTest, FixedRowsHoldInEveryTable)
{
    for (int language = 0; language < languages::kCount; ++language)
    {
        SCOPED_TRACE (languageFiles[language]);
        const auto messages = messagesOf (language);
        ASSERT_EQ (messages.size(), 24u);
        EXPECT_EQ (messages[0], "");
        EXPECT_EQ (messages[1], "VXM");
        EXPECT_EQ (messages[2], "VXM-Q4");
        if (language != languages::Japanese)
        {
            EXPECT_EQ (messages[21], englishUpdateModeStep);
            EXPECT_EQ (messages[22], "");
        }
        // Every other row is translated, not left empty.
        for (int n = 3; n <= 20; ++n)
            EXPECT_FALSE (messages[static_cast<size_t> (n)].empty()) << "message " << n;
        EXPECT_FALSE (messages[23].empty());
    }
}

TEST (EmbeddedTablesTest, QuotedRowsAreWordForWord)
{
    const auto english = messagesOf (0);
    ASSERT_EQ (english.size(), 24u);
    EXPECT_EQ (english[3], "Updater Program");
    EXPECT_EQ (english[13], "Current Version: Ver. %d.%02d");
    EXPECT_EQ (english[23], "2. Restart this program.");

    EXPECT_EQ (messagesOf (languages::Portuguese).at (17), "A versão foi actualizada.");
    EXPECT_EQ (messagesOf (languages::Korean).at (17), "버전 업데이트 되었습니다.");

    const auto japanese = messagesOf (languages::Japanese);
    ASSERT_EQ (japanese.size(), 24u);
    EXPECT_EQ (japanese[21], "1. 左DECKの[%s]と[%s]を押しながらUSBケーブルを");
    EXPECT_EQ (japanese[22], "接続し、%sをアップデートモードで起動してください。");
    EXPECT_EQ (japanese[23], "2. アップデートプログラムを再起動してください。");
}

TEST (EmbeddedTablesTest, TranslationsKeepTheEnglishPlaceholders)
{
    const auto english = messagesOf (0);
    ASSERT_EQ (english.size(), 24u);
    for (int language = 1; language < languages::kCount; ++language)
    {
        SCOPED_TRACE (languageFiles[language]);
        const auto messages = messagesOf (language);
        ASSERT_EQ (messages.size(), 24u);
        for (int n = 0; n < TxtLoader::kMessageCount; ++n)
        {
            SCOPED_TRACE ("message " + std::to_string (n));
            std::vector<std::string> expected = conversions (english[static_cast<size_t> (n)]);
            if (n == 17 && (language == languages::Portuguese || language == languages::Korean))
                expected = {};
            if (language == languages::Japanese && n == 21)
                expected = { "%s", "%s" };
            if (language == languages::Japanese && n == 22)
                expected = { "%s" };
            EXPECT_EQ (conversions (messages[static_cast<size_t> (n)]), expected);
        }
    }
}

TEST (EmbeddedTablesTest, ListBlockHoldsNamesAndTypefaces)
{
    const auto text = blockText (vxm::texts::languageListBlock);
    expectWellFormedBlock (text);

    const std::vector<std::string> windowsFaces = { "Arial", "Arial", "Arial", "Arial", "Arial", "Arial", "Arial", "Arial",
                                                    "Microsoft YaHei", "Microsoft YaHei", "Malgun Gothic", "MS UI Gothic" };
    const std::vector<std::string> otherFaces = { "Arial", "Arial", "Arial", "Arial", "Arial", "Arial", "Helvetica Neue", "Arial",
                                                  "Heiti SC", "Heiti TC", "AppleGothic Regular", "Hiragino Maru Gothic Pro W4" };
    const std::vector<std::string> names = { "English", "Français", "Deutsch", "Español", "Italiano", "Nederlands",
                                             "Русский", "Português", "简体中文", "繁體中文", "한국어", "日本語" };

    // Byte order mark line, then three sections of twelve lines each, then EOF.
    std::vector<std::string> expected = { "\xEF\xBB\xBF" };
    for (const auto& [keyword, entries] : { std::pair { ":FONT_WIN", &windowsFaces }, std::pair { ":FONT_MAC", &otherFaces },
                                            std::pair { ":LANG", &names } })
    {
        expected.push_back (keyword);
        expected.push_back ("");
        for (const auto& entry : *entries)
            expected.push_back ("\"" + entry + "\"");
        expected.push_back ("");
    }
    expected.push_back (":EOF");
    EXPECT_EQ (crlfLines (text), expected);

    const auto& list = vxm::texts::languageListBlock;
    juce::String read[13];
    EXPECT_EQ (TxtLoader::readSection (list.bytes, list.length, "FONT_WIN", read, 13), 12);
    EXPECT_EQ (utf8 (read[10]), "Malgun Gothic");
    EXPECT_EQ (TxtLoader::readSection (list.bytes, list.length, "LANG", read, 13), 12);
    EXPECT_EQ (utf8 (read[9]), "繁體中文");
}
