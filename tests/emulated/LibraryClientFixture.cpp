#include "LibraryClientFixture.h"

#include <algorithm>
#include <cstdlib>

LibraryClientTest::LibraryClientTest (const char* windowClassName, std::chrono::seconds guard)
    : LibraryClientWindowTest (windowClassName, guard, std::chrono::milliseconds (1))
{
}

void LibraryClientTest::SetUp()
{
    const char* source = std::getenv ("STANDIN_DEVICES");
    ASSERT_TRUE (source != nullptr && std::string (source) == "host") << "the stand-in asks the host's devices";
    LibraryClientWindowTest::SetUp();
}

std::vector<unsigned char> LibraryClientTest::dataMarked (unsigned char mark)
{
    std::vector<unsigned char> data (64);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char> (mark + i);
    return data;
}

bench::Report LibraryClientTest::reportMarked (unsigned char mark)
{
    bench::Report report { 0 };
    const auto data = dataMarked (mark);
    report.insert (report.end(), data.begin(), data.end());
    return report;
}

std::vector<std::string> LibraryClientTest::listedInterfaces()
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

std::vector<int> LibraryClientTest::enumerated()
{
    std::vector<int> numbers (128, -7);
    const int count = HID_EnumHIDno (numbers.data());
    numbers.resize (size_t (std::max (count, 0)));
    return numbers;
}

int LibraryClientTest::firmwareRevision()
{
    int values[2] = { -1, -1 };
    EXPECT_EQ (HID_GetFirmwareVersion (kControllerType, values, 1), 1) << "one value asked, one written";
    return values[0];
}
