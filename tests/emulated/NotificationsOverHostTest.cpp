// Arrival and removal messages of the HID library over the host's devices,
// when the emulated controller leaves and comes back on the same port or
// on another.
#include "LibraryOverHostFixture.h"

#include <algorithm>

using NotificationsOverHost = LibraryOverHostTest;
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

TEST_F (NotificationsOverHost, BeforeTheFirstStartAPresentControllerCountsAsAnArrival)
{
    initialise();
    auto controller = controllerAt();
    ASSERT_TRUE (controller->plug (2));
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kArrival, 0) == 1; }));
    EXPECT_EQ (takeMessages(), Messages ({ { kArrival, 0 } })) << "and no removal for any empty number";
}

TEST_F (NotificationsOverHost, AnUnplugIsOneRemovalAndAPlugOneArrival)
{
    auto controller = controllerAt();
    ASSERT_TRUE (controller->plug (2));
    initialise();
    HID_Start();
    takeMessages();

    ASSERT_TRUE (controller->unplug());
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kRemoval, 0) == 1; }));
    EXPECT_EQ (takeMessages(), Messages ({ { kRemoval, 0 } }));
    EXPECT_EQ (HID_GetDeviceCount(), 0);
    EXPECT_EQ (firmwareRevision(), 0);

    ASSERT_TRUE (controller->plug (2));
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kArrival, 0) == 1; }));
    EXPECT_EQ (takeMessages(), Messages ({ { kArrival, 0 } }));
    EXPECT_EQ (enumerated(), std::vector<int> ({ 0 }));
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

class ReplugOverHost : public LibraryOverHostTest, public ::testing::WithParamInterface<Replugging>
{
};

TEST_P (ReplugOverHost, TheControllerBackIsNumberZeroAndHeardOnItsNewNode)
{
    auto controller = controllerAt (102);
    ASSERT_TRUE (controller->plug (2));
    initialise();
    HID_Start();
    takeMessages();
    const auto before = listedInterfaces();
    ASSERT_EQ (before.size(), 1u);
    EXPECT_NE (before[0].find (controllerMark()), std::string::npos) << before[0];

    ASSERT_TRUE (controller->unplug());
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kRemoval, 0) == 1; }));
    controller->setRevision (103);
    ASSERT_TRUE (controller->plug (GetParam().port));
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kArrival, 0) == 1; }));
    EXPECT_EQ (takeMessages(), Messages ({ { kRemoval, 0 }, { kArrival, 0 } }));

    const auto after = listedInterfaces();
    ASSERT_EQ (after.size(), 1u);
    EXPECT_EQ (after[0] == before[0], GetParam().samePath) << before[0] << " then " << after[0];
    EXPECT_EQ (enumerated(), std::vector<int> ({ 0 }));
    EXPECT_EQ (firmwareRevision(), 103);

    const auto data = dataMarked (0x60);
    ASSERT_EQ (HID_Write (0, data.data(), int (data.size())), 1);
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 1; })) << "the new node's reader hears the answer";
    EXPECT_EQ (controller->receivedReports(), std::vector<bench::Report> ({ reportMarked (0x60) }));
}

INSTANTIATE_TEST_SUITE_P (Ports, ReplugOverHost,
                          ::testing::Values (Replugging { "SamePort", 2, true }, Replugging { "AnotherPort", 3, false }),
                          [] (const ::testing::TestParamInfo<Replugging>& info) { return info.param.name; });

TEST_F (NotificationsOverHost, AControllerReplacedOnTheSamePortIsRemovedThenArrivesAndIsHeard)
{
    auto controller = controllerAt (102);
    ASSERT_TRUE (controller->plug (2));
    initialise();
    HID_Start();
    takeMessages();

    // Unplugged and plugged back to back: the library meets the uevents and
    // its old reader's failed read in whatever order the threads give.
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        const int revision = 103 + round;
        ASSERT_TRUE (controller->unplug());
        controller->setRevision (revision);
        ASSERT_TRUE (controller->plug (2));
        ASSERT_TRUE (pumpUntil ([&] { return countOf (kRemoval, 0) == 1 && countOf (kArrival, 0) == 1; }));
        EXPECT_EQ (takeMessages(), Messages ({ { kRemoval, 0 }, { kArrival, 0 } }));
        EXPECT_EQ (enumerated(), std::vector<int> ({ 0 }));
        EXPECT_EQ (firmwareRevision(), revision);

        const auto mark = static_cast<unsigned char> (0x40 + round);
        const auto data = dataMarked (mark);
        ASSERT_EQ (HID_Write (0, data.data(), int (data.size())), 1);
        ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 1; })) << "the new node is heard";
        EXPECT_EQ (controller->receivedReports().back(), reportMarked (mark));
        unsigned char buffer[256] {};
        int length = 0;
        HID_Input (0, buffer, &length);
        const auto answer = MirrorModel::answerTo (reportMarked (mark));
        EXPECT_TRUE (std::equal (buffer, buffer + kInputDataBytes, answer.begin()));
        EXPECT_EQ (takeMessages(), Messages ({ { kInput, 0 } })) << "nothing reported twice";
    }
}
