#include "update/Crc16.h"

#include <array>

namespace
{
constexpr uint16_t kPolynomial = 0x1021;

constexpr std::array<uint16_t, 256> makeTable()
{
    std::array<uint16_t, 256> table {};
    for (int byte = 0; byte < 256; ++byte)
    {
        auto crc = static_cast<uint16_t> (byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t> ((crc & 0x8000) != 0 ? (crc << 1) ^ kPolynomial : crc << 1);
        table[static_cast<std::size_t> (byte)] = crc;
    }
    return table;
}

constexpr auto kTable = makeTable();
} // namespace

uint16_t calcCrc16 (const unsigned char* bytes, int count)
{
    uint16_t crc = 0;
    for (int i = 0; i < count; ++i)
        crc = static_cast<uint16_t> ((crc << 8) ^ kTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}
