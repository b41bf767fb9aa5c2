#include "emulated/HidrawProfile.h"

#include "bench/Usb.h"

namespace emulated
{
namespace
{
// Short items of the HID report descriptor: prefix byte, then the data.
constexpr unsigned char kUsagePage16 = 0x06;
constexpr unsigned char kUsage8 = 0x09;
constexpr unsigned char kCollection8 = 0xA1;
constexpr unsigned char kEndCollection = 0xC0;
constexpr unsigned char kLogicalMinimum8 = 0x15;
constexpr unsigned char kLogicalMaximum16 = 0x26;
constexpr unsigned char kReportSize8 = 0x75;
constexpr unsigned char kReportCount8 = 0x95;
constexpr unsigned char kInput8 = 0x81;
constexpr unsigned char kOutput8 = 0x91;
constexpr unsigned char kApplication = 0x01;
constexpr unsigned char kDataVariableAbsolute = 0x02;
constexpr int kLargestCount8 = 0xFF;

void appendReport (std::vector<unsigned char>& items, unsigned char mainItem, int bytes)
{
    const unsigned char count = static_cast<unsigned char> (bytes > kLargestCount8 ? kLargestCount8 : bytes);
    const unsigned char report[] = { kUsage8, 0x01, kLogicalMinimum8, 0x00, kLogicalMaximum16, 0xFF, 0x00,
                                     kReportSize8, 8, kReportCount8, count, mainItem, kDataVariableAbsolute };
    items.insert (items.end(), std::begin (report), std::end (report));
}
} // namespace

std::vector<unsigned char> vendorReportDescriptor (int inputBytes, int outputBytes)
{
    std::vector<unsigned char> items { kUsagePage16, 0x00, 0xFF, kUsage8, 0x01, kCollection8, kApplication };
    appendReport (items, kInput8, inputBytes);
    appendReport (items, kOutput8, outputBytes);
    items.push_back (kEndCollection);
    return items;
}

uint16_t bcdOfRevision (int revision)
{
    uint16_t bcd = 0;
    for (int shift = 0; shift < 16; shift += 4, revision /= 10)
        bcd = static_cast<uint16_t> (bcd | ((revision % 10) << shift));
    return bcd;
}

HidrawProfile controllerProfile (int revision)
{
    const bench::DeviceProfile bench = bench::controllerProfile (revision);
    HidrawProfile profile;
    profile.vendorId = bench.vendorId;
    profile.productId = bench.productId;
    profile.bcdDevice = bcdOfRevision (revision);
    // The bench counts the report ID byte in its lengths, as Windows does; the descriptor does not.
    profile.reportDescriptor = vendorReportDescriptor (bench.inputReportLength - 1, bench.outputReportLength - 1);
    profile.outputReportLength = bench.outputReportLength;
    profile.manufacturer = "VXM";
    profile.product = "VXM-Q4 Update";
    return profile;
}
} // namespace emulated
