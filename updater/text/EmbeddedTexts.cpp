#include "text/EmbeddedTexts.h"

namespace vxm::texts
{
using namespace vxm::embedded;

const EmbeddedBlock messageTables[languages::kCount] = {
    { messages_00_english, messages_00_englishSize },
    { messages_01_french, messages_01_frenchSize },
    { messages_02_german, messages_02_germanSize },
    { messages_03_spanish, messages_03_spanishSize },
    { messages_04_italian, messages_04_italianSize },
    { messages_05_dutch, messages_05_dutchSize },
    { messages_06_russian, messages_06_russianSize },
    { messages_07_portuguese, messages_07_portugueseSize },
    { messages_08_simplified_chinese, messages_08_simplified_chineseSize },
    { messages_09_traditional_chinese, messages_09_traditional_chineseSize },
    { messages_10_korean, messages_10_koreanSize },
    { messages_11_japanese, messages_11_japaneseSize },
};

const EmbeddedBlock languageListBlock { language_list, language_listSize };
} // namespace vxm::texts
