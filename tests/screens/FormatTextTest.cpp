// Message formatting: printf conversions on UTF-8 texts, and messages whose
// conversions do not fit the arguments.
#include "main/FormatText.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
juce::String u (const char* text)
{
    return juce::String::fromUTF8 (text);
}

struct FormatCase
{
    const char* what;
    const char* format;
    std::vector<FormatArgument> arguments;
    const char* expected;
};

const FormatCase formatCases[] = {
    { "versions as the screens show them", "Current Version: Ver. %d.%02d", { 1, 2 }, "Current Version: Ver. 1.02" },
    { "a version below one", "Ver. %d.%02d", { 0, 7 }, "Ver. 0.07" },
    { "text arguments in UTF-8", "[%s] und [%s]: %s", { "SHIFT", u ("Größe"), "日本語" }, "[SHIFT] und [Größe]: 日本語" },
    { "the message itself in UTF-8", "%sのファームウェア", { "VXM-Q4" }, "VXM-Q4のファームウェア" },
    { "a percent sign", "100%% of %d", { 5 }, "100% of 5" },
    { "flags, width and precision", "%5d|%-4s|%+d|% d|%.3d|%-3d|%03d|%4s", { 42, "ab", 3, 4, 7, 1, 9, "xy" },
      "   42|ab  |+3| 4|007|1  |009|  xy" },
    { "%i takes an integer", "%i", { -12 }, "-12" },
    { "the smallest integer", "%d", { INT_MIN }, "-2147483648" },
    { "arguments left over are ignored", "%s", { "a", "b", 3 }, "a" },
    { "no conversion at all", "Restart this program.", { "unused" }, "Restart this program." },
    { "a precision on %s counts bytes", "%.2s", { "abc" }, "ab" },
    { "a precision on %s never splits a character", "%.3s|%.4s", { "a日本", "a日本" }, "a|a日" },
};

TEST (FormatText, ConversionsThatFitTheArguments)
{
    for (const auto& c : formatCases)
        EXPECT_EQ (formatText (u (c.format), c.arguments), u (c.expected)) << c.what;
}

struct MismatchCase
{
    const char* what;
    const char* format;
    std::vector<FormatArgument> arguments;
};

// Each of these would be undefined behaviour in printf; the message comes back as it is.
const MismatchCase mismatchCases[] = {
    { "more conversions than arguments", "[%s] and [%s] on your %s", { "SHIFT", "SYNC" } },
    { "no argument at all", "Your %s is not connected.", {} },
    { "an integer for %s", "Your %s", { 5 } },
    { "a text for %d", "Ver. %d.%02d", { "1", "2" } },
    { "a conversion of another kind", "%x", { 5 } },
    { "a floating conversion", "%f", { 5 } },
    { "a write-back conversion", "%n", { 5 } },
    { "a length modifier", "%ld", { 5 } },
    { "a width from the arguments", "%*d", { 5, 5 } },
    { "a precision from the arguments", "%.*s", { 2, "abc" } },
    { "'#' with %d", "%#d", { 5 } },
    { "'0' with %s", "%05s", { "a" } },
    { "'+' with %s", "%+s", { "a" } },
    { "a percent sign at the end", "50%", { 5 } },
    { "a width of four digits", "%1000d", { 5 } },
    { "a precision of four digits", "%.1000d", { 5 } },
};

TEST (FormatText, MismatchedMessageComesBackUnformatted)
{
    for (const auto& c : mismatchCases)
        EXPECT_EQ (formatText (u (c.format), c.arguments), u (c.format)) << c.what;
}

TEST (FormatText, NoLengthLimit)
{
    const juce::String longText = juce::String::repeatedString (u ("ä"), 5000);
    const auto result = formatText ("<%s>%998d", { longText, 1 });
    EXPECT_EQ (result.length(), 5000 + 2 + 998);
    EXPECT_TRUE (result.startsWith ("<" + longText + ">"));
    EXPECT_TRUE (result.endsWith (" 1"));
}
} // namespace
