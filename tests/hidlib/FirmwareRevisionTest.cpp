// Firmware revisions read from the hardware IDs of present device nodes.
#include "LibraryFixture.h"

using FirmwareRevision = LibraryTest;

namespace
{
// The status is the return value; the values include the slots past the count, which the call must
// leave alone.
struct Query
{
    int status;
    std::vector<int> values;
};

// The slots start at 77, so one still at 77 was not written, while a zero was. The count must not
// exceed room, because the call is told the count and not the vector's size.
Query query (int type, int count, int room = 4)
{
    Query result { 0, std::vector<int> (size_t (room), 77) };
    result.status = HID_GetFirmwareVersion (type, result.values.data(), count);
    return result;
}

// Starts from the ordinary controller profile and replaces its identity, so the nodes are
// otherwise those of a controller.
bench::DeviceProfile deviceOf (uint16_t vendorId, uint16_t productId, std::string revision)
{
    bench::DeviceProfile profile = bench::controllerProfile();
    profile.vendorId = vendorId;
    profile.productId = productId;
    profile.revisionText = std::move (revision);
    return profile;
}
} // namespace

TEST_F (FirmwareRevision, TheRevisionDigitsReadAsADecimalNumber)
{
    struct Case
    {
        const char* revision;
        int expected;
    };
    // Reading stops at the first character that is not a decimal digit: "01A2" gives 1 and "A102"
    // gives 0. Leading zeros do not make the number octal, so "0102" is 102.
    for (const auto& test : { Case { "0102", 102 }, Case { "0000", 0 }, Case { "9999", 9999 }, Case { "0999", 999 },
                              Case { "01A2", 1 }, Case { "01a2", 1 }, Case { "A102", 0 } })
    {
        bench::reset();
        ASSERT_TRUE (bench::plug (1, deviceOf (TEST_VENDOR_A, 0x000E, test.revision)));
        const auto result = query (16, 1);
        EXPECT_EQ (result.status, 1) << test.revision;
        EXPECT_EQ (result.values, std::vector<int> ({ test.expected, 77, 77, 77 })) << test.revision;
    }
}

TEST_F (FirmwareRevision, NoControllerLeavesZeroAndCompletes)
{
    const auto result = query (16, 2);
    EXPECT_EQ (result.status, 1);
    // The counted slots are cleared even when nothing is found, and an empty search still counts
    // as completed.
    EXPECT_EQ (result.values, std::vector<int> ({ 0, 0, 77, 77 }));
}

TEST_F (FirmwareRevision, TypesWithoutARowAreReturnedWithoutASearch)
{
    ASSERT_TRUE (bench::plugController (1));
    bench::setDeviceListFails (true); // a search would answer -1
    // 5 to 8 are a gap within the known types, and 0 and 17 lie just outside them. The status is
    // the type itself, so 1 here would not mean success.
    for (int type : { 5, 6, 7, 8, 0, 17, -1, 1000 })
    {
        const auto result = query (type, 2);
        EXPECT_EQ (result.status, type);
        EXPECT_EQ (result.values, std::vector<int> ({ 0, 0, 77, 77 })) << type;
    }
}

TEST_F (FirmwareRevision, TwoControllersInDeviceOrderAsFarAsTheCountGoes)
{
    ASSERT_TRUE (bench::plugController (1, 102));
    ASSERT_TRUE (bench::plugController (2, 215));
    EXPECT_EQ (query (16, 2).values, std::vector<int> ({ 102, 215, 77, 77 }));
    EXPECT_EQ (query (16, 1).values, std::vector<int> ({ 102, 77, 77, 77 }));
    // With a count of 0 not even the first slot is cleared.
    EXPECT_EQ (query (16, 0).values, std::vector<int> ({ 77, 77, 77, 77 }));
}

TEST_F (FirmwareRevision, OnlyTheFullIdOfAPresentNodeCounts)
{
    // The bench lists the controller's interface node (revision followed by
    // more text) and HID node beside its device node: one revision only.
    ASSERT_TRUE (bench::plugController (1, 102));
    EXPECT_EQ (query (16, 3).values, std::vector<int> ({ 102, 0, 0, 77 }));

    char id[64];
    // This node has the full ID of the right product with revision 0301, so its absence alone must
    // keep 301 out of the result.
    std::snprintf (id, sizeof id, "USB\\VID_%04X&PID_000E&REV_0301", unsigned (TEST_VENDOR_A));
    bench::addAbsentNode ({ id });
    ASSERT_TRUE (bench::unplug (1)); // its nodes stay listed, not present
    ASSERT_TRUE (bench::plugController (2, 105));
    // Neither 102 from the unplugged controller nor 301 takes a slot, and 105 moves up to the
    // first one.
    EXPECT_EQ (query (16, 3).values, std::vector<int> ({ 105, 0, 0, 77 }));
}

TEST_F (FirmwareRevision, EachTypeNamesItsVendorAndProduct)
{
    struct Row
    {
        int type;
        uint16_t vendorId;
        uint16_t productId;
    };
    const Row rows[] = { { 1, TEST_VENDOR_B, 0x0140 },  { 2, TEST_VENDOR_B, 0x0141 },  { 3, TEST_VENDOR_B, 0x0143 },
                         { 4, TEST_VENDOR_B, 0x014A },  { 9, TEST_VENDOR_B, 0x015B },  { 10, TEST_VENDOR_B, 0x015C },
                         { 11, TEST_VENDOR_B, 0x015E }, { 12, TEST_VENDOR_B, 0x0163 }, { 13, TEST_VENDOR_B, 0x0191 },
                         { 14, TEST_VENDOR_A, 0x0004 }, { 15, TEST_VENDOR_A, 0x000D }, { 16, TEST_VENDOR_A, 0x000E } };
    // All twelve devices are present at once, each at its own port, so a type that matched the
    // wrong product would return another row's number.
    int port = 1;
    for (const auto& row : rows)
    {
        char revision[16];
        // Pads to the four digits of a revision: type 9 gives "0109", which reads as 109. The zero
        // in the second slot below shows that no other device matched the type.
        std::snprintf (revision, sizeof revision, "%04d", 100 + row.type);
        ASSERT_TRUE (bench::plug (port++, deviceOf (row.vendorId, row.productId, revision)));
    }
    for (const auto& row : rows)
        EXPECT_EQ (query (row.type, 2).values, std::vector<int> ({ 100 + row.type, 0, 77, 77 })) << row.type;
}

TEST_F (FirmwareRevision, AFailedDeviceListGivesMinusOneAndZeros)
{
    ASSERT_TRUE (bench::plugController (1));
    bench::setDeviceListFails (true);
    const auto result = query (16, 1);
    EXPECT_EQ (result.status, -1);
    // The slot is cleared before the list fails, so the plugged controller's revision does not
    // appear and the caller finds no stale value.
    EXPECT_EQ (result.values, std::vector<int> ({ 0, 77, 77, 77 }));
}
