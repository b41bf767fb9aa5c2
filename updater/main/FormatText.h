#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One argument of formatText: a text for a %s conversion or an integer for
// a %d (or %i) conversion.
class FormatArgument
{
public:
    FormatArgument (const juce::String& textToUse) : text (textToUse), isNumber (false) {}
    FormatArgument (const char* textToUse) : text (juce::String::fromUTF8 (textToUse)), isNumber (false) {}
    FormatArgument (int numberToUse) : number (numberToUse), isNumber (true) {}

    bool isText() const noexcept { return ! isNumber; }
    const juce::String& getText() const noexcept { return text; }
    int getNumber() const noexcept { return number; }

private:
    juce::String text;
    int number = 0;
    bool isNumber;
};

// printf-style formatting of a message: the conversions work on the UTF-8
// form of the message and of the text arguments, and the result is decoded
// back from UTF-8; there is no length limit.
//
// A translated message is data, so its conversions are checked against the
// arguments first. Accepted are %%, and %d, %i and %s with the flags,
// width and precision that are defined for them (no '*', no length
// modifier); each conversion takes the next argument, which must be of its
// kind. Arguments left over are ignored, as printf ignores them. A message
// with any other conversion, a conversion without an argument of its kind,
// or a width or precision of more than three digits is returned unformatted.
// A precision on %s never splits a UTF-8 sequence.
juce::String formatText (const juce::String& format, const std::vector<FormatArgument>& arguments);
