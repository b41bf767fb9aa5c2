#pragma once

#include <cstdint>

// CRC-16 with polynomial 0x1021, initial value 0, no reflection and no final
// XOR; it guards every section of the update file. A count of 0 or less
// gives 0.
uint16_t calcCrc16 (const unsigned char* bytes, int count);
