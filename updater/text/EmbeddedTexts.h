// The text blocks compiled into the program: one message table per language
// and the language list block.
#pragma once

#include "text/Languages.h"

#include <cstddef>

namespace vxm::embedded
{
extern const unsigned char messages_00_english[];
extern const std::size_t messages_00_englishSize;
extern const unsigned char messages_01_french[];
extern const std::size_t messages_01_frenchSize;
extern const unsigned char messages_02_german[];
extern const std::size_t messages_02_germanSize;
extern const unsigned char messages_03_spanish[];
extern const std::size_t messages_03_spanishSize;
extern const unsigned char messages_04_italian[];
extern const std::size_t messages_04_italianSize;
extern const unsigned char messages_05_dutch[];
extern const std::size_t messages_05_dutchSize;
extern const unsigned char messages_06_russian[];
extern const std::size_t messages_06_russianSize;
extern const unsigned char messages_07_portuguese[];
extern const std::size_t messages_07_portugueseSize;
extern const unsigned char messages_08_simplified_chinese[];
extern const std::size_t messages_08_simplified_chineseSize;
extern const unsigned char messages_09_traditional_chinese[];
extern const std::size_t messages_09_traditional_chineseSize;
extern const unsigned char messages_10_korean[];
extern const std::size_t messages_10_koreanSize;
extern const unsigned char messages_11_japanese[];
extern const std::size_t messages_11_japaneseSize;
extern const unsigned char language_list[];
extern const std::size_t language_listSize;
} // namespace vxm::embedded

namespace vxm::texts
{
// A block's bytes and its length. The length is a reference so the tables
// below are fixed at compile time, whatever order the program starts in.
struct EmbeddedBlock
{
    const unsigned char* bytes;
    const std::size_t& length;
};

// Indexed by language: English, French, German, Spanish, Italian, Dutch,
// Russian, Portuguese, Simplified Chinese, Traditional Chinese, Korean, Japanese.
extern const EmbeddedBlock messageTables[languages::kCount];
extern const EmbeddedBlock languageListBlock;
} // namespace vxm::texts
