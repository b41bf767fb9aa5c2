// Texts copied into the fixed buffers of the exported interface and the
// device table: cut to fit, always terminated.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace hidbridge
{
// Copies at most capacity - 1 characters of `text` and a terminator into
// `target`, which has room for `capacity` bytes.
inline void copyText (char* target, size_t capacity, const std::string& text)
{
    if (target == nullptr || capacity == 0)
        return;
    const size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy (target, text.data(), length);
    target[length] = 0;
}

// The characters before the first terminator among the first `length`.
inline std::string textWithin (const char* text, size_t length)
{
    return text == nullptr ? std::string() : std::string (text, strnlen (text, length));
}
} // namespace hidbridge
