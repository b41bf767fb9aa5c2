// Readers, refreshes and writes at once: run under ThreadSanitizer, these
// show that the hand-over of input data and the table are race-free.
#include "LibraryFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

using Concurrency = LibraryTest;

namespace
{
// A caller that takes the library's lock again at once, on a core of its own,
// can keep the plugging thread from it for minutes under the race detector,
// whose locks are not fair. The program calls at its timer's pace; a short
// pause keeps the calls overlapping without starving anybody.
void breathe() { std::this_thread::sleep_for (std::chrono::microseconds (100)); }
} // namespace

TEST_F (Concurrency, WritesInputAndRefreshesWhileTheTableGrowsAndShrinks)
{
    initialise();
    ASSERT_TRUE (bench::plugController (1));
    HID_Start();
    drainMessages();

    std::atomic<bool> done { false };
    std::atomic<int> failedWrites { 0 };
    std::atomic<int> badInputs { 0 };
    std::atomic<int> writes { 0 };
    std::thread writer ([&] {
        while (! done.load())
        {
            if (writeMarked (0, 0x70) != 1)
                ++failedWrites;
            ++writes;
        }
    });
    std::thread inputReader ([&] {
        unsigned char data[256];
        int length = 0;
        while (! done.load())
        {
            HID_Input (0, data, &length);
            if (length != 64 || (data[0] != 0 && data[0] != kAnswerCode))
                ++badInputs;
            breathe();
        }
    });
    std::thread refresher ([&] {
        while (! done.load())
        {
            HID_GetDeviceCount();
            breathe();
        }
    });

    // The notification window's thread plugs, unplugs and refreshes too,
    // growing deviceList while the writer reads it.
    for (int round = 0; round < 20; ++round)
    {
        for (int port = 2; port < 8; ++port)
            ASSERT_TRUE (bench::plugController (port));
        drainMessages();
        for (int port = 2; port < 8; ++port)
            ASSERT_TRUE (bench::unplug (port));
        drainMessages();
    }
    ASSERT_TRUE (pumpUntil ([&] { return writes.load() >= 50 && countOf (kInput, 0) > 0; }));
    done.store (true);
    writer.join();
    inputReader.join();
    refresher.join();

    EXPECT_EQ (failedWrites.load(), 0) << "the first controller never left";
    EXPECT_EQ (badInputs.load(), 0);
    EXPECT_EQ (HID_GetDeviceType (0), 16);
}

TEST_F (Concurrency, StartAndStopWhileReportsArrive)
{
    initialise();
    for (int port = 1; port <= 4; ++port)
        ASSERT_TRUE (bench::plugController (port));
    std::atomic<bool> done { false };
    std::thread talker ([&] {
        bench::Report report (65, 0);
        while (! done.load())
            for (int port = 1; port <= 4; ++port)
            {
                ++report[1];
                bench::sendInputReport (port, report);
            }
    });
    for (int round = 0; round < 10; ++round)
    {
        HID_Start();
        drainMessages();
        HID_Stop();
    }
    done.store (true);
    talker.join();
    EXPECT_EQ (bench::abandonedReads(), 0u);
    for (int port = 1; port <= 4; ++port)
        EXPECT_EQ (bench::openHandles (port), 0u);
}
