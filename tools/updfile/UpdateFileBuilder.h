#pragma once

#include "update/UpdateFile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes update files, sound or deliberately broken, for the tools and the
// tests. Sections are counted 1 to 3 in the options, 0 meaning none.
namespace updfile
{
struct SectionLayout
{
    std::vector<unsigned char> data;
    unsigned char flag = updatefile::kUpdateFlag;
    std::optional<uint32_t> lengthField; // written instead of the data's length
};

struct FileLayout
{
    std::array<unsigned char, updatefile::kVersionLength> versionBytes { '1', '0', '0' };
    std::array<SectionLayout, updatefile::kSectionCount> sections;
    unsigned char filler = 0x00; // bytes the reader ignores
    int wrongTagSection = 0; // seventh tag byte 0x00 instead of the blank
    int wrongCrcSection = 0; // stored CRC with its lowest bit flipped
    int lengthPastEndSection = 0; // dataLength one byte more than the file holds behind the header
    std::size_t trailingBytes = 0; // after the third section
    std::optional<std::size_t> truncateTo; // cut the finished file to this many bytes
};

// Three decimal digits of 0 to 999; false for any other value.
bool setVersion (FileLayout& layout, int version);

// Deterministic bytes for a section of the given size.
std::vector<unsigned char> patternData (std::size_t size, uint32_t seed);

// CRC-16 in the bitwise augmented form, written apart from the reader's
// table-driven one so that each checks the other.
uint16_t referenceCrc16 (const unsigned char* bytes, std::size_t count);

// Offset of section k's (1 to 3) first byte in a file built from the FileLayout,
// before any length override or truncation.
std::size_t sectionStart (const FileLayout& layout, int section);

std::vector<unsigned char> buildUpdateFile (const FileLayout& layout);

bool writeBytes (const std::string& path, const std::vector<unsigned char>& bytes);
bool readBytes (const std::string& path, std::vector<unsigned char>& bytes);
} // namespace updfile
