#include "UpdateTestFiles.h"

namespace
{
std::unique_ptr<unsigned char[]> failingAllocator (std::size_t)
{
    return nullptr;
}

TEST (SectionData, OffsetsFollowTheSectionsBeforeThem)
{
    const int lengths[] = { 100, 0, 20 };
    EXPECT_EQ (updatefile::sectionDataOffset (lengths, 0), 72);
    EXPECT_EQ (updatefile::sectionDataOffset (lengths, 1), 210);
    EXPECT_EQ (updatefile::sectionDataOffset (lengths, 2), 248);
    EXPECT_EQ (updatefile::sectionDataOffset (lengths, 3), -1);
    const int negative[] = { -1, 0, 0 };
    EXPECT_EQ (updatefile::sectionDataOffset (negative, 1), -1);
}

TEST (SectionData, ReadsEachSectionWithOnePaddingByte)
{
    TempFolder temp;
    auto layout = exampleLayout();
    layout.trailingBytes = 10;
    const auto file = temp.write ("VXM-Q4_UP.upd", updfile::buildUpdateFile (layout));
    const int lengths[] = { 100, 0, 20 };

    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE ("section " + std::to_string (k + 1));
        const auto data = updatefile::readSectionData (file, lengths, k);
        ASSERT_TRUE (data.ok);
        ASSERT_EQ (data.length, lengths[k]);
        const auto& expected = layout.sections[static_cast<std::size_t> (k)].data;
        EXPECT_EQ (std::vector<unsigned char> (data.bytes.get(), data.bytes.get() + data.length), expected);
        EXPECT_EQ (data.bytes[static_cast<std::size_t> (data.length)], 0xFF);
    }
}

TEST (SectionData, BytesTheFileDoesNotHaveStay0xFF)
{
    TempFolder temp;
    const auto layout = exampleLayout();
    const auto bytes = updfile::buildUpdateFile (layout); // 270 bytes, section 3's data at 248
    const auto file = temp.write ("VXM-Q4_UP.upd", bytes);
    const int lengths[] = { 100, 0, 40 };

    const auto data = updatefile::readSectionData (file, lengths, 2);
    ASSERT_TRUE (data.ok);
    for (int i = 0; i < 22; ++i) // 20 data bytes and the CRC
        EXPECT_EQ (data.bytes[static_cast<std::size_t> (i)], bytes[248 + static_cast<std::size_t> (i)]) << i;
    for (int i = 22; i <= 40; ++i)
        EXPECT_EQ (data.bytes[static_cast<std::size_t> (i)], 0xFF) << i;
}

TEST (SectionData, FailsWithoutFileOrBuffer)
{
    TempFolder temp;
    const auto file = temp.write ("VXM-Q4_UP.upd", updfile::buildUpdateFile (exampleLayout()));
    const int lengths[] = { 100, 0, 20 };
    const int negative[] = { 100, -3, 20 };

    EXPECT_FALSE (updatefile::readSectionData (temp.folder.getChildFile ("absent.upd"), lengths, 0).ok);
    EXPECT_FALSE (updatefile::readSectionData (file, lengths, 0, failingAllocator).ok);
    EXPECT_FALSE (updatefile::readSectionData (file, negative, 1).ok);
    EXPECT_TRUE (updatefile::readSectionData (file, lengths, 1).ok); // an empty section still has its padding byte
}
} // namespace
