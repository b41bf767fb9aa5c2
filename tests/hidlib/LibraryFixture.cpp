#include "LibraryFixture.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace
{
constexpr const char* kClientClass = "HidbridgeTestClient";

std::vector<PostedMessage> received;
size_t broadcasts = 0;

LRESULT CALLBACK clientProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DEVICECHANGE)
        ++broadcasts;
    else
        received.push_back ({ message, wParam });
    return DefWindowProcA (window, message, wParam, lParam);
}
} // namespace

void LibraryTest::SetUp()
{
    bench::reset();
    received.clear();
    broadcasts = 0;
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = clientProcedure;
    windowClass.hInstance = GetModuleHandleA (nullptr);
    windowClass.lpszClassName = kClientClass;
    RegisterClassA (&windowClass);
    client = CreateWindowExA (0, kClientClass, kClientClass, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA (nullptr), nullptr);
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
    DestroyWindow (client);
    UnregisterClassA (kClientClass, GetModuleHandleA (nullptr));
    bench::reset();
}

void LibraryTest::initialise()
{
    ASSERT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 1);
    HID_SetCallback (client, kInput, kArrival, kRemoval);
}

void LibraryTest::drainMessages()
{
    MSG message {};
    while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA (&message);
}

bool LibraryTest::pumpUntil (const std::function<bool()>& done)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    for (;;)
    {
        drainMessages();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > guard)
            return false;
        std::this_thread::yield();
    }
}

std::vector<PostedMessage> LibraryTest::takeMessages()
{
    drainMessages();
    auto taken = received;
    received.clear();
    return taken;
}

size_t LibraryTest::deviceChangeBroadcasts() const { return broadcasts; }

int LibraryTest::countOf (UINT message, WPARAM hidNumber) const
{
    return int (std::count (received.begin(), received.end(), PostedMessage { message, hidNumber }));
}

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
