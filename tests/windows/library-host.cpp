// A program that imports hidbridge.dll and nothing of the system beyond
// what the library and the runtime bring, and calls the library's functions
// that reach its system DLLs: the host of the library's planting check.
// Under Wine, a program with the framework's imports starts with Wine's own
// DLLs loading some of the library's system DLLs for themselves; this one
// leaves them to the library.
//
// Usage: library-host   exit code 0 when HID_Initialize succeeded
#include "hidbridge.h"

#include <windows.h>

using hidbridge::kHidNumbers;
using hidbridge::kTypeController;

int main()
{
    if (HID_Initialize (GetModuleHandleA (nullptr)) != 1)
        return 1;
    int numbers[kHidNumbers] = {};
    HID_GetDeviceCount();
    HID_EnumHIDno (numbers);
    int versions[4] = {};
    HID_GetFirmwareVersion (kTypeController, versions, 4);
    char driverVersion[64] = {};
    HID_GetDriverVersion (kTypeController, driverVersion);
    GUID first {};
    GUID second {};
    HID_GetDirectSoundGUID (0, &first, &second);
    HID_GetHIDnoForASIO (kTypeController, 0);
    HID_Finalize();
    return 0;
}
