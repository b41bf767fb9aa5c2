// Arbitrary bytes as a text block: readSection must stay inside the block,
// write no more entries than asked, leave the rest alone, keep each entry
// within the line limit, and give the same leading entries whatever the
// maximum count.
#include "text/TxtLoader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kMaxCount = 24;
constexpr int kSmallCount = 3;
const char* const sections[] = { "STR", "FONT_WIN", "LANG", "FONT_MAC", "EOF" };

void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::String untouched ("untouched");
    for (const char* section : sections)
    {
        juce::String entries[kMaxCount + 1];
        for (auto& entry : entries)
            entry = untouched;

        const int count = TxtLoader::readSection (data, size, section, entries, kMaxCount);
        check (count >= 0 && count <= kMaxCount);
        for (int i = 0; i < count; ++i)
            check (std::strlen (entries[i].toRawUTF8()) <= static_cast<size_t> (TxtLoader::kMaxLineBytes));
        for (int i = count; i <= kMaxCount; ++i)
            check (entries[i] == untouched);

        juce::String fewer[kSmallCount];
        const int fewerCount = TxtLoader::readSection (data, size, section, fewer, kSmallCount);
        check (fewerCount == (count < kSmallCount ? count : kSmallCount));
        for (int i = 0; i < fewerCount; ++i)
            check (fewer[i] == entries[i]);
    }
    return 0;
}
