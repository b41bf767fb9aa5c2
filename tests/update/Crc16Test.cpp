#include "UpdateFileBuilder.h"
#include "update/Crc16.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct CheckValue
{
    std::string bytes;
    uint16_t crc;
};

TEST (Crc16, GivesTheCheckValues)
{
    const CheckValue cases[] = {
        { "123456789", 0x31C3 },
        { "abc", 0x9DD6 },
        { "", 0x0000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (calcCrc16 (reinterpret_cast<const unsigned char*> (c.bytes.data()), static_cast<int> (c.bytes.size())), c.crc)
            << '"' << c.bytes << '"';
}

TEST (Crc16, AgreesWithTheBitwiseAugmentedForm)
{
    for (uint32_t seed = 1; seed <= 4; ++seed)
    {
        const auto data = updfile::patternData (600, seed);
        for (std::size_t count = 0; count <= data.size(); count += (count < 70 ? 1 : 37))
            ASSERT_EQ (calcCrc16 (data.data(), static_cast<int> (count)), updfile::referenceCrc16 (data.data(), count))
                << "seed " << seed << ", " << count << " bytes";
    }
}

TEST (Crc16, OfNoBytesIsZeroWhateverThePointer)
{
    EXPECT_EQ (calcCrc16 (nullptr, 0), 0);
    const unsigned char byte = 0xA5;
    EXPECT_EQ (calcCrc16 (&byte, -5), 0);
}
} // namespace
