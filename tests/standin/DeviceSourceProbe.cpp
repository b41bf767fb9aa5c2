// Runs a few device calls in a fresh process, so that the device source the
// stand-in picks from this process's environment can be seen from outside.
//   device_source_probe ACTION...
//     list   print the present HID interfaces SetupAPI lists, on one line,
//            each path followed by a tab
//     plug PORT   plug a controller into PORT through the bench's API
// Exit 0 when every action ran, 1 when one failed, 2 on a bad argument.
#include "win32.h"

#include "bench/Usb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
bool printListedHidInterfaces()
{
    GUID guid {};
    HidD_GetHidGuid (&guid);
    HDEVINFO set = SetupDiGetClassDevsA (&guid, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return false;
    SP_DEVICE_INTERFACE_DATA data {};
    data.cbSize = sizeof (data);
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces (set, nullptr, &guid, index, &data); ++index)
    {
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailA (set, &data, nullptr, 0, &required, nullptr);
        std::vector<unsigned char> storage (required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*> (storage.data());
        detail->cbSize = sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (required == 0 || ! SetupDiGetDeviceInterfaceDetailA (set, &data, detail, required, nullptr, nullptr))
        {
            SetupDiDestroyDeviceInfoList (set);
            return false;
        }
        std::printf ("%s\t", detail->DevicePath);
    }
    std::printf ("\n");
    SetupDiDestroyDeviceInfoList (set);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "list") == 0)
        {
            if (! printListedHidInterfaces())
                return 1;
        }
        else if (std::strcmp (argv[i], "plug") == 0 && i + 1 < argc)
        {
            if (! bench::plugController (std::atoi (argv[++i])))
                return 1;
        }
        else
            return 2;
    }
    return 0;
}
