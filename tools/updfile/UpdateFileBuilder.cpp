#include "UpdateFileBuilder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace updfile
{
namespace
{
constexpr unsigned char kSectionVersion[4] = { '0', '1', '0', '0' };
constexpr int kSectionVersionOffset = 20;
constexpr unsigned char kTrailingByte = 0x5A;

void putLe32 (unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char> (value >> (8 * i));
}

void putLe16 (unsigned char* p, uint16_t value)
{
    p[0] = static_cast<unsigned char> (value);
    p[1] = static_cast<unsigned char> (value >> 8);
}

bool isSection (int section)
{
    return section >= 1 && section <= updatefile::kSectionCount;
}
} // namespace

bool setVersion (FileLayout& layout, int version)
{
    if (version < 0 || version > 999)
        return false;
    layout.versionBytes = { static_cast<unsigned char> ('0' + version / 100),
                          static_cast<unsigned char> ('0' + version / 10 % 10),
                          static_cast<unsigned char> ('0' + version % 10) };
    return true;
}

std::vector<unsigned char> patternData (std::size_t size, uint32_t seed)
{
    std::vector<unsigned char> bytes (size);
    uint32_t state = seed * 2654435761u + 0x9E3779B9u;
    for (auto& b : bytes)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<unsigned char> (state >> 24);
    }
    return bytes;
}

uint16_t referenceCrc16 (const unsigned char* bytes, std::size_t count)
{
    uint32_t reg = 0;
    auto shiftIn = [&reg] (unsigned char byte)
    {
        for (int bit = 7; bit >= 0; --bit)
        {
            reg = (reg << 1) | ((byte >> bit) & 1u);
            if ((reg & 0x10000u) != 0)
                reg ^= 0x11021u;
        }
    };
    for (std::size_t i = 0; i < count; ++i)
        shiftIn (bytes[i]);
    shiftIn (0);
    shiftIn (0);
    return static_cast<uint16_t> (reg);
}

std::size_t sectionStart (const FileLayout& layout, int section)
{
    std::size_t offset = updatefile::kFirstSectionOffset;
    for (int k = 1; k < section && k <= updatefile::kSectionCount; ++k)
        offset += layout.sections[static_cast<std::size_t> (k - 1)].data.size() + updatefile::kSectionOverhead;
    return offset;
}

std::vector<unsigned char> buildUpdateFile (const FileLayout& layout)
{
    std::vector<unsigned char> file (updatefile::kFileHeaderSize, layout.filler);
    std::copy (layout.versionBytes.begin(), layout.versionBytes.end(), file.begin() + updatefile::kVersionOffset);

    for (int k = 1; k <= updatefile::kSectionCount; ++k)
    {
        const auto& section = layout.sections[static_cast<std::size_t> (k - 1)];
        std::vector<unsigned char> header (updatefile::kSectionHeaderSize, layout.filler);
        std::memcpy (header.data() + updatefile::kTagOffset, updatefile::kModelTag, updatefile::kTagLength);
        if (layout.wrongTagSection == k)
            header[updatefile::kTagOffset + updatefile::kTagLength - 1] = 0x00;
        header[updatefile::kUpdateFlagOffset] = section.flag;
        std::memcpy (header.data() + kSectionVersionOffset, kSectionVersion, sizeof (kSectionVersion));
        putLe32 (header.data() + updatefile::kDataLengthOffset,
                 section.lengthField.value_or (static_cast<uint32_t> (section.data.size())));

        uint16_t crc = referenceCrc16 (section.data.data(), section.data.size());
        if (layout.wrongCrcSection == k)
            crc ^= 0x0001;
        unsigned char crcBytes[updatefile::kCrcLength];
        putLe16 (crcBytes, crc);

        file.insert (file.end(), header.begin(), header.end());
        file.insert (file.end(), section.data.begin(), section.data.end());
        file.insert (file.end(), std::begin (crcBytes), std::end (crcBytes));
    }
    file.insert (file.end(), layout.trailingBytes, kTrailingByte);

    if (isSection (layout.lengthPastEndSection))
    {
        const std::size_t start = sectionStart (layout, layout.lengthPastEndSection);
        const std::size_t dataStart = start + updatefile::kDataOffset;
        putLe32 (file.data() + start + updatefile::kDataLengthOffset,
                 static_cast<uint32_t> (file.size() - dataStart + 1));
    }
    if (layout.truncateTo && *layout.truncateTo < file.size())
        file.resize (*layout.truncateTo);
    return file;
}

bool writeBytes (const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    return static_cast<bool> (out.flush());
}

bool readBytes (const std::string& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return ! in.bad();
}
} // namespace updfile
