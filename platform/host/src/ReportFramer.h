// Cuts what a hidraw node's read() returns into whole input reports, each as
// ReadFile hands it out: the report ID first (0 for a device without IDs)
// and padded to the device's input report length. A hidraw node returns
// one report per read; an emulated node (a pty) a byte stream, in which a
// read may end inside a report or hold several.
#pragma once

#include "ReportDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host
{
enum class Framing
{
    onePerRead,
    byteStream
};

class ReportFramer
{
public:
    using Report = std::vector<unsigned char>;

    ReportFramer (const ReportLayout& layout, Framing framing);

    // The whole reports the bytes complete, appended to `reports`, in order.
    void take (const unsigned char* bytes, size_t length, std::vector<Report>& reports);

private:
    // A report's bytes on the wire, 0 when the device declares no such input report.
    size_t wireLengthOf (uint8_t reportId) const;
    void emit (uint8_t reportId, const unsigned char* data, size_t length, std::vector<Report>& reports) const;
    void takeStream (const unsigned char* bytes, size_t length, std::vector<Report>& reports);

    const bool numbered;
    const Framing framing;
    const size_t deliveredLength; // InputReportByteLength
    std::vector<uint16_t> lengthOfId; // by report ID, the ID byte counted; 0 for none
    std::vector<unsigned char> partial; // a stream's unfinished report
};
} // namespace host
