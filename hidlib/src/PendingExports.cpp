// Placeholder exports until the library's own parts land: every call gives
// its failure result.
#include "hidbridge.h"

HIDBRIDGE_API int HID_Initialize (HINSTANCE) { return 0; }
HIDBRIDGE_API void HID_Finalize() {}
HIDBRIDGE_API void HID_SetCallback (HWND, UINT, UINT, UINT) {}
HIDBRIDGE_API void HID_Start() {}
HIDBRIDGE_API void HID_Stop() {}
HIDBRIDGE_API int HID_GetDeviceCount() { return 0; }
HIDBRIDGE_API int HID_EnumHIDno (int*) { return 0; }
HIDBRIDGE_API int HID_GetDeviceType (unsigned int) { return -1; }
HIDBRIDGE_API void HID_Input (int, unsigned char*, int* length) { if (length != nullptr) *length = 0; }
HIDBRIDGE_API int HID_Write (int, const unsigned char*, int) { return 0; }
HIDBRIDGE_API int HID_GetFirmwareVersion (int deviceType, int* values, int count)
{
    for (int i = 0; values != nullptr && i < count; ++i)
        values[i] = 0;
    return deviceType;
}
HIDBRIDGE_API int HID_GetDriverVersion (int, char* text) { if (text != nullptr) text[0] = 0; return 0; }
HIDBRIDGE_API int HID_GetHIDnoForASIO (int, unsigned int) { return -1; }
HIDBRIDGE_API int HID_GetDirectSoundGUID (unsigned int, GUID* guid1, GUID* guid2)
{
    if (guid1 != nullptr) *guid1 = GUID {};
    if (guid2 != nullptr) *guid2 = GUID {};
    return 0;
}
