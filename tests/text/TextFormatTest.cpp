// The text block format as readSection reads it.
#include "TextTestSupport.h"

#include <string>
#include <vector>

using namespace std::string_literals;

namespace
{
const std::string bom = "\xEF\xBB\xBF\r\n";

// Parses an exact-size copy, so a read past the block's end is a read past
// the allocation (and caught under the address sanitizer).
std::vector<std::string> parse (const std::string& block, const char* section, int maxCount, int* count = nullptr)
{
    std::vector<unsigned char> bytes (block.begin(), block.end());
    std::vector<juce::String> destination (static_cast<size_t> (maxCount) + 1, "untouched");
    const int n = TxtLoader::readSection (bytes.empty() ? nullptr : bytes.data(), bytes.size(), section,
                                          destination.data(), maxCount);
    if (count != nullptr)
        *count = n;
    std::vector<std::string> entries;
    for (int i = 0; i < n; ++i)
        entries.push_back (utf8 (destination[static_cast<size_t> (i)]));
    // Nothing past the count is written.
    for (size_t i = static_cast<size_t> (n); i < destination.size(); ++i)
        EXPECT_EQ (utf8 (destination[i]), "untouched") << "entry " << i;
    return entries;
}

struct FormatCase
{
    const char* what;
    std::string block;
    const char* section;
    int maxCount;
    std::vector<std::string> expected;
};

const std::string longLine = "\"" + std::string (3000, 'a') + "\"";

const FormatCase formatCases[] = {
    { "plain table with its byte order mark line", bom + ":STR\r\n\r\n\"\"\r\n\r\n\"one\"\r\n\"two\"\r\n\r\n:EOF\r\n", "STR", 24,
      { "", "one", "two" } },
    { "escapes", ":STR\r\n\"q\\\"b\\\\n\\nr\\rt\\tz\\qend\"\r\n", "STR", 24, { "q\"b\\n\nr\rt\tz\\qend" } },
    { "a backslash before any other character stands for itself", ":STR\r\n\"a\\x\"tail\"\r\n", "STR", 24, { "a\\x" } },
    { "backslash at the end of the line", ":STR\r\n\"ab\\\r\n", "STR", 24, { "ab\\" } },
    { "escaped quote and no closing quote", ":STR\r\n\"say \\\"hi\\\"\r\n", "STR", 24, { "say \"hi\"" } },
    { "bytes around the quotes are ignored", ":STR\r\n  12 = \"text\" trailing \"more\"\r\n", "STR", 24, { "text" } },
    { "no closing quote runs to the end of the line", ":STR\r\n\"open\r\n\"next\"\r\n", "STR", 24, { "open", "next" } },
    { "a line without a quote is an empty entry that keeps its number", ":STR\r\n\"a\"\r\nno quote\r\n\"c\"\r\n", "STR", 24,
      { "a", "", "c" } },
    { "comments and empty lines do not count", ":STR\r\n#\"comment\"\r\n\r\n\"a\"\r\n# more\r\n\"b\"\r\n", "STR", 24, { "a", "b" } },
    { "a line starting with a blank is data, not a comment", ":STR\r\n #\"x\"\r\n", "STR", 24, { "x" } },
    { "data lines after EOF are ignored", ":STR\r\n\"a\"\r\n:EOF\r\n\"b\"\r\n:STR\r\n\"c\"\r\n", "STR", 24, { "a" } },
    { "FONT_MAC starts no section", ":FONT_WIN\r\n\"Arial\"\r\n:FONT_MAC\r\n\"Heiti SC\"\r\n:LANG\r\n\"English\"\r\n:EOF\r\n",
      "FONT_WIN", 12, { "Arial" } },
    { "FONT_MAC is never read", ":FONT_WIN\r\n\"Arial\"\r\n:FONT_MAC\r\n\"Heiti SC\"\r\n:EOF\r\n", "FONT_MAC", 12, {} },
    { "a thirteenth LANG line is ignored",
      ":LANG\r\n\"0\"\r\n\"1\"\r\n\"2\"\r\n\"3\"\r\n\"4\"\r\n\"5\"\r\n\"6\"\r\n\"7\"\r\n\"8\"\r\n\"9\"\r\n\"10\"\r\n\"11\"\r\n\"12\"\r\n:EOF\r\n",
      "LANG", 12, { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11" } },
    { "other sections' lines are not counted", ":LANG\r\n\"x\"\r\n:STR\r\n\"a\"\r\n:LANG\r\n\"y\"\r\n:STR\r\n\"b\"\r\n", "STR", 24,
      { "a", "b" } },
    { "keywords are searched for EOF, FONT_WIN, LANG, STR in that order",
      ":LANG STR\r\n\"lang\"\r\n:STR\r\n\"str\"\r\n:FONT_WIN or EOF\r\n\"never\"\r\n", "STR", 24, { "str" } },
    { "an unknown section line ends the current section", ":STR\r\n\"a\"\r\n:OTHER\r\n\"b\"\r\n:STR\r\n\"c\"\r\n", "STR", 24,
      { "a", "c" } },
    { "data before any section is ignored", "\"early\"\r\n:STR\r\n\"a\"\r\n", "STR", 24, { "a" } },
    { "the last line needs no line end", ":STR\r\n\"a\"\r\n\"b\"", "STR", 24, { "a", "b" } },
    { "a bare LF also ends a line", ":STR\n\"a\"\n\"b\"\r\n", "STR", 24, { "a", "b" } },
    { "a line's text ends at its CR", ":STR\r\n\"a\rb\"\r\n", "STR", 24, { "a" } },
    { "a NUL byte ends a line's text", ":STR\r\n\"a\0b\"\r\n\"c\"\r\n"s, "STR", 24, { "a", "c" } },
    { "an overlong line is cut to 2047 bytes and its rest dropped",
      ":STR\r\n" + longLine + "\r\n\"next\"\r\n", "STR", 24, { std::string (2046, 'a'), "next" } },
    { "UTF-8 is decoded", ":LANG\r\n\"Fran\xC3\xA7" "ais\"\r\n\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\"\r\n", "LANG", 12,
      { "Fran\xC3\xA7" "ais", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" } },
    { "maximum count of zero reads nothing", ":STR\r\n\"a\"\r\n", "STR", 0, {} },
    { "empty block", "", "STR", 24, {} },
};
} // namespace

TEST (TextFormatTest, ReadSectionFollowsTheBlockFormat)
{
    for (const auto& c : formatCases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (parse (c.block, c.section, c.maxCount), c.expected);
    }
}

TEST (TextFormatTest, BlockLengthBoundsTheParse)
{
    const std::string block = ":STR\r\n\"abc\"\r\n\"defgh\"\r\n:EOF\r\n";
    const size_t cut = block.find ("gh");
    EXPECT_EQ (parse (block.substr (0, cut), "STR", 24), (std::vector<std::string> { "abc", "def" }));
    // Cut inside the section line itself.
    EXPECT_EQ (parse (block.substr (0, 3), "STR", 24), std::vector<std::string> {});
}

TEST (TextFormatTest, FewerEntriesLeaveTheRestAsTheyWere)
{
    juce::String destination[5] = { "old 0", "old 1", "old 2", "old 3", "old 4" };
    const std::string block = ":STR\r\n\"new 0\"\r\n\"new 1\"\r\n:EOF\r\n";
    const int count = TxtLoader::readSection (reinterpret_cast<const unsigned char*> (block.data()), block.size(), "STR",
                                              destination, 5);
    EXPECT_EQ (count, 2);
    EXPECT_EQ (utf8 (destination[0]), "new 0");
    EXPECT_EQ (utf8 (destination[1]), "new 1");
    EXPECT_EQ (utf8 (destination[2]), "old 2");
    EXPECT_EQ (utf8 (destination[4]), "old 4");
}

TEST (TextFormatTest, MissingArgumentsReadNothing)
{
    const std::string block = ":STR\r\n\"a\"\r\n";
    const auto* bytes = reinterpret_cast<const unsigned char*> (block.data());
    juce::String destination[2];
    EXPECT_EQ (TxtLoader::readSection (nullptr, 100, "STR", destination, 2), 0);
    EXPECT_EQ (TxtLoader::readSection (bytes, block.size(), nullptr, destination, 2), 0);
    EXPECT_EQ (TxtLoader::readSection (bytes, block.size(), "STR", nullptr, 2), 0);
    EXPECT_EQ (TxtLoader::readSection (bytes, block.size(), "STR", destination, -1), 0);
    EXPECT_TRUE (destination[0].isEmpty());
}

TEST (TextFormatTest, UnquoteEntryKeepsTheLongestLineWithinItsBuffer)
{
    // A full-length line of escapes and plain bytes fits the output buffer
    // with its terminator; the canary behind it stays.
    std::string line = "\"" + std::string (TxtLoader::kMaxLineBytes - 1, 'x');
    ASSERT_EQ (line.size(), static_cast<size_t> (TxtLoader::kMaxLineBytes));
    std::vector<char> output (TxtLoader::kMaxLineBytes + 2, '#');
    const int length = TxtLoaderProbe::unquoteEntry (line.c_str(), output.data());
    EXPECT_EQ (length, TxtLoader::kMaxLineBytes - 1);
    EXPECT_EQ (output[static_cast<size_t> (length)], '\0');
    EXPECT_EQ (output.back(), '#');
}
