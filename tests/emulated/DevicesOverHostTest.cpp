// The HID library over the host's devices, the emulated controller among
// them: what it counts, its type and firmware revision, and a report there
// and back through the hidraw node.
#include "LibraryOverHostFixture.h"

#include <algorithm>
#include <climits>

using DevicesOverHost = LibraryOverHostTest;
using emulated::EmulatedController;
using emulated::MirrorModel;

namespace
{
emulated::HidrawProfile otherDevice (uint16_t vendorId, uint16_t productId)
{
    auto profile = emulated::controllerProfile();
    profile.vendorId = vendorId;
    profile.productId = productId;
    return profile;
}
} // namespace

TEST_F (DevicesOverHost, NoControllerMeansNoDevices)
{
    EXPECT_EQ (HID_GetDeviceCount(), 0);
    EXPECT_EQ (enumerated(), std::vector<int>());
    EXPECT_EQ (HID_GetDeviceType (0), -1);
    EXPECT_EQ (firmwareRevision(), 0);
}

TEST_F (DevicesOverHost, OneControllerIsNumberZeroOfType16)
{
    auto controller = controllerAt (102);
    ASSERT_TRUE (controller->plug (2));
    EXPECT_EQ (HID_GetDeviceCount(), 1);
    EXPECT_EQ (enumerated(), std::vector<int> ({ 0 }));
    EXPECT_EQ (HID_GetDeviceType (0), kControllerType);
    for (unsigned n : { 1u, 127u, 128u, UINT_MAX })
        EXPECT_EQ (HID_GetDeviceType (n), -1) << n;
}

TEST_F (DevicesOverHost, OnlyTheControllersNodeCounts)
{
    const auto controller = emulated::controllerProfile();
    // Plugged before the controller, so that a wrong match would take number 0.
    EmulatedController otherVendor (machine(), otherDevice (TEST_VENDOR_B, controller.productId), mirror);
    EmulatedController otherProduct (machine(), otherDevice (controller.vendorId, 0x000D), mirror);
    ASSERT_TRUE (otherVendor.plug (1));
    ASSERT_TRUE (otherProduct.plug (2));
    EXPECT_EQ (HID_GetDeviceCount(), 0);

    auto q4 = controllerAt();
    ASSERT_TRUE (q4->plug (3));
    EXPECT_EQ (enumerated(), std::vector<int> ({ 0 }));
    initialise();
    HID_Start();
    const auto data = dataMarked (0x40);
    ASSERT_EQ (HID_Write (0, data.data(), int (data.size())), 1);
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 1; })) << "the controller answered";
    EXPECT_EQ (q4->receivedReports(), std::vector<bench::Report> ({ reportMarked (0x40) }));
    EXPECT_TRUE (otherVendor.receivedReports().empty());
    EXPECT_TRUE (otherProduct.receivedReports().empty());
}

TEST_F (DevicesOverHost, TheFirmwareRevisionIsTheDigitsOfBcdDeviceReadAsDecimal)
{
    struct Case
    {
        uint16_t bcdDevice;
        int expected;
    };
    for (const auto& test : { Case { 0x0102, 102 }, Case { 0x0000, 0 }, Case { 0x9999, 9999 }, Case { 0x1030, 1030 },
                              Case { 0x01A2, 1 } })
    {
        SCOPED_TRACE (test.bcdDevice);
        auto profile = emulated::controllerProfile();
        profile.bcdDevice = test.bcdDevice;
        EmulatedController controller (machine(), profile, mirror);
        ASSERT_TRUE (controller.plug (2));
        EXPECT_EQ (firmwareRevision(), test.expected);
        ASSERT_TRUE (controller.unplug());
        EXPECT_EQ (firmwareRevision(), 0) << "gone with its controller";
    }
}

TEST_F (DevicesOverHost, AWriteReachesTheControllerAndItsAnswerIsTheInput)
{
    auto controller = controllerAt();
    ASSERT_TRUE (controller->plug (2));
    initialise();
    HID_Start();
    takeMessages();

    const auto data = dataMarked (0x30);
    ASSERT_EQ (HID_Write (0, data.data(), int (data.size())), 1);
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 1; }));
    EXPECT_EQ (takeMessages(), std::vector<PostedMessage> ({ { kInput, 0 } }));
    EXPECT_EQ (controller->receivedReports(), std::vector<bench::Report> ({ reportMarked (0x30) }))
        << "one whole report, report ID 0 first";

    unsigned char buffer[256] {};
    int length = 0;
    HID_Input (0, buffer, &length);
    ASSERT_EQ (length, 64);
    const auto answer = MirrorModel::answerTo (reportMarked (0x30));
    EXPECT_TRUE (std::equal (buffer, buffer + kInputDataBytes, answer.begin())) << "the answer, without its report ID";
}

TEST_F (DevicesOverHost, ReportsThereAndBackKeepTheirBoundariesAndOrder)
{
    auto controller = controllerAt();
    ASSERT_TRUE (controller->plug (2));
    initialise();
    HID_Start();
    takeMessages();

    constexpr int kRounds = 200; // as many reports as a small update
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE (round);
        const auto mark = static_cast<unsigned char> (round);
        const auto data = dataMarked (mark);
        ASSERT_EQ (HID_Write (0, data.data(), int (data.size())), 1);
        ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == round + 1; }));
        unsigned char buffer[256] {};
        int length = 0;
        HID_Input (0, buffer, &length);
        const auto answer = MirrorModel::answerTo (reportMarked (mark));
        ASSERT_TRUE (std::equal (buffer, buffer + kInputDataBytes, answer.begin()));
    }
    EXPECT_EQ (controller->receivedReports().size(), size_t (kRounds));
}
