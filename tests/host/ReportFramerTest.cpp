#include "ReportFramer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
using host::Framing;
using host::ReportFramer;
using Report = ReportFramer::Report;

// The controller: no report IDs, 64 bytes on the wire, 65 handed out.
host::ReportLayout unnumbered()
{
    host::ReportLayout layout;
    layout.description.caps.InputReportByteLength = 65;
    layout.inputReports = { { 0, 65 } };
    return layout;
}

// Report 1 of 4 bytes and report 2 of 9, ID bytes counted.
host::ReportLayout numbered()
{
    host::ReportLayout layout;
    layout.numbered = true;
    layout.description.caps.InputReportByteLength = 9;
    layout.inputReports = { { 1, 4 }, { 2, 9 } };
    return layout;
}

Report counting (size_t length, unsigned char first)
{
    Report bytes (length);
    std::iota (bytes.begin(), bytes.end(), first);
    return bytes;
}

Report withIdInFront (unsigned char id, const Report& data)
{
    Report report { id };
    report.insert (report.end(), data.begin(), data.end());
    return report;
}

TEST (ReportFramer, AStreamIsCutIntoWholeReportsWhereverItsReadsEnd)
{
    const Report first = counting (64, 1);
    const Report second = counting (64, 101);
    Report stream = first;
    stream.insert (stream.end(), second.begin(), second.end());
    stream.push_back (0xEE); // the start of a third

    // However the reads split the stream, the same two reports come out.
    for (size_t cut : { size_t (1), size_t (63), size_t (64), size_t (65), size_t (100), size_t (129) })
    {
        ReportFramer framer (unnumbered(), Framing::byteStream);
        std::vector<Report> reports;
        framer.take (stream.data(), cut, reports);
        framer.take (stream.data() + cut, stream.size() - cut, reports);
        ASSERT_EQ (reports.size(), 2u) << "cut at " << cut;
        EXPECT_EQ (reports[0], withIdInFront (0, first)) << "cut at " << cut;
        EXPECT_EQ (reports[1], withIdInFront (0, second)) << "cut at " << cut;
    }
}

TEST (ReportFramer, AStreamWithReportIdsTakesEachReportsOwnLengthAndPadsToTheLongest)
{
    ReportFramer framer (numbered(), Framing::byteStream);
    const Report stream = { 1, 0xA, 0xB, 0xC, 2, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0xD };
    std::vector<Report> reports;
    for (unsigned char byte : stream)
        framer.take (&byte, 1, reports);
    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[0], (Report { 1, 0xA, 0xB, 0xC, 0, 0, 0, 0, 0 }));
    EXPECT_EQ (reports[1], (Report { 2, 1, 2, 3, 4, 5, 6, 7, 8 }));

}

TEST (ReportFramer, AStreamReportWithAnUndeclaredIdDropsTheReadAndTheNextStartsAfresh)
{
    ReportFramer framer (numbered(), Framing::byteStream);
    std::vector<Report> reports;
    const Report unknown = { 7, 1, 2, 3, 1, 9, 9, 9 };
    framer.take (unknown.data(), unknown.size(), reports);
    EXPECT_TRUE (reports.empty());
    const Report next = { 1, 4, 5, 6 };
    framer.take (next.data(), next.size(), reports);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0], (Report { 1, 4, 5, 6, 0, 0, 0, 0, 0 }));
}

TEST (ReportFramer, OneReportPerReadIsTakenAsItComes)
{
    struct Case
    {
        const char* what;
        host::ReportLayout layout;
        Report read;
        std::vector<Report> expected;
    };
    const Report full = counting (64, 1);
    const Case cases[] = {
        { "a whole report without an ID", unnumbered(), full, { withIdInFront (0, full) } },
        { "a short report is padded", unnumbered(), { 9, 8 }, { withIdInFront (0, Report { 9, 8 }) } },
        { "a report with an ID", numbered(), { 1, 7, 7, 7 }, { { 1, 7, 7, 7, 0, 0, 0, 0, 0 } } },
        { "an undeclared ID is dropped", numbered(), { 3, 7, 7, 7 }, {} },
        { "a longer report is cut to the length", numbered(), counting (12, 2), { counting (9, 2) } },
        { "an empty read is nothing", unnumbered(), {}, {} },
    };
    for (const auto& c : cases)
    {
        ReportFramer framer (c.layout, Framing::onePerRead);
        std::vector<Report> reports;
        framer.take (c.read.data(), c.read.size(), reports);
        std::vector<Report> expected = c.expected;
        for (auto& report : expected)
            report.resize (c.layout.description.caps.InputReportByteLength, 0);
        EXPECT_EQ (reports, expected) << c.what;
    }
}
} // namespace
