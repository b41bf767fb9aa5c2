#include "ReportFramer.h"

#include <algorithm>

namespace host
{
namespace
{
constexpr size_t kReportIds = 256;
} // namespace

ReportFramer::ReportFramer (const ReportLayout& layout, Framing framingKind)
    : numbered (layout.numbered), framing (framingKind), deliveredLength (layout.description.caps.InputReportByteLength),
      lengthOfId (kReportIds, 0)
{
    for (const auto& report : layout.inputReports)
        lengthOfId[report.reportId] = report.bytes;
}

size_t ReportFramer::wireLengthOf (uint8_t reportId) const
{
    const size_t length = lengthOfId[reportId];
    if (length == 0)
        return 0;
    // Without report IDs the device sends none: the 0 counted in front is ours.
    return numbered ? length : length - 1;
}

void ReportFramer::emit (uint8_t reportId, const unsigned char* data, size_t length, std::vector<Report>& reports) const
{
    if (deliveredLength == 0)
        return;
    Report& report = reports.emplace_back (deliveredLength, 0);
    // With IDs the data starts with its own ID byte; without, behind ours.
    const size_t at = numbered ? 0 : 1;
    report[0] = reportId;
    std::copy_n (data, std::min (length, deliveredLength - at), report.begin() + std::ptrdiff_t (at));
}

void ReportFramer::take (const unsigned char* bytes, size_t length, std::vector<Report>& reports)
{
    if (framing == Framing::byteStream)
    {
        takeStream (bytes, length, reports);
        return;
    }
    if (length == 0)
        return;
    const uint8_t reportId = numbered ? bytes[0] : 0;
    // A report the descriptor does not declare is not the device's to send.
    if (wireLengthOf (reportId) != 0)
        emit (reportId, bytes, length, reports);
}

void ReportFramer::takeStream (const unsigned char* bytes, size_t length, std::vector<Report>& reports)
{
    for (size_t at = 0; at < length;)
    {
        const uint8_t reportId = numbered ? (partial.empty() ? bytes[at] : partial[0]) : 0;
        const size_t wanted = wireLengthOf (reportId);
        if (wanted == 0)
        {
            // Nothing says where the next report starts: drop what is buffered.
            partial.clear();
            return;
        }
        const size_t taken = std::min (wanted - partial.size(), length - at);
        partial.insert (partial.end(), bytes + at, bytes + at + taken);
        at += taken;
        if (partial.size() == wanted)
        {
            emit (reportId, partial.data(), partial.size(), reports);
            partial.clear();
        }
    }
}
} // namespace host
