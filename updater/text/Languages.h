// The program's twelve languages. A language is one number everywhere: its
// index here is that of its message table, of its lines in the language
// list's sections and of its entry in the language box.
#pragma once

namespace languages
{
enum Index : int
{
    English = 0,
    French,
    German,
    Spanish,
    Italian,
    Dutch,
    Russian,
    Portuguese,
    SimplifiedChinese,
    TraditionalChinese,
    Korean,
    Japanese
};

inline constexpr int kCount = 12;
static_assert (Japanese + 1 == kCount, "every language has an index");
} // namespace languages
