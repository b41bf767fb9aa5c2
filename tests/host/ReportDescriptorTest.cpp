#include "ReportDescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
using host::DescriptorVerdict;
using host::ReportLayout;
using Bytes = std::vector<unsigned char>;

// The controller's descriptor: vendor page FF00, usage 1, 64 bytes each way, no report IDs.
const Bytes kController = { 0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x01, 0x15, 0x00, 0x26,
                            0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x09, 0x01, 0x15, 0x00,
                            0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x91, 0x02, 0xC0 };

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

Bytes repeated (const Bytes& part, int times)
{
    Bytes all;
    for (int k = 0; k < times; ++k)
        all = all + part;
    return all;
}

// Inside an application collection of the vendor page.
Bytes inApplication (const Bytes& body) { return Bytes { 0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01 } + body + Bytes { 0xC0 }; }

// The parser reads from a copy of exactly the descriptor's size, so that a
// sanitizer build sees any read past its end.
DescriptorVerdict parse (const Bytes& descriptor, ReportLayout& layout)
{
    const auto copy = std::make_unique<unsigned char[]> (descriptor.size() + (descriptor.empty() ? 1 : 0));
    std::copy (descriptor.begin(), descriptor.end(), copy.get());
    return host::parseReportDescriptor (copy.get(), descriptor.size(), layout);
}

TEST (ReportDescriptor, DescribesTheControllerAsTheClassDriverDoes)
{
    ReportLayout layout;
    ASSERT_EQ (parse (kController, layout), DescriptorVerdict::described);
    const auto& caps = layout.description.caps;
    EXPECT_EQ (caps.UsagePage, 0xFF00);
    EXPECT_EQ (caps.Usage, 0x0001);
    EXPECT_EQ (caps.InputReportByteLength, 65); // the report ID byte counts, though none is sent
    EXPECT_EQ (caps.OutputReportByteLength, 65);
    EXPECT_EQ (caps.FeatureReportByteLength, 0);
    EXPECT_EQ (caps.NumberLinkCollectionNodes, 1);
    EXPECT_EQ (caps.NumberInputValueCaps, 1);
    EXPECT_FALSE (layout.numbered);
    ASSERT_EQ (layout.inputReports.size(), 1u);
    EXPECT_EQ (layout.inputReports[0].reportId, 0);
    EXPECT_EQ (layout.inputReports[0].bytes, 65);

    ASSERT_EQ (layout.description.inputValues.size(), 1u);
    const auto& value = layout.description.inputValues[0];
    EXPECT_EQ (value.UsagePage, 0xFF00);
    EXPECT_EQ (value.Usage, 0x0001);
    EXPECT_EQ (value.ReportID, 0);
    EXPECT_EQ (value.BitSize, 8);
    EXPECT_EQ (value.ReportCount, 64);
    EXPECT_EQ (value.LogicalMin, 0);
    EXPECT_EQ (value.LogicalMax, 255);
    EXPECT_EQ (value.IsAbsolute, 1);
    EXPECT_EQ (value.IsRange, 0);
}

TEST (ReportDescriptor, NumberedReportsGiveTheLongestOfEachTypeAndEachInputsLength)
{
    const Bytes body = Bytes { 0x85, 0x01, 0x09, 0x02, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02 } // ID 1: 8 bytes in
                       + Bytes { 0x85, 0x02, 0x09, 0x03, 0x95, 0x20, 0x81, 0x02 }           // ID 2: 32 bytes in
                       + Bytes { 0x85, 0x03, 0x95, 0x10, 0x91, 0x02 }                       // ID 3: 16 bytes out
                       + Bytes { 0x85, 0x04, 0x95, 0x03, 0xB1, 0x02 };                      // ID 4: 3 bytes feature
    ReportLayout layout;
    ASSERT_EQ (parse (inApplication (body), layout), DescriptorVerdict::described);
    EXPECT_TRUE (layout.numbered);
    EXPECT_EQ (layout.description.caps.InputReportByteLength, 33);
    EXPECT_EQ (layout.description.caps.OutputReportByteLength, 17);
    EXPECT_EQ (layout.description.caps.FeatureReportByteLength, 4);
    ASSERT_EQ (layout.inputReports.size(), 2u);
    EXPECT_EQ (layout.inputReports[0].reportId, 1);
    EXPECT_EQ (layout.inputReports[0].bytes, 9);
    EXPECT_EQ (layout.inputReports[1].reportId, 2);
    EXPECT_EQ (layout.inputReports[1].bytes, 33);
    ASSERT_EQ (layout.description.inputValues.size(), 2u);
    EXPECT_EQ (layout.description.inputValues[0].ReportID, 1);
    EXPECT_EQ (layout.description.inputValues[0].Usage, 2);
    EXPECT_EQ (layout.description.inputValues[1].ReportID, 2);
    EXPECT_EQ (layout.description.inputValues[1].Usage, 3);
    EXPECT_EQ (layout.description.inputValues[1].ReportCount, 32);
}

TEST (ReportDescriptor, BitsRoundUpToBytesAndOnlyDataVariablesWiderThanABitAreValues)
{
    const Bytes body = Bytes { 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02 } // 3 buttons
                       + Bytes { 0x75, 0x05, 0x95, 0x01, 0x81, 0x03 }                                  // 5 bits padding
                       + Bytes { 0x05, 0x01, 0x09, 0x30, 0x75, 0x0C, 0x81, 0x06 }                      // 12-bit relative X
                       + Bytes { 0x09, 0x31, 0x75, 0x04, 0x95, 0x02, 0x81, 0x00 };                     // 2 x 4-bit array
    ReportLayout layout;
    ASSERT_EQ (parse (inApplication (body), layout), DescriptorVerdict::described);
    EXPECT_EQ (layout.description.caps.InputReportByteLength, 5); // 3 + 5 + 12 + 8 = 28 bits: 4 bytes, and the ID
    ASSERT_EQ (layout.description.inputValues.size(), 1u);
    const auto& x = layout.description.inputValues[0];
    EXPECT_EQ (x.UsagePage, 0x0001);
    EXPECT_EQ (x.Usage, 0x30);
    EXPECT_EQ (x.BitSize, 12);
    EXPECT_EQ (x.ReportCount, 1);
    EXPECT_EQ (x.IsAbsolute, 0);
    EXPECT_EQ (layout.description.caps.NumberInputValueCaps, 1);
}

TEST (ReportDescriptor, ReadsItemDataAsTheItemsSizeSaysWithSignedRanges)
{
    struct Case
    {
        std::string what;
        Bytes range;
        LONG minimum, maximum;
    };
    const Case cases[] = {
        { "one-byte signed", { 0x15, 0x81, 0x25, 0x7F }, -127, 127 },
        { "two-byte positive maximum", { 0x15, 0x00, 0x26, 0xFF, 0x00 }, 0, 255 },
        { "one-byte 0xFF is -1", { 0x15, 0xFF, 0x25, 0xFF }, -1, -1 },
        { "four-byte", { 0x17, 0x00, 0x00, 0x00, 0x80, 0x27, 0xFF, 0xFF, 0xFF, 0x7F }, INT32_MIN, INT32_MAX },
        { "no data is zero", { 0x14, 0x24 }, 0, 0 },
    };
    for (const auto& c : cases)
    {
        ReportLayout layout;
        ASSERT_EQ (parse (inApplication (c.range + Bytes { 0x09, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02 }), layout),
                   DescriptorVerdict::described)
            << c.what;
        ASSERT_EQ (layout.description.inputValues.size(), 1u) << c.what;
        EXPECT_EQ (layout.description.inputValues[0].LogicalMin, c.minimum) << c.what;
        EXPECT_EQ (layout.description.inputValues[0].LogicalMax, c.maximum) << c.what;
    }
}

TEST (ReportDescriptor, TheFirstApplicationCollectionNamesTheDeviceWithAnExtendedUsageCarryingItsPage)
{
    // A physical collection first, then an application whose usage names
    // its own page (0x000C, usage 1), then a second application.
    const Bytes descriptor = Bytes { 0x05, 0x01, 0x09, 0x01, 0xA1, 0x00, 0xC0 }
                             + Bytes { 0x0B, 0x01, 0x00, 0x0C, 0x00, 0xA1, 0x01, 0x09, 0x05, 0xA1, 0x02 }
                             + Bytes { 0x09, 0x07, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0, 0xC0 }
                             + Bytes { 0x09, 0x02, 0xA1, 0x01, 0xC0 };
    ReportLayout layout;
    ASSERT_EQ (parse (descriptor, layout), DescriptorVerdict::described);
    EXPECT_EQ (layout.description.caps.UsagePage, 0x000C);
    EXPECT_EQ (layout.description.caps.Usage, 0x0001);
    EXPECT_EQ (layout.description.caps.NumberLinkCollectionNodes, 4);
    ASSERT_EQ (layout.description.inputValues.size(), 1u);
    // The value sits in the logical collection inside the application.
    const auto& value = layout.description.inputValues[0];
    EXPECT_EQ (value.UsagePage, 0x0001); // the global page: the extended usage named only the collection
    EXPECT_EQ (value.LinkCollection, 2);
    EXPECT_EQ (value.LinkUsage, 0x05);
}

TEST (ReportDescriptor, LocalItemsLastOneMainItemAndPushPopRestoresTheGlobals)
{
    const Bytes body = Bytes { 0x09, 0x07, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02 } // usage 7, 2 bytes
                       + Bytes { 0xA4, 0x75, 0x10, 0x95, 0x01, 0x81, 0x02 }     // push; 16 bits; no usage
                       + Bytes { 0xB4, 0x19, 0x10, 0x29, 0x13, 0x81, 0x02 };    // pop: 2 x 8 bits, a range
    ReportLayout layout;
    ASSERT_EQ (parse (inApplication (body), layout), DescriptorVerdict::described);
    const auto& values = layout.description.inputValues;
    ASSERT_EQ (values.size(), 3u);
    EXPECT_EQ (values[0].Usage, 7);
    EXPECT_EQ (values[1].Usage, 0);
    EXPECT_EQ (values[1].BitSize, 16);
    EXPECT_EQ (values[2].BitSize, 8);
    EXPECT_EQ (values[2].ReportCount, 2);
    EXPECT_EQ (values[2].Usage, 0x10);
    EXPECT_EQ (values[2].IsRange, 1);
    EXPECT_EQ (layout.description.caps.InputReportByteLength, 1 + 2 + 2 + 2);
}

TEST (ReportDescriptor, TakesReportsUpToTheLongestALengthCounts)
{
    // 65534 data bytes and the ID byte: 65535, the most a USHORT holds.
    ReportLayout layout;
    ASSERT_EQ (parse (inApplication ({ 0x75, 0x08, 0x97, 0xFE, 0xFF, 0x00, 0x00, 0x81, 0x02 }), layout),
               DescriptorVerdict::described);
    EXPECT_EQ (layout.description.caps.InputReportByteLength, 65535);
    // Nesting and pushes up to the limits.
    EXPECT_EQ (parse (inApplication (repeated ({ 0xA1, 0x02 }, 31) + repeated ({ 0xC0 }, 31)), layout),
               DescriptorVerdict::described);
    EXPECT_EQ (parse (inApplication (repeated ({ 0xA4 }, 8) + repeated ({ 0xB4 }, 8)), layout), DescriptorVerdict::described);
}

TEST (ReportDescriptor, RefusesWhatItCannotReadSafely)
{
    struct Case
    {
        std::string what;
        Bytes descriptor;
        DescriptorVerdict verdict;
    };
    const Case cases[] = {
        { "empty", {}, DescriptorVerdict::noApplicationCollection },
        { "only a physical collection", { 0x09, 0x01, 0xA1, 0x00, 0xC0 }, DescriptorVerdict::noApplicationCollection },
        { "two data bytes, one there", { 0x06, 0x00 }, DescriptorVerdict::truncatedItem },
        { "four data bytes, three there", inApplication ({}) + Bytes { 0x27, 0x01, 0x02, 0x03 },
          DescriptorVerdict::truncatedItem },
        { "a long item", inApplication ({ 0xFE, 0x02, 0x10, 0x00, 0x00 }), DescriptorVerdict::longItem },
        { "a long item cut short", { 0xFE }, DescriptorVerdict::longItem },
        { "the reserved item type", inApplication ({ 0x0C }), DescriptorVerdict::reservedItem },
        { "a report count past 65535", inApplication ({ 0x97, 0x00, 0x00, 0x01, 0x00 }), DescriptorVerdict::fieldTooLarge },
        { "a report size past 256 bits", inApplication ({ 0x76, 0x01, 0x01 }), DescriptorVerdict::fieldTooLarge },
        { "a report size of 2^32-1", inApplication ({ 0x77, 0xFF, 0xFF, 0xFF, 0xFF }), DescriptorVerdict::fieldTooLarge },
        { "one item of 65535 bytes and the ID", inApplication ({ 0x75, 0x08, 0x97, 0xFF, 0xFF, 0x00, 0x00, 0x81, 0x02 }),
          DescriptorVerdict::reportTooLong },
        { "the largest field times the largest count",
          inApplication ({ 0x76, 0x00, 0x01, 0x97, 0xFF, 0xFF, 0x00, 0x00, 0x91, 0x02 }), DescriptorVerdict::reportTooLong },
        { "two halves that overflow together",
          inApplication ({ 0x75, 0x08, 0x96, 0x00, 0x80, 0xB1, 0x02, 0xB1, 0x02 }), DescriptorVerdict::reportTooLong },
        { "report ID 0", inApplication ({ 0x85, 0x00 }), DescriptorVerdict::invalidReportId },
        { "report ID 256", inApplication ({ 0x86, 0x00, 0x01 }), DescriptorVerdict::invalidReportId },
        { "collections nested 33 deep", inApplication (repeated ({ 0xA1, 0x02 }, 32) + repeated ({ 0xC0 }, 32)),
          DescriptorVerdict::nestedTooDeep },
        { "an end without a start", inApplication ({}) + Bytes { 0xC0 }, DescriptorVerdict::unbalancedCollection },
        { "a start without an end", { 0x09, 0x01, 0xA1, 0x01 }, DescriptorVerdict::unbalancedCollection },
        { "nine pushes", inApplication (repeated ({ 0xA4 }, 9)), DescriptorVerdict::globalStackOverflow },
        { "a pop with nothing pushed", inApplication ({ 0xA4, 0xB4, 0xB4 }), DescriptorVerdict::globalStackUnderflow },
        { "longer than a kernel hands out", inApplication (Bytes (host::kMaxReportDescriptorBytes, 0x00)),
          DescriptorVerdict::tooLong },
    };
    for (const auto& c : cases)
    {
        ReportLayout layout;
        EXPECT_EQ (parse (c.descriptor, layout), c.verdict) << c.what;
    }
}
} // namespace
