// The driver, ASIO and DirectSound queries. Not there yet: each gives its failure result.
#include "hidbridge.h"

HIDBRIDGE_API int HID_GetDriverVersion (int, char* text)
{
    if (text != nullptr)
        text[0] = 0;
    return 0;
}

HIDBRIDGE_API int HID_GetHIDnoForASIO (int, unsigned int) { return -1; }

HIDBRIDGE_API int HID_GetDirectSoundGUID (unsigned int, GUID* guid1, GUID* guid2)
{
    if (guid1 != nullptr)
        *guid1 = GUID {};
    if (guid2 != nullptr)
        *guid2 = GUID {};
    return 0;
}
