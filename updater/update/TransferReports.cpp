#include "update/TransferReports.h"

#include <algorithm>
#include <cstring>

namespace transfer
{
namespace
{
void clear (uint8_t* report) { std::memset (report, 0, kReportLength); }

void put24 (uint8_t* at, int value)
{
    const auto v = static_cast<uint32_t> (value);
    at[0] = static_cast<uint8_t> (v);
    at[1] = static_cast<uint8_t> (v >> 8);
    at[2] = static_cast<uint8_t> (v >> 16);
}

constexpr int kVersionAt = 2;
constexpr int kTotalSizeAt = 4;
constexpr int kFirstEntryAt = 7;
constexpr int kEntryLength = 6;
constexpr int kSectionIdAt = 1;
constexpr int kChunkDataAt = 2;
} // namespace

void buildUpdateStart (uint8_t* report, int fileVersion, int totalSize, const SectionTable& sections)
{
    clear (report);
    report[0] = CmdUpdateStart;
    const auto version = static_cast<uint32_t> (fileVersion);
    report[kVersionAt] = static_cast<uint8_t> (version >> 4);
    report[kVersionAt + 1] = static_cast<uint8_t> ((version & 0x0F) << 4);
    put24 (report + kTotalSizeAt, totalSize);
    for (int k = 0; k < kSectionCount; ++k)
    {
        uint8_t* entry = report + kFirstEntryAt + kEntryLength * k;
        entry[0] = static_cast<uint8_t> ((k + 1) | (sections.update[k] ? kSectionUpdateFlag : 0));
        put24 (entry + 1, sections.length[k]);
        entry[4] = static_cast<uint8_t> (sections.crc[k]);
        entry[5] = static_cast<uint8_t> (sections.crc[k] >> 8);
    }
}

void buildSectionStart (uint8_t* report, int sectionId)
{
    clear (report);
    report[0] = CmdSectionStart;
    report[kSectionIdAt] = static_cast<uint8_t> (sectionId);
}

void buildSectionData (uint8_t* report, int sectionId, const uint8_t* data, int dataLength, int chunkIndex)
{
    clear (report);
    report[0] = CmdSectionData;
    report[kSectionIdAt] = static_cast<uint8_t> (sectionId);
    std::memset (report + kChunkDataAt, kChunkPadding, kChunkDataLength);
    const int start = kChunkDataLength * chunkIndex;
    const int count = std::clamp (dataLength - start, 0, kChunkDataLength);
    if (count > 0)
        std::memcpy (report + kChunkDataAt, data + start, static_cast<size_t> (count));
}

void buildUpdateEnd (uint8_t* report)
{
    clear (report);
    report[0] = CmdUpdateEnd;
}

int chunkCount (int length)
{
    return length <= 0 ? 0 : (length + kChunkDataLength - 1) / kChunkDataLength;
}
} // namespace transfer
