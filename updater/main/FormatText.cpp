#include "main/FormatText.h"

#include <cstdio>
#include <string>

namespace
{
constexpr int kMaxFieldDigits = 3;

// One conversion of a format, as found in its UTF-8 bytes.
struct Conversion
{
    std::string flags;
    std::string width;
    std::string precision; // without the dot
    bool hasPrecision = false;
    char kind = 0; // 'd', 'i' or 's'
};

bool readDigits (const std::string& format, size_t& at, std::string& digits)
{
    while (at < format.size() && format[at] >= '0' && format[at] <= '9')
        digits += format[at++];
    return digits.size() <= static_cast<size_t> (kMaxFieldDigits);
}

// Reads the conversion that starts behind a '%' at `at`; false when it is
// not one this formatter accepts.
bool readConversion (const std::string& format, size_t& at, Conversion& conversion)
{
    while (at < format.size() && std::string ("-+ #0").find (format[at]) != std::string::npos)
        conversion.flags += format[at++];
    if (! readDigits (format, at, conversion.width))
        return false;
    if (at < format.size() && format[at] == '.')
    {
        ++at;
        conversion.hasPrecision = true;
        if (! readDigits (format, at, conversion.precision))
            return false;
    }
    if (at >= format.size())
        return false;
    conversion.kind = format[at++];

    // Flags whose meaning the C library defines for the kind; '#' is
    // undefined for both, '0' for %s.
    const std::string allowedFlags = conversion.kind == 's' ? "-" : "-+ 0";
    if (conversion.kind != 'd' && conversion.kind != 'i' && conversion.kind != 's')
        return false;
    return conversion.flags.find_first_not_of (allowedFlags) == std::string::npos;
}

// The largest byte count of at most `limit` that ends on a character boundary.
int precisionOnCharacterBoundary (const std::string& text, int limit)
{
    auto count = static_cast<size_t> (limit);
    while (count > 0 && count < text.size() && (static_cast<unsigned char> (text[count]) & 0xC0) == 0x80)
        --count;
    return static_cast<int> (count);
}

bool appendFormatted (std::string& output, const Conversion& conversion, const FormatArgument& argument)
{
    std::string directive = "%" + conversion.flags + conversion.width;
    std::string text;
    if (conversion.kind == 's')
    {
        text = argument.getText().toStdString();
        if (conversion.hasPrecision)
            directive += "." + std::to_string (precisionOnCharacterBoundary (text, std::stoi ("0" + conversion.precision)));
    }
    else if (conversion.hasPrecision)
        directive += "." + conversion.precision;
    directive += conversion.kind;

    const int length = conversion.kind == 's' ? std::snprintf (nullptr, 0, directive.c_str(), text.c_str())
                                              : std::snprintf (nullptr, 0, directive.c_str(), argument.getNumber());
    if (length < 0)
        return false;
    std::string piece (static_cast<size_t> (length) + 1, '\0');
    if (conversion.kind == 's')
        std::snprintf (&piece[0], piece.size(), directive.c_str(), text.c_str());
    else
        std::snprintf (&piece[0], piece.size(), directive.c_str(), argument.getNumber());
    piece.resize (static_cast<size_t> (length));
    output += piece;
    return true;
}
} // namespace

juce::String formatText (const juce::String& format, const std::vector<FormatArgument>& arguments)
{
    const std::string bytes = format.toStdString();
    std::string output;
    size_t next = 0;

    for (size_t at = 0; at < bytes.size();)
    {
        const char c = bytes[at++];
        if (c != '%')
        {
            output += c;
            continue;
        }
        if (at < bytes.size() && bytes[at] == '%')
        {
            output += '%';
            ++at;
            continue;
        }

        Conversion conversion;
        if (! readConversion (bytes, at, conversion) || next >= arguments.size())
            return format;
        const auto& argument = arguments[next++];
        if (argument.isText() != (conversion.kind == 's'))
            return format;
        if (! appendFormatted (output, conversion, argument))
            return format;
    }
    return juce::String::fromUTF8 (output.data(), static_cast<int> (output.size()));
}
