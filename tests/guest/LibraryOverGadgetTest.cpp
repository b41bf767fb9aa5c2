// The HID library over the host's devices on the real kernel: what it
// counts, the type and the firmware revision it reads from the USB device's
// bcdDevice, a report out and its answer in through a real hidraw node, and
// the removal and arrival messages when the gadget is unbound and bound again
// (a pulled cable and a re-plug), on the same port and on another.
#include "LibraryOverGadgetFixture.h"

#include <algorithm>
#include <climits>
#include <cstdio>

using LibraryOverGadget = LibraryOverGadgetTest;
using Messages = std::vector<PostedMessage>;
using emulated::MirrorModel;

namespace
{
std::string controllerMark()
{
    const auto profile = emulated::controllerProfile();
    char mark[32];
    std::snprintf (mark, sizeof mark, "vid_%04x&pid_%04x", unsigned (profile.vendorId), unsigned (profile.productId));
    return mark;
}
} // namespace

TEST_F (LibraryOverGadget, NoControllerMeansNoDevices)
{
    EXPECT_EQ (HID_GetDeviceCount(), 0);
    EXPECT_EQ (enumerated(), std::vector<int>());
    EXPECT_EQ (HID_GetDeviceType (0), -1);
    EXPECT_EQ (firmwareRevision(), 0);
}

TEST_F (LibraryOverGadget, ThePluggedControllerIsNumberZeroOfType16WithTheRevisionOfItsBcdDevice)
{
    struct Case
    {
        uint16_t bcdDevice;
        int expected;
    };
    // The firmware writes its revision's decimal digits. (The kernel's
    // gadget takes binary-coded decimal only, so a hexadecimal letter cannot
    // be shown here; the emulated node's tests show it.)
    for (const auto& test : { Case { 0x0102, 102 }, Case { 0x1030, 1030 }, Case { 0x9999, 9999 } })
    {
        SCOPED_TRACE (test.bcdDevice);
        initialise();
        auto controller = controllerWithBcd (test.bcdDevice);
        std::string why;
        ASSERT_TRUE (controller->plug (1, &why)) << why;
        ASSERT_TRUE (pumpUntil ([&] { return HID_GetDeviceCount() == 1; })) << "the kernel enumerated it";
        EXPECT_EQ (enumerated(), std::vector<int> ({ 0 }));
        EXPECT_EQ (HID_GetDeviceType (0), kControllerType);
        for (unsigned n : { 1u, 127u, 128u, UINT_MAX })
            EXPECT_EQ (HID_GetDeviceType (n), -1) << n;
        EXPECT_EQ (firmwareRevision(), test.expected);
        const auto paths = listedInterfaces();
        ASSERT_EQ (paths.size(), 1u);
        EXPECT_NE (paths[0].find (controllerMark()), std::string::npos) << paths[0];

        ASSERT_TRUE (controller->unplug (&why)) << why;
        ASSERT_TRUE (pumpUntil ([&] { return HID_GetDeviceCount() == 0; })) << "gone with its controller";
        EXPECT_EQ (firmwareRevision(), 0);
        HID_Finalize();
        takeMessages();
    }
}

TEST_F (LibraryOverGadget, ReportsThereAndBackKeepTheirBoundariesAndOrder)
{
    auto controller = controllerAt();
    std::string why;
    ASSERT_TRUE (controller->plug (1, &why)) << why;
    initialise();
    HID_Start();
    takeMessages();

    constexpr int kRounds = 100;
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
        ASSERT_EQ (length, 64);
        const auto answer = MirrorModel::answerTo (reportMarked (mark));
        ASSERT_TRUE (std::equal (buffer, buffer + kInputDataBytes, answer.begin())) << "the answer, without its report ID";
    }
    EXPECT_EQ (controller->receivedReports().size(), size_t (kRounds));
    EXPECT_EQ (controller->receivedReports().front(), reportMarked (0)) << "one whole report, report ID 0 first";
    EXPECT_EQ (takeMessages().size(), size_t (kRounds)) << "one input message a report, nothing else";
}

struct Replugging
{
    const char* name;
    int port;
    bool samePath;
};

std::ostream& operator<< (std::ostream& out, const Replugging& replugging)
{
    return out << replugging.name << " (port " << replugging.port << ")";
}

class ReplugOverGadget : public LibraryOverGadgetTest, public ::testing::WithParamInterface<Replugging>
{
};

TEST_P (ReplugOverGadget, APulledCableIsOneRemovalAndThePlugOneArrivalHeardOnTheNewNode)
{
    auto controller = controllerAt (102);
    std::string why;
    ASSERT_TRUE (controller->plug (1, &why)) << why;
    initialise();
    HID_Start();
    takeMessages();
    const auto before = listedInterfaces();
    ASSERT_EQ (before.size(), 1u);

    ASSERT_TRUE (controller->unplug (&why)) << why;
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kRemoval, 0) == 1; }));
    EXPECT_EQ (takeMessages(), Messages ({ { kRemoval, 0 } }));
    EXPECT_EQ (HID_GetDeviceCount(), 0);
    EXPECT_EQ (firmwareRevision(), 0);
    const auto data = dataMarked (0x50);
    EXPECT_EQ (HID_Write (0, data.data(), int (data.size())), 0) << "nothing to write to";

    controller->setRevision (103);
    ASSERT_TRUE (controller->plug (GetParam().port, &why)) << why;
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kArrival, 0) == 1; }));
    EXPECT_EQ (takeMessages(), Messages ({ { kArrival, 0 } }));
    const auto after = listedInterfaces();
    ASSERT_EQ (after.size(), 1u);
    EXPECT_EQ (after[0] == before[0], GetParam().samePath) << before[0] << " then " << after[0];
    EXPECT_EQ (enumerated(), std::vector<int> ({ 0 }));
    EXPECT_EQ (firmwareRevision(), 103);

    const auto again = dataMarked (0x60);
    ASSERT_EQ (HID_Write (0, again.data(), int (again.size())), 1);
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 1; })) << "the new node's reader hears the answer";
    EXPECT_EQ (controller->receivedReports(), std::vector<bench::Report> ({ reportMarked (0x60) }));
}

INSTANTIATE_TEST_SUITE_P (Ports, ReplugOverGadget,
                          ::testing::Values (Replugging { "SamePort", 1, true }, Replugging { "AnotherPort", 2, false }),
                          [] (const ::testing::TestParamInfo<Replugging>& info) { return info.param.name; });

TEST_F (LibraryOverGadget, AControllerPluggedBackToBackIsRemovedThenArrivesAndIsHeard)
{
    auto controller = controllerAt (102);
    std::string why;
    ASSERT_TRUE (controller->plug (1, &why)) << why;
    initialise();
    HID_Start();
    takeMessages();

    // Unbound and bound again at once: the library meets the kernel's
    // uevents and its old reader's failed read in whatever order they come.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        const int revision = 103 + round;
        ASSERT_TRUE (controller->unplug (&why)) << why;
        controller->setRevision (revision);
        ASSERT_TRUE (controller->plug (1, &why)) << why;
        ASSERT_TRUE (pumpUntil ([&] { return countOf (kRemoval, 0) == 1 && countOf (kArrival, 0) == 1; }));
        EXPECT_EQ (takeMessages(), Messages ({ { kRemoval, 0 }, { kArrival, 0 } }));
        EXPECT_EQ (enumerated(), std::vector<int> ({ 0 }));
        EXPECT_EQ (firmwareRevision(), revision);

        const auto mark = static_cast<unsigned char> (0x40 + round);
        const auto data = dataMarked (mark);
        ASSERT_EQ (HID_Write (0, data.data(), int (data.size())), 1);
        ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 1; })) << "the new node is heard";
        EXPECT_EQ (controller->receivedReports().back(), reportMarked (mark));
        EXPECT_EQ (takeMessages(), Messages ({ { kInput, 0 } })) << "nothing reported twice";
    }
}
