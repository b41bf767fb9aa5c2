#include "LibraryFixture.h"

namespace
{
constexpr const char* kClientClass = "HidbridgeTestClient";
constexpr auto kPumpGuard = std::chrono::seconds (20);
} // namespace

LibraryTest::LibraryTest() : LibraryClientWindowTest (kClientClass, kPumpGuard, std::chrono::milliseconds (0)) {}

void LibraryTest::SetUp()
{
    bench::reset();
    LibraryClientWindowTest::SetUp();
}

void LibraryTest::TearDown()
{
    stopLibrary();
    EXPECT_EQ (bench::abandonedReads(), 0u) << "a reader left a read pending when its handle closed";
    EXPECT_EQ (bench::abandonedWrites(), 0u) << "a write left its record to the system when its handle closed";
    char calls[256] {};
    EXPECT_EQ (StandinLoaderLockViolations (calls, sizeof calls), 0u)
        << "the library's entry point called what the loader lock forbids: " << calls;
    closeWindow();
    bench::reset();
}

size_t LibraryTest::deviceChangeBroadcasts() const { return clientWindow->deviceChanges(); }

std::vector<unsigned char> LibraryTest::reportMarked (unsigned char mark)
{
    std::vector<unsigned char> data (64);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char> (mark + i);
    return data;
}

int LibraryTest::writeMarked (int hidNo, unsigned char mark)
{
    const auto data = reportMarked (mark);
    return HID_Write (hidNo, data.data(), int (data.size()));
}

std::vector<int> LibraryTest::portsThatReceived (unsigned char mark, const std::vector<int>& ports)
{
    std::vector<int> result;
    for (int port : ports)
        for (const auto& report : bench::receivedReports (port))
            if (report.size() > 1 && report[1] == mark)
                result.push_back (port);
    return result;
}
