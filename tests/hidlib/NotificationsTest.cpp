// Arrival, removal and input messages posted to the caller's window.
#include "LibraryFixture.h"

#include <algorithm>
#include <thread>

using Notifications = LibraryTest;

namespace
{
using Messages = std::vector<PostedMessage>;

bench::Report inputReport (unsigned char first)
{
    bench::Report report (65, 0);
    for (size_t i = 1; i < report.size(); ++i)
        report[i] = static_cast<unsigned char> (first + i);
    return report;
}

int firmwareRevision()
{
    int values[2] = { 0, 0 };
    HID_GetFirmwareVersion (16, values, 1);
    return values[0];
}

// Polls without pumping, so that no device-change pass runs meanwhile.
bool becomesTrue (const std::function<bool()>& done)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > guard)
            return false;
        std::this_thread::yield();
    }
    return true;
}
} // namespace

TEST_F (Notifications, OneRemovalPerUnplugAndOneArrivalPerPlugHoweverManyBroadcasts)
{
    ASSERT_TRUE (bench::plugController (1));
    initialise();
    HID_Start();
    takeMessages();

    ASSERT_TRUE (bench::unplug (1));
    const size_t before = deviceChangeBroadcasts();
    EXPECT_EQ (takeMessages(), Messages ({ { kRemoval, 0 } }));
    EXPECT_GE (deviceChangeBroadcasts() - before, 2u) << "the bench sends several broadcasts per unplug";

    ASSERT_TRUE (bench::plugController (1));
    EXPECT_EQ (takeMessages(), Messages ({ { kArrival, 0 } }));
}

TEST_F (Notifications, EachHidNumberIsReportedOnItsOwn)
{
    ASSERT_TRUE (bench::plugController (1));
    initialise();
    HID_Start();
    ASSERT_TRUE (bench::plugController (2));
    ASSERT_TRUE (bench::plugController (3));
    EXPECT_EQ (takeMessages(), Messages ({ { kArrival, 1 }, { kArrival, 2 } }));

    ASSERT_TRUE (bench::unplug (2));
    auto messages = takeMessages();
    EXPECT_EQ (std::count (messages.begin(), messages.end(), PostedMessage { kRemoval, 1 }), 1);
    EXPECT_EQ (std::count_if (messages.begin(), messages.end(),
                              [] (const PostedMessage& m) { return m.message == kRemoval || m.message == kArrival; }),
               1);
}

TEST_F (Notifications, WindowZeroPostsNothing)
{
    ASSERT_TRUE (bench::plugController (1));
    initialise();
    HID_Start();
    HID_SetCallback (nullptr, kInput, kArrival, kRemoval);
    takeMessages();

    ASSERT_EQ (writeMarked (0, 0x01), 1);
    unsigned char data[256] {};
    int length = 0;
    ASSERT_TRUE (pumpUntil ([&] {
        HID_Input (0, data, &length);
        return length > 0 && data[0] == kAnswerCode;
    })) << "the answer reached the reader";
    ASSERT_TRUE (bench::plugController (2));
    ASSERT_TRUE (bench::unplug (2));
    EXPECT_EQ (takeMessages(), Messages());
}

TEST_F (Notifications, ArrivalMessageZeroStillPostsRemovalsAndInput)
{
    ASSERT_TRUE (bench::plugController (1));
    initialise();
    HID_SetCallback (client, kInput, 0, kRemoval);
    HID_Start();
    ASSERT_TRUE (bench::plugController (2));
    EXPECT_EQ (takeMessages(), Messages());

    ASSERT_EQ (writeMarked (1, 0x01), 1);
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 1) == 1; }));
    ASSERT_TRUE (bench::unplug (2));
    auto messages = takeMessages();
    EXPECT_EQ (std::count (messages.begin(), messages.end(), PostedMessage { kRemoval, 1 }), 1);
}

TEST_F (Notifications, InputMessageNumberZeroIsStillPosted)
{
    ASSERT_TRUE (bench::plugController (1));
    initialise();
    HID_SetCallback (client, 0, kArrival, kRemoval);
    HID_Start();
    takeMessages();
    ASSERT_EQ (writeMarked (0, 0x01), 1);
    EXPECT_TRUE (pumpUntil ([&] { return countOf (0, 0) == 1; }));
}

TEST_F (Notifications, NothingArrivesWithoutInitialise)
{
    ASSERT_TRUE (bench::plugController (1));
    HID_SetCallback (client, kInput, kArrival, kRemoval);
    HID_Start();
    ASSERT_TRUE (bench::plugController (2));
    ASSERT_TRUE (bench::unplug (1));
    EXPECT_EQ (takeMessages(), Messages());
}

TEST_F (Notifications, BeforeTheFirstStartPresentDevicesCountAsArrivals)
{
    initialise();
    ASSERT_TRUE (bench::plugController (1));
    EXPECT_EQ (takeMessages(), Messages ({ { kArrival, 0 } })) << "and no removal for any empty number";
}

TEST_F (Notifications, ChangingTheMessagesTakesEffectAtTheNextPass)
{
    initialise();
    HID_Start();
    HID_SetCallback (client, kInput, WM_USER + 20, WM_USER + 21);
    ASSERT_TRUE (bench::plugController (1));
    EXPECT_EQ (takeMessages(), Messages ({ { WM_USER + 20, 0 } }));
    ASSERT_TRUE (bench::unplug (1));
    auto messages = takeMessages();
    EXPECT_EQ (std::count (messages.begin(), messages.end(), PostedMessage { WM_USER + 21, 0 }), 1);
}

TEST_F (Notifications, AControllerReplacedOnTheSamePortIsRemovedThenArrivesAndIsHeard)
{
    ASSERT_TRUE (bench::plugController (1, 102));
    initialise();
    HID_Start();
    takeMessages();

    // Each round meets the pass and the old reader's failed read in whatever
    // order the threads give: the pass may run before the reader has noticed.
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        const int revision = 103 + round;
        ASSERT_TRUE (bench::unplug (1));
        ASSERT_TRUE (bench::plugController (1, revision));
        ASSERT_TRUE (pumpUntil ([&] { return countOf (kRemoval, 0) == 1 && countOf (kArrival, 0) == 1; }));
        EXPECT_EQ (takeMessages(), Messages ({ { kRemoval, 0 }, { kArrival, 0 } }));

        // What a caller asks once told: the controller's number and revision.
        int numbers[128] {};
        ASSERT_EQ (HID_EnumHIDno (numbers), 1);
        EXPECT_EQ (numbers[0], 0);
        EXPECT_EQ (firmwareRevision(), revision);

        const auto report = inputReport (static_cast<unsigned char> (round * 16));
        ASSERT_TRUE (bench::sendInputReport (1, report));
        ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 1; })) << "the new controller is heard";
        unsigned char data[256] {};
        int length = 0;
        HID_Input (0, data, &length);
        ASSERT_EQ (length, 64);
        EXPECT_TRUE (std::equal (data, data + 54, report.begin() + 1));

        const unsigned char mark = static_cast<unsigned char> (0x40 + round);
        ASSERT_EQ (writeMarked (0, mark), 1);
        EXPECT_EQ (portsThatReceived (mark, { 1 }), std::vector<int> ({ 1 })) << "the write reached the new controller";
        ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 2; })) << "and its answer came back";
        HID_Input (0, data, &length);
        EXPECT_EQ (data[0], kAnswerCode);
        EXPECT_EQ (takeMessages(), Messages ({ { kInput, 0 }, { kInput, 0 } })) << "nothing reported twice";
    }
}

TEST_F (Notifications, AReplacementFoundByACountingCallIsReportedAtTheNextPass)
{
    ASSERT_TRUE (bench::plugController (1));
    initialise();
    HID_Start();
    takeMessages();

    ASSERT_TRUE (bench::unplug (1));
    ASSERT_TRUE (bench::plugController (1, 103));
    // The count's refresh brings the reader back before any broadcast is handled.
    ASSERT_TRUE (becomesTrue ([] { return HID_GetDeviceCount() == 1 && bench::openHandles (1) == 1; }));
    EXPECT_EQ (takeMessages(), Messages ({ { kRemoval, 0 }, { kArrival, 0 } }));

    ASSERT_TRUE (bench::sendInputReport (1, inputReport (0x20)));
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 1; }));
    EXPECT_EQ (takeMessages(), Messages ({ { kInput, 0 } }));
}

TEST_F (Notifications, AReplacementBesideAnotherControllerReportsOnlyItsOwnNumber)
{
    ASSERT_TRUE (bench::plugController (1));
    ASSERT_TRUE (bench::plugController (2));
    initialise();
    HID_Start();
    takeMessages();

    ASSERT_TRUE (bench::unplug (2));
    ASSERT_TRUE (bench::plugController (2, 103));
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kArrival, 1) == 1; }));
    EXPECT_EQ (takeMessages(), Messages ({ { kRemoval, 1 }, { kArrival, 1 } }));

    ASSERT_EQ (writeMarked (0, 0x51), 1);
    ASSERT_EQ (writeMarked (1, 0x52), 1);
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 1 && countOf (kInput, 1) == 1; }))
        << "both readers answer";
    EXPECT_EQ (portsThatReceived (0x52, { 1, 2 }), std::vector<int> ({ 2 }));
}
