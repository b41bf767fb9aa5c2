#include "LibraryOverHostFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
constexpr const char* kClientClass = "HidbridgeOverHostClient";

std::vector<PostedMessage> received;

LRESULT CALLBACK clientProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_DEVICECHANGE)
        received.push_back ({ message, wParam });
    return DefWindowProcA (window, message, wParam, lParam);
}

// The test bed lives from before the first test to after the last: the host
// source keeps watching the one it first saw.
class MachineEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { bed = std::make_unique<emulated::TestBed>(); }
    void TearDown() override { bed.reset(); }
    static std::unique_ptr<emulated::TestBed> bed;
};

std::unique_ptr<emulated::TestBed> MachineEnvironment::bed;
[[maybe_unused]] ::testing::Environment* const machineEnvironment =
    ::testing::AddGlobalTestEnvironment (new MachineEnvironment);
} // namespace

std::ostream& operator<< (std::ostream& out, const PostedMessage& m)
{
    return out << "{ WM_USER+" << (m.message - WM_USER) << ", " << m.hidNumber << " }";
}

emulated::TestBed& LibraryOverHostTest::machine()
{
    return *MachineEnvironment::bed;
}

void LibraryOverHostTest::SetUp()
{
    ASSERT_TRUE (emulated::TestBed::underWrapper()) << "the test runs under umockdev-wrapper";
    const char* source = std::getenv ("STANDIN_DEVICES");
    ASSERT_TRUE (source != nullptr && std::string (source) == "host") << "the stand-in asks the host's devices";
    received.clear();
    WNDCLASSA windowClass {};
    windowClass.lpfnWndProc = clientProcedure;
    windowClass.hInstance = GetModuleHandleA (nullptr);
    windowClass.lpszClassName = kClientClass;
    RegisterClassA (&windowClass);
    client = CreateWindowExA (0, kClientClass, kClientClass, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA (nullptr), nullptr);
    ASSERT_NE (client, nullptr);
    // The host's monitor thread sends its device broadcasts to this
    // thread's windows and waits for them; while a plugging waits for the
    // monitor, this thread answers.
    machine().setWaitHook ([this] { drainMessages(); });
}

void LibraryOverHostTest::TearDown()
{
    machine().setWaitHook (nullptr);
    HID_Stop();
    HID_SetCallback (nullptr, 0, 0, 0);
    HID_Finalize();
    drainMessages();
    DestroyWindow (client);
    UnregisterClassA (kClientClass, GetModuleHandleA (nullptr));
}

std::unique_ptr<emulated::EmulatedController> LibraryOverHostTest::controllerAt (int revision)
{
    return std::make_unique<emulated::EmulatedController> (machine(), emulated::controllerProfile (revision), mirror);
}

void LibraryOverHostTest::initialise()
{
    ASSERT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 1);
    HID_SetCallback (client, kInput, kArrival, kRemoval);
}

void LibraryOverHostTest::drainMessages()
{
    MSG message {};
    while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA (&message);
}

bool LibraryOverHostTest::pumpUntil (const std::function<bool()>& done)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    for (;;)
    {
        drainMessages();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > guard)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

std::vector<PostedMessage> LibraryOverHostTest::takeMessages()
{
    drainMessages();
    auto taken = received;
    received.clear();
    return taken;
}

int LibraryOverHostTest::countOf (UINT message, WPARAM hidNumber) const
{
    return int (std::count (received.begin(), received.end(), PostedMessage { message, hidNumber }));
}

std::vector<unsigned char> LibraryOverHostTest::dataMarked (unsigned char mark)
{
    std::vector<unsigned char> data (64);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char> (mark + i);
    return data;
}

bench::Report LibraryOverHostTest::reportMarked (unsigned char mark)
{
    bench::Report report { 0 };
    const auto data = dataMarked (mark);
    report.insert (report.end(), data.begin(), data.end());
    return report;
}

std::vector<std::string> LibraryOverHostTest::listedInterfaces()
{
    GUID guid {};
    HidD_GetHidGuid (&guid);
    HDEVINFO set = SetupDiGetClassDevsA (&guid, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    std::vector<std::string> paths;
    if (set == INVALID_HANDLE_VALUE)
        return paths;
    SP_DEVICE_INTERFACE_DATA data {};
    data.cbSize = sizeof data;
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces (set, nullptr, &guid, index, &data); ++index)
    {
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailA (set, &data, nullptr, 0, &required, nullptr);
        std::vector<unsigned char> storage (std::max<DWORD> (required, sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_A)));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*> (storage.data());
        detail->cbSize = sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (SetupDiGetDeviceInterfaceDetailA (set, &data, detail, DWORD (storage.size()), nullptr, nullptr))
            paths.emplace_back (detail->DevicePath);
    }
    SetupDiDestroyDeviceInfoList (set);
    return paths;
}
