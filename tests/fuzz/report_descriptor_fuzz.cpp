// Arbitrary bytes as a HID report descriptor: the parser must stay inside
// the bytes, and what it describes must hang together: every input report
// within the longest, every input value within its own report, the counts
// matching the records, and the same bytes described the same way again.
#include "ReportDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void check (bool condition)
{
    if (! condition)
        std::abort();
}

uint32_t reportBytesOf (const host::ReportLayout& layout, uint8_t reportId)
{
    for (const auto& report : layout.inputReports)
        if (report.reportId == reportId)
            return report.bytes;
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    host::ReportLayout layout;
    if (host::parseReportDescriptor (data, size, layout) != host::DescriptorVerdict::described)
        return 0;
    const auto& caps = layout.description.caps;
    check (size <= host::kMaxReportDescriptorBytes);
    check (caps.NumberInputValueCaps == layout.description.inputValues.size());
    check (layout.inputReports.empty() == (caps.InputReportByteLength == 0));
    for (const auto& report : layout.inputReports)
    {
        check (report.bytes >= 1 && report.bytes <= caps.InputReportByteLength);
        check (layout.numbered || report.reportId == 0);
    }
    for (const auto& value : layout.description.inputValues)
    {
        const uint64_t bits = uint64_t (value.BitSize) * value.ReportCount;
        check (value.BitSize > 1 && value.ReportCount > 0);
        check ((bits + 7) / 8 + 1 <= reportBytesOf (layout, value.ReportID));
    }

    host::ReportLayout again;
    check (host::parseReportDescriptor (data, size, again) == host::DescriptorVerdict::described);
    check (std::memcmp (&again.description.caps, &caps, sizeof caps) == 0);
    check (again.description.inputValues.size() == layout.description.inputValues.size());
    return 0;
}
