// Input data handed out by HID_Input and output reports sent by HID_Write.
#include "LibraryFixture.h"

#include <array>

using Reports = LibraryTest;

namespace
{
struct InputResult
{
    std::array<unsigned char, 256> buffer;
    int length;
};

InputResult input (int hidNo)
{
    InputResult result {};
    result.buffer.fill (0xAA);
    result.length = -5;
    HID_Input (hidNo, result.buffer.data(), &result.length);
    return result;
}

bench::Report inputReport (unsigned char first, size_t dataBytes)
{
    bench::Report report (65, 0);
    for (size_t i = 0; i < dataBytes; ++i)
        report[1 + i] = static_cast<unsigned char> (first + i);
    return report;
}
} // namespace

TEST_F (Reports, BeforeAnyReportInputIsZerosOfTheFirstValuesLength)
{
    ASSERT_TRUE (bench::plugController (1));
    HID_Start();
    const auto result = input (0);
    ASSERT_EQ (result.length, 64);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ (result.buffer[i], 0) << i;
    for (size_t i = 64; i < 256; ++i)
        ASSERT_EQ (result.buffer[i], 0xAA) << "written past the value at " << i;
}

TEST_F (Reports, WithoutAReaderInputIsEmptyAndTheBufferUntouched)
{
    ASSERT_TRUE (bench::plugController (1));
    HID_GetDeviceCount();
    EXPECT_EQ (input (0).length, 0) << "a controller before HID_Start";
    HID_Start();
    std::array<unsigned char, 256> untouched;
    untouched.fill (0xAA);
    for (int n : { 1, 127, 128, -1, 1000 })
    {
        const auto result = input (n);
        EXPECT_EQ (result.length, 0) << n;
        EXPECT_EQ (result.buffer, untouched) << n;
    }
    HID_Stop();
    EXPECT_EQ (input (0).length, 0) << "after HID_Stop";
}

TEST_F (Reports, DeliveredDataIsTheReportsBytesAfterTheReportIdUpTo54)
{
    initialise();
    ASSERT_TRUE (bench::plugController (1));
    HID_Start();
    ASSERT_TRUE (bench::sendInputReport (1, inputReport (1, 64)));
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 1; }));
    const auto result = input (0);
    ASSERT_EQ (result.length, 64);
    for (size_t i = 0; i < 54; ++i)
        EXPECT_EQ (result.buffer[i], i + 1) << i;
    for (size_t i = 54; i < 64; ++i)
        EXPECT_EQ (result.buffer[i], 0) << i;
    EXPECT_EQ (input (0).buffer, result.buffer) << "reading does not consume";
}

TEST_F (Reports, OnlyTheLatestReportIsHeld)
{
    initialise();
    ASSERT_TRUE (bench::plugController (1));
    HID_Start();
    ASSERT_TRUE (bench::sendInputReport (1, inputReport (0x10, 8)));
    ASSERT_TRUE (bench::sendInputReport (1, inputReport (0x60, 8)));
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 2; }));
    EXPECT_EQ (input (0).buffer[0], 0x60);
}

TEST_F (Reports, WriteSendsReportIdZeroAndTheBytesPaddedWithZeros)
{
    ASSERT_TRUE (bench::plugController (1));
    HID_Start();
    for (int count : { 64, 63, 1, 0 })
    {
        const auto data = reportMarked (static_cast<unsigned char> (count + 1));
        ASSERT_EQ (HID_Write (0, data.data(), count), 1) << count;
        const auto received = bench::receivedReports (1);
        ASSERT_FALSE (received.empty());
        bench::Report expected (65, 0);
        std::copy (data.begin(), data.begin() + count, expected.begin() + 1);
        EXPECT_EQ (received.back(), expected) << count;
    }
    EXPECT_EQ (bench::openHandles (1), 2u) << "each write closes its own handle";
}

TEST_F (Reports, TheAnswerToAWriteArrivesAsInput)
{
    initialise();
    ASSERT_TRUE (bench::plugController (1));
    HID_Start();
    ASSERT_EQ (writeMarked (0, 0xF0), 1);
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 1; }));
    const auto result = input (0);
    EXPECT_EQ (result.length, 64);
    EXPECT_EQ (result.buffer[0], kAnswerCode);
}

TEST_F (Reports, WritesThatCannotBeSentAreRefused)
{
    ASSERT_TRUE (bench::plugController (1));
    HID_Start();
    const std::vector<unsigned char> big (300, 0x11);
    struct Refused
    {
        const char* why;
        int hidNo;
        const unsigned char* data;
        int count;
    };
    for (const auto& refused : { Refused { "count above the report", 0, big.data(), 65 },
                                 Refused { "far above", 0, big.data(), 300 },
                                 Refused { "negative count", 0, big.data(), -1 },
                                 Refused { "no data", 0, nullptr, 10 },
                                 Refused { "no device", 1, big.data(), 64 },
                                 Refused { "number past the table", 128, big.data(), 64 },
                                 Refused { "negative number", -1, big.data(), 64 } })
        EXPECT_EQ (HID_Write (refused.hidNo, refused.data, refused.count), 0) << refused.why;
    EXPECT_TRUE (bench::receivedReports (1).empty());
}

TEST_F (Reports, ShortOutputReportsTakeFewerBytes)
{
    auto profile = bench::controllerProfile();
    profile.outputReportLength = 9;
    ASSERT_TRUE (bench::plug (1, profile));
    HID_Start();
    EXPECT_EQ (writeMarked (0, 1), 0) << "64 bytes do not fit";
    const unsigned char eight[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    EXPECT_EQ (HID_Write (0, eight, 8), 1);
    EXPECT_EQ (bench::receivedReports (1), std::vector<bench::Report> ({ { 0, 1, 2, 3, 4, 5, 6, 7, 8 } }));
}

TEST_F (Reports, AfterStopWriteIsRefusedThoughTheTypeStays)
{
    ASSERT_TRUE (bench::plugController (1));
    HID_Start();
    HID_Stop();
    EXPECT_EQ (HID_GetDeviceType (0), 16);
    EXPECT_EQ (writeMarked (0, 1), 0);
    EXPECT_TRUE (bench::receivedReports (1).empty());
}

TEST_F (Reports, AReadFailedByUnplugDeliversNothing)
{
    // Not initialised: no device-change pass stops the reader before it sees its read fail.
    HID_SetCallback (client, kInput, kArrival, kRemoval);
    ASSERT_TRUE (bench::plugController (1));
    HID_Start();
    ASSERT_TRUE (bench::sendInputReport (1, inputReport (0x33, 4)));
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 1; }));

    ASSERT_TRUE (bench::unplug (1));
    // A controller on the same port gets a reader only once a refresh has
    // found the old reader ended, so by then it has seen its read fail.
    ASSERT_TRUE (bench::plugController (1));
    ASSERT_TRUE (pumpUntil ([&] {
        HID_GetDeviceCount();
        return bench::openHandles (1) == 1;
    })) << "the old reader ended and the new controller got one";
    EXPECT_EQ (countOf (kInput, 0), 1) << "the failed read was not delivered";
    const auto result = input (0);
    ASSERT_EQ (result.length, 64);
    EXPECT_EQ (result.buffer[0], 0) << "the old report is not handed out again";
}

TEST_F (Reports, AnUnplugPostsOnlyTheRemoval)
{
    initialise();
    ASSERT_TRUE (bench::plugController (1));
    HID_Start();
    ASSERT_TRUE (bench::sendInputReport (1, inputReport (0x33, 4)));
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kInput, 0) == 1; }));
    takeMessages();

    ASSERT_TRUE (bench::unplug (1));
    ASSERT_TRUE (pumpUntil ([&] { return countOf (kRemoval, 0) == 1; }));
    // The removal's pass waited for the reader to end: whatever it posted is queued by now.
    EXPECT_EQ (takeMessages(), std::vector<PostedMessage> ({ { kRemoval, 0 } }));
    EXPECT_EQ (input (0).length, 0) << "the slot was emptied";
}

TEST_F (Reports, AReaderStoppedWhileWaitingDeliversNothing)
{
    initialise();
    ASSERT_TRUE (bench::plugController (1));
    HID_Start();
    takeMessages();
    // The reader waits for a read that never completes; stopping it must
    // neither deliver nor leave the read behind.
    HID_Stop();
    EXPECT_EQ (takeMessages(), std::vector<PostedMessage>());
    EXPECT_EQ (bench::abandonedReads(), 0u);
}

TEST_F (Reports, StartWhileRunningStartsOnlyMissingReaders)
{
    ASSERT_TRUE (bench::plugController (1));
    HID_Start();
    const size_t handles = bench::openHandles (1);
    ASSERT_TRUE (bench::plugController (2));
    HID_Start();
    EXPECT_EQ (bench::openHandles (1), handles);
    EXPECT_EQ (bench::openHandles (2), handles);
    EXPECT_EQ (input (1).length, 64);
}
