// Finding and numbering controllers: idle rebuilds, running merges, limits and failures.
#include "LibraryFixture.h"

#include <climits>

namespace
{
std::vector<int> enumerated()
{
    std::vector<int> numbers (128, -7);
    const int count = HID_EnumHIDno (numbers.data());
    EXPECT_GE (count, 0);
    numbers.resize (size_t (std::max (count, 0)));
    return numbers;
}

bench::DeviceProfile otherDevice (uint16_t vendorId, uint16_t productId)
{
    auto profile = bench::controllerProfile();
    profile.vendorId = vendorId;
    profile.productId = productId;
    return profile;
}
} // namespace

using DeviceTable = LibraryTest;

TEST_F (DeviceTable, NoControllerMeansNoDevices)
{
    std::vector<int> numbers (128, -7);
    EXPECT_EQ (HID_GetDeviceCount(), 0);
    EXPECT_EQ (HID_EnumHIDno (numbers.data()), 0);
    EXPECT_EQ (numbers, std::vector<int> (128, -7));
    for (unsigned n : { 0u, 1u, 63u, 127u, 128u, 1000u, UINT_MAX })
        EXPECT_EQ (HID_GetDeviceType (n), -1) << n;
}

TEST_F (DeviceTable, OneControllerIsNumberZeroOfType16)
{
    ASSERT_TRUE (bench::plugController (1));
    EXPECT_EQ (HID_GetDeviceCount(), 1);
    EXPECT_EQ (enumerated(), std::vector<int> ({ 0 }));
    EXPECT_EQ (HID_GetDeviceType (0), 16);
    for (unsigned n = 1; n < 130; ++n)
        EXPECT_EQ (HID_GetDeviceType (n), -1) << n;
}

TEST_F (DeviceTable, OnlyTheControllersInterfacePathCounts)
{
    // Listed before the controller, so a wrong match would take number 0.
    ASSERT_TRUE (bench::plug (1, otherDevice (TEST_VENDOR_B, 0x000E)));
    ASSERT_TRUE (bench::plug (2, otherDevice (TEST_VENDOR_A, 0x000D)));
    ASSERT_TRUE (bench::plug (3, otherDevice (TEST_VENDOR_A, 0x00E0)));
    EXPECT_EQ (HID_GetDeviceCount(), 0);

    ASSERT_TRUE (bench::plugController (4));
    EXPECT_EQ (enumerated(), std::vector<int> ({ 0 }));
    EXPECT_EQ (writeMarked (0, 0x40), 1);
    EXPECT_EQ (portsThatReceived (0x40, { 1, 2, 3, 4 }), std::vector<int> ({ 4 }));
}

TEST_F (DeviceTable, IdleRefreshRenumbersWhenTheFirstOfTwoLeaves)
{
    ASSERT_TRUE (bench::plugController (1));
    ASSERT_TRUE (bench::plugController (2));
    EXPECT_EQ (enumerated(), std::vector<int> ({ 0, 1 }));

    ASSERT_TRUE (bench::unplug (1));
    EXPECT_EQ (enumerated(), std::vector<int> ({ 0 }));
    EXPECT_EQ (HID_GetDeviceType (1), -1);
    EXPECT_EQ (writeMarked (0, 0x10), 1);
    EXPECT_EQ (portsThatReceived (0x10, { 1, 2 }), std::vector<int> ({ 2 }));
}

// While readers run, a HID number stays with its interface path.
struct RunningStep
{
    enum Kind { plug, unplug } kind;
    int port;
};

struct RunningCase
{
    const char* name;
    std::vector<int> startPorts;
    std::vector<RunningStep> steps;
    std::vector<int> portOfNumber; // port expected behind HID numbers 0, 1, ...; 0 for none
};

class RunningNumbers : public LibraryTest, public ::testing::WithParamInterface<RunningCase>
{
};

TEST_P (RunningNumbers, NumbersFollowTheInterfacePath)
{
    const auto& test = GetParam();
    for (int port : test.startPorts)
        ASSERT_TRUE (bench::plugController (port));
    HID_Start();
    for (const auto& step : test.steps)
    {
        ASSERT_TRUE (step.kind == RunningStep::plug ? bench::plugController (step.port) : bench::unplug (step.port));
        HID_GetDeviceCount(); // one refresh per change, as the notification window makes
    }
    std::vector<int> ports;
    for (const auto& device : bench::plugged())
        ports.push_back (device.port);
    for (size_t n = 0; n < test.portOfNumber.size(); ++n)
    {
        const int expected = test.portOfNumber[n];
        const auto mark = static_cast<unsigned char> (0x20 + n);
        EXPECT_EQ (HID_GetDeviceType (unsigned (n)), expected != 0 ? 16 : -1) << "HID number " << n;
        EXPECT_EQ (writeMarked (int (n), mark), expected != 0 ? 1 : 0) << "HID number " << n;
        EXPECT_EQ (portsThatReceived (mark, ports), expected != 0 ? std::vector<int> { expected } : std::vector<int> {})
            << "HID number " << n;
    }
}

INSTANTIATE_TEST_SUITE_P (
    DeviceTable, RunningNumbers,
    ::testing::Values (
        RunningCase { "SecondControllerTakesTheVanishedNumber", { 1 },
                      { { RunningStep::unplug, 1 }, { RunningStep::plug, 2 } }, { 2 } },
        RunningCase { "FirstBackAfterTheSecondTakesNumberOne", { 1 },
                      { { RunningStep::unplug, 1 }, { RunningStep::plug, 2 }, { RunningStep::plug, 1 } }, { 2, 1 } },
        RunningCase { "FirstBackBeforeAnyOtherKeepsNumberZero", { 1 },
                      { { RunningStep::unplug, 1 }, { RunningStep::plug, 1 }, { RunningStep::plug, 2 } }, { 1, 2 } },
        RunningCase { "AVanishedNumberStaysFreeWhileNoOneComes", { 1, 2 }, { { RunningStep::unplug, 1 } }, { 0, 2 } },
        RunningCase { "AnotherPortIsANewDevice", { 1, 2 },
                      { { RunningStep::unplug, 2 }, { RunningStep::plug, 3 }, { RunningStep::plug, 2 } }, { 1, 3, 2 } },
        RunningCase { "TheLowestVanishedNumberGoesFirst", { 1, 2, 3 },
                      { { RunningStep::unplug, 3 }, { RunningStep::unplug, 1 }, { RunningStep::plug, 4 } },
                      { 4, 2, 0 } }),
    [] (const ::testing::TestParamInfo<RunningCase>& info) { return std::string (info.param.name); });

TEST_F (DeviceTable, NoMoreThan128ControllersAreHandedOut)
{
    for (int port = 1; port <= 129; ++port)
        ASSERT_TRUE (bench::plugController (port));
    EXPECT_EQ (HID_GetDeviceCount(), 128);
    const auto numbers = enumerated();
    ASSERT_EQ (numbers.size(), 128u);
    EXPECT_EQ (numbers.back(), 127);
    EXPECT_EQ (HID_GetDeviceType (127), 16);

    // While readers run the 129th waits for a free number.
    HID_Start();
    EXPECT_EQ (HID_GetDeviceCount(), 128);
    EXPECT_EQ (writeMarked (5, 0x55), 1);
    const auto fifth = portsThatReceived (0x55, { 1, 2, 3, 4, 5, 6, 7, 8, 129 });
    ASSERT_EQ (fifth.size(), 1u);
    ASSERT_TRUE (bench::unplug (fifth[0]));
    EXPECT_EQ (HID_GetDeviceCount(), 128) << "the waiting controller takes the freed number";
    EXPECT_EQ (writeMarked (5, 0x66), 1);
    EXPECT_EQ (portsThatReceived (0x66, { 129 }), std::vector<int> ({ 129 }));
}

TEST_F (DeviceTable, FailedListingEmptiesTheIdleTableButKeepsTheRunningOne)
{
    ASSERT_TRUE (bench::plugController (1));
    bench::setDeviceListFails (true);
    EXPECT_EQ (HID_GetDeviceCount(), 0);
    EXPECT_EQ (HID_GetDeviceType (0), -1);

    bench::setDeviceListFails (false);
    HID_Start();
    bench::setDeviceListFails (true);
    EXPECT_EQ (HID_GetDeviceCount(), 1);
    EXPECT_EQ (HID_GetDeviceType (0), 16);
    EXPECT_EQ (writeMarked (0, 0x30), 1);
}

TEST_F (DeviceTable, AControllerThatCannotBeDescribedFailsTheWholeEnumeration)
{
    ASSERT_TRUE (bench::plugController (1));
    auto broken = bench::controllerProfile();
    broken.refusesPreparsedData = true;
    ASSERT_TRUE (bench::plug (2, broken));
    EXPECT_EQ (HID_GetDeviceCount(), 0);
    ASSERT_TRUE (bench::unplug (2));
    EXPECT_EQ (HID_GetDeviceCount(), 1);
}

TEST_F (DeviceTable, StopReleasesEveryHandleAndTheNextRefreshRebuilds)
{
    ASSERT_TRUE (bench::plugController (1));
    ASSERT_TRUE (bench::plugController (2));
    HID_Start();
    EXPECT_GE (bench::openHandles (1), 2u) << "query handle and reader handle";
    HID_Stop();
    EXPECT_EQ (bench::openHandles (1), 0u);
    EXPECT_EQ (bench::openHandles (2), 0u);
    EXPECT_EQ (HID_GetDeviceType (1), 16) << "types stay until the next refresh";
    ASSERT_TRUE (bench::unplug (1));
    EXPECT_EQ (enumerated(), std::vector<int> ({ 0 }));
}
