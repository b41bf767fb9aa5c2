#include "LibraryOverGadgetFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
constexpr const char* kClientClass = "HidbridgeOverGadgetClient";
constexpr const char* kGadgetName = "vxm-q4-library-test";
// Enumeration on dummy_hcd under an emulated CPU takes a second or more.
constexpr auto kPumpGuard = std::chrono::seconds (30);

std::vector<PostedMessage> received;

LRESULT CALLBACK clientProcedure (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_DEVICECHANGE)
        received.push_back ({ message, wParam });
    return DefWindowProcA (window, message, wParam, lParam);
}
} // namespace

std::ostream& operator<< (std::ostream& out, const PostedMessage& m)
{
    return out << "{ WM_USER+" << (m.message - WM_USER) << ", " << m.hidNumber << " }";
}

void LibraryOverGadgetTest::SetUp()
{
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
}

void LibraryOverGadgetTest::TearDown()
{
    HID_Stop();
    HID_SetCallback (nullptr, 0, 0, 0);
    HID_Finalize();
    drainMessages();
    DestroyWindow (client);
    UnregisterClassA (kClientClass, GetModuleHandleA (nullptr));
}

std::unique_ptr<gadget::GadgetController> LibraryOverGadgetTest::controllerWithBcd (uint16_t bcdDevice)
{
    auto profile = emulated::controllerProfile();
    profile.bcdDevice = bcdDevice;
    return std::make_unique<gadget::GadgetController> (kGadgetName, profile, mirror);
}

std::unique_ptr<gadget::GadgetController> LibraryOverGadgetTest::controllerAt (int revision)
{
    return std::make_unique<gadget::GadgetController> (kGadgetName, emulated::controllerProfile (revision), mirror);
}

void LibraryOverGadgetTest::initialise()
{
    ASSERT_EQ (HID_Initialize (GetModuleHandleA (nullptr)), 1);
    HID_SetCallback (client, kInput, kArrival, kRemoval);
}

void LibraryOverGadgetTest::drainMessages()
{
    MSG message {};
    while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA (&message);
}

bool LibraryOverGadgetTest::pumpUntil (const std::function<bool()>& done)
{
    const auto guard = std::chrono::steady_clock::now() + kPumpGuard;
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

std::vector<PostedMessage> LibraryOverGadgetTest::takeMessages()
{
    drainMessages();
    auto taken = received;
    received.clear();
    return taken;
}

int LibraryOverGadgetTest::countOf (UINT message, WPARAM hidNumber) const
{
    return int (std::count (received.begin(), received.end(), PostedMessage { message, hidNumber }));
}

std::vector<unsigned char> LibraryOverGadgetTest::dataMarked (unsigned char mark)
{
    std::vector<unsigned char> data (64);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char> (mark + i);
    return data;
}

bench::Report LibraryOverGadgetTest::reportMarked (unsigned char mark)
{
    bench::Report report { 0 };
    const auto data = dataMarked (mark);
    report.insert (report.end(), data.begin(), data.end());
    return report;
}

std::vector<std::string> LibraryOverGadgetTest::listedInterfaces()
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

std::vector<int> LibraryOverGadgetTest::enumerated()
{
    std::vector<int> numbers (128, -7);
    const int count = HID_EnumHIDno (numbers.data());
    numbers.resize (size_t (std::max (count, 0)));
    return numbers;
}

int LibraryOverGadgetTest::firmwareRevision()
{
    int values[2] = { -1, -1 };
    HID_GetFirmwareVersion (kControllerType, values, 1);
    return values[0];
}
