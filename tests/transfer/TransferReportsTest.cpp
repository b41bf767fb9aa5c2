#include "update/TransferReports.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace transfer;

namespace
{
using Report = std::array<uint8_t, kReportLength>;

std::vector<uint8_t> bytesOf (const Report& r, int from, int count)
{
    return std::vector<uint8_t> (r.begin() + from, r.begin() + from + count);
}
} // namespace

TEST (TransferReports, UpdateStartCarriesVersionSizeAndSectionTable)
{
    SectionTable sections;
    sections.length[0] = 100;
    sections.crc[0] = 0x1234;
    sections.update[0] = true;
    sections.length[1] = 0;
    sections.crc[1] = 0;
    sections.update[1] = false;
    sections.length[2] = 0x123456;
    sections.crc[2] = 0xBEEF;
    sections.update[2] = true;

    Report r;
    r.fill (0xAA);
    buildUpdateStart (r.data(), 102, 0x0A0B0C, sections);

    EXPECT_EQ (r[0], CmdUpdateStart);
    EXPECT_EQ (r[1], 0x00);
    EXPECT_EQ (bytesOf (r, 2, 2), (std::vector<uint8_t> { 0x06, 0x60 })); // 102 x 16, big-endian
    EXPECT_EQ (bytesOf (r, 4, 3), (std::vector<uint8_t> { 0x0C, 0x0B, 0x0A }));
    EXPECT_EQ (bytesOf (r, 7, 6), (std::vector<uint8_t> { 0x81, 0x64, 0x00, 0x00, 0x34, 0x12 }));
    EXPECT_EQ (bytesOf (r, 13, 6), (std::vector<uint8_t> { 0x02, 0x00, 0x00, 0x00, 0x00, 0x00 }));
    EXPECT_EQ (bytesOf (r, 19, 6), (std::vector<uint8_t> { 0x83, 0x56, 0x34, 0x12, 0xEF, 0xBE }));
    for (int i = 25; i < kReportLength; ++i)
        EXPECT_EQ (r[size_t (i)], 0x00) << "byte " << i;
}

TEST (TransferReports, VersionAndSizesKeepTheirDefinedBitsOnly)
{
    struct Case
    {
        int version;
        uint8_t byte2, byte3;
    };
    for (const auto& c : { Case { 1, 0x00, 0x10 }, Case { 999, 0x3E, 0x70 }, Case { 270, 0x10, 0xE0 },
                           Case { 4095, 0xFF, 0xF0 } })
    {
        Report r;
        buildUpdateStart (r.data(), c.version, 1, SectionTable {});
        EXPECT_EQ (r[2], c.byte2) << c.version;
        EXPECT_EQ (r[3], c.byte3) << c.version;
    }
    Report r;
    buildUpdateStart (r.data(), 102, 0x1ABCDEF, SectionTable {}); // 24 bits travel
    EXPECT_EQ (bytesOf (r, 4, 3), (std::vector<uint8_t> { 0xEF, 0xCD, 0xAB }));
}

TEST (TransferReports, SectionStartAndUpdateEnd)
{
    Report r;
    r.fill (0x55);
    buildSectionStart (r.data(), 2);
    EXPECT_EQ (r[0], CmdSectionStart);
    EXPECT_EQ (r[1], 2);
    for (int i = 2; i < kReportLength; ++i)
        EXPECT_EQ (r[size_t (i)], 0);

    r.fill (0x55);
    buildUpdateEnd (r.data());
    EXPECT_EQ (r[0], CmdUpdateEnd);
    for (int i = 1; i < kReportLength; ++i)
        EXPECT_EQ (r[size_t (i)], 0);
}

TEST (TransferReports, ChunksCoverTheSectionAndPadTheLastWithFF)
{
    struct Case
    {
        int length, chunks;
    };
    for (const auto& c : { Case { 0, 0 }, Case { 1, 1 }, Case { 62, 1 }, Case { 63, 2 }, Case { 124, 2 },
                           Case { 125, 3 } })
        EXPECT_EQ (chunkCount (c.length), c.chunks) << c.length;

    std::vector<uint8_t> data (63);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t> (i + 1);

    Report first, second;
    buildSectionData (first.data(), 3, data.data(), 63, 0);
    buildSectionData (second.data(), 3, data.data(), 63, 1);
    EXPECT_EQ (first[0], CmdSectionData);
    EXPECT_EQ (first[1], 3);
    EXPECT_EQ (bytesOf (first, 2, 62), std::vector<uint8_t> (data.begin(), data.begin() + 62));
    EXPECT_EQ (second[2], 63); // the one remaining byte
    EXPECT_EQ (bytesOf (second, 3, 61), std::vector<uint8_t> (61, 0xFF));
}
