// Arrival, removal and input messages posted to the caller's window.
#include "LibraryFixture.h"

using Notifications = LibraryTest;

namespace
{
using Messages = std::vector<PostedMessage>;
}

TEST_F (Notifications, OneRemovalPerUnplugAndOneArrivalPerPlugHoweverManyBroadcasts)
{
    ASSERT_TRUE (bench::plugController (1));
    initialise();
    HID_Start();
    takeMessages();

    ASSERT_TRUE (bench::unplug (1));
    const size_t before = deviceChangeBroadcasts();
    // The reader's read fails with the device and it delivers once more; only
    // the device messages are looked at here.
    auto messages = takeMessages();
    EXPECT_GE (deviceChangeBroadcasts() - before, 2u) << "the bench sends several broadcasts per unplug";
    EXPECT_EQ (std::count (messages.begin(), messages.end(), PostedMessage { kRemoval, 0 }), 1);
    EXPECT_EQ (std::count (messages.begin(), messages.end(), PostedMessage { kArrival, 0 }), 0);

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
    // The unplugged reader's failed read may still post an input message.
    auto messages = takeMessages();
    EXPECT_EQ (std::count_if (messages.begin(), messages.end(),
                              [] (const PostedMessage& m) { return m.message != kInput; }),
               0);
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
