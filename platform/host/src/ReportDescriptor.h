// What a HID report descriptor says about a device, worked out as the
// Windows class driver describes it: the top-level collection's usage, the
// report lengths (report ID byte counted) and the input value capabilities.
// Pure: bytes in, description out; refuses what it cannot read safely.
#pragma once

#include "seam/HidInterfaceFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host
{
// HIDIOCGRDESC's limit: no kernel hands out a longer descriptor.
inline constexpr size_t kMaxReportDescriptorBytes = 4096;

enum class DescriptorVerdict
{
    described,
    tooLong,                 // longer than any kernel hands out
    truncatedItem,           // an item's data runs past the end
    longItem,                // long items are reserved; no device may use one
    reservedItem,            // an item of the reserved type
    fieldTooLarge,           // a report size or count no report can hold
    reportTooLong,           // a report of more bytes than a length can count
    invalidReportId,         // report ID 0 or past 255
    nestedTooDeep,           // collections nested past our limit
    unbalancedCollection,    // an end without a start, or a start without an end
    globalStackOverflow,     // a push past our limit
    globalStackUnderflow,    // a pop with nothing pushed
    noApplicationCollection, // no top-level collection to describe
};

// An input report's length on the wire, report ID byte included.
struct InputReportLength
{
    uint8_t reportId = 0;
    uint16_t bytes = 0;
};

struct ReportLayout
{
    seam::HidDescription description;
    bool numbered = false; // the device sends a report ID in front of every report
    std::vector<InputReportLength> inputReports; // one per report ID that has input
};

DescriptorVerdict parseReportDescriptor (const unsigned char* bytes, size_t length, ReportLayout& layout);
} // namespace host
