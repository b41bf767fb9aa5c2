#pragma once

#include "update/TransferProtocol.h"

#include <cstdint>

// The output reports of the update protocol, 64 bytes each, command first.
namespace transfer
{
struct SectionTable
{
    int length[kSectionCount] {};
    uint16_t crc[kSectionCount] {};
    bool update[kSectionCount] {};
};

// CmdUpdateStart: the version (bits 4-11 of fileVersion in byte 2, bits 0-3
// in the upper half of byte 3), the total size and the three section entries.
void buildUpdateStart (uint8_t* report, int fileVersion, int totalSize, const SectionTable& sections);
// CmdSectionStart for section 1..3.
void buildSectionStart (uint8_t* report, int sectionId);
// CmdSectionData: chunk `chunkIndex` of a section's data, padded with 0xFF
// beyond the section's end.
void buildSectionData (uint8_t* report, int sectionId, const uint8_t* data, int dataLength, int chunkIndex);
// CmdUpdateEnd, also the status poll.
void buildUpdateEnd (uint8_t* report);

// Number of CmdSectionData reports a section of `length` bytes takes.
int chunkCount (int length);
} // namespace transfer
