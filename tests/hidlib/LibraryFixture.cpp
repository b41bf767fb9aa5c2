#include "LibraryFixture.h"

namespace
{
constexpr const char* kClientClass = "HidbridgeTestClient";
constexpr auto kPumpGuard = std::chrono::seconds (20);
} // namespace

void LibraryTest::SetUp()
{
    bench::reset();
    clientWindow = std::make_unique<ClientWindow> (kClientClass);
    client = clientWindow->handle();
    ASSERT_NE (client, nullptr);
}

void LibraryTest::TearDown()
{
    HID_Stop();
    HID_SetCallback (nullptr, 0, 0, 0);
    HID_Finalize();
    EXPECT_EQ (bench::abandonedReads(), 0u) << "a reader left a read pending when its handle closed";
    EXPECT_EQ (bench::abandonedWrites(), 0u) << "a write left its record to the system when its handle closed";
    char calls[256] {};
    EXPECT_EQ (StandinLoaderLockViolations (calls, sizeof calls), 0u)
        << "the library's entry point called what the loader lock forbids: " << calls;
    drainMessages();
    clientWindow.reset();
    bench::reset();
}

void LibraryTest::initialise()
{
    ASSERT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 1);
    HID_SetCallback (client, kInput, kArrival, kRemoval);
}

void LibraryTest::drainMessages() { ::drainMessages(); }

bool LibraryTest::pumpUntil (const std::function<bool()>& done) { return ::pumpUntil (done, kPumpGuard); }

std::vector<PostedMessage> LibraryTest::takeMessages() { return clientWindow->take(); }

size_t LibraryTest::deviceChangeBroadcasts() const { return clientWindow->deviceChanges(); }

int LibraryTest::countOf (UINT message, WPARAM hidNumber) const { return clientWindow->countOf (message, hidNumber); }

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
