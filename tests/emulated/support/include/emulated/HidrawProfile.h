// What an emulated USB HID device shows the host: its IDs and revision as
// the USB device's sysfs attributes, its report descriptor (sysfs and the
// HIDIOCGRDESC ioctl), its interface number and names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace emulated
{
struct HidrawProfile
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t bcdDevice = 0; // sysfs prints it as four hexadecimal digits
    std::vector<unsigned char> reportDescriptor;
    // An output report as written to the node, report ID 0 first: what the
    // device takes as one report from the byte stream.
    size_t outputReportLength = 0;
    int interfaceNumber = 0;
    std::string manufacturer;
    std::string product;
};

// One vendor-defined application collection (usage page FF00, usage 1) with
// one input and one output report of the given byte counts, no report IDs.
std::vector<unsigned char> vendorReportDescriptor (int inputBytes, int outputBytes);

// The revision's four decimal digits as binary-coded decimal, the way the
// controller's firmware reports it in bcdDevice: 102 gives 0x0102.
uint16_t bcdOfRevision (int revision);

// The controller in update mode: the IDs and report lengths of the bench's
// controller profile, the given revision.
HidrawProfile controllerProfile (int revision = 102);
} // namespace emulated
