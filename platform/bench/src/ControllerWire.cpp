// The controller model's reading of the wire.
#include "ControllerWire.h"

namespace bench
{
namespace detail::wire
{
ExchangeKind kindOfCommand (uint8_t command)
{
    for (const auto& report : kReportWords)
        if (report.command == command)
            return report.kind;
    return ExchangeKind::Unknown;
}

ExchangeKind kindOfReport (const Report& outputReport)
{
    if (outputReport.size() <= kReportIdLength)
        return ExchangeKind::Unknown;
    return kindOfCommand (outputReport[kReportIdLength]);
}

int get24 (const unsigned char* at) { return at[0] | (at[1] << 8) | (at[2] << 16); }

uint16_t crc16 (const std::vector<unsigned char>& bytes)
{
    constexpr uint16_t kPolynomial = 0x1021;
    constexpr uint16_t kTopBit = 0x8000;
    uint16_t crc = 0;
    for (unsigned char byte : bytes)
    {
        crc = static_cast<uint16_t> (crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t> ((crc & kTopBit) != 0 ? (crc << 1) ^ kPolynomial : crc << 1);
    }
    return crc;
}
} // namespace detail::wire

const char* exchangeKindName (ExchangeKind kind)
{
    for (const auto& report : detail::wire::kReportWords)
        if (report.kind == kind)
            return report.word;
    return "unknown";
}
} // namespace bench
