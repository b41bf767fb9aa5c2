// hidbridge: the HID communication library's exported interface.
// Fourteen functions with C linkage and undecorated names.
#pragma once

#include "win32.h"

#if defined(_WIN32)
#  if defined(HIDBRIDGE_BUILDING)
#    define HIDBRIDGE_API extern "C" __declspec(dllexport)
#  else
#    define HIDBRIDGE_API extern "C" __declspec(dllimport)
#  endif
#else
#  define HIDBRIDGE_API extern "C" __attribute__((visibility("default")))
#endif

// Lifecycle and notifications.
HIDBRIDGE_API int HID_Initialize (HINSTANCE instance);
HIDBRIDGE_API void HID_Finalize();
HIDBRIDGE_API void HID_SetCallback (HWND window, UINT inputMessage, UINT arrivalMessage, UINT removalMessage);

// Readers.
HIDBRIDGE_API void HID_Start();
HIDBRIDGE_API void HID_Stop();

// The device table.
HIDBRIDGE_API int HID_GetDeviceCount();
HIDBRIDGE_API int HID_EnumHIDno (int* hidNumbers);
HIDBRIDGE_API int HID_GetDeviceType (unsigned int hidNo);

// Reports.
HIDBRIDGE_API void HID_Input (int hidNo, unsigned char* buffer, int* length);
HIDBRIDGE_API int HID_Write (int hidNo, const unsigned char* data, int count);

// Versions, drivers and audio devices.
HIDBRIDGE_API int HID_GetFirmwareVersion (int deviceType, int* values, int count);
HIDBRIDGE_API int HID_GetDriverVersion (int deviceType, char* text);
HIDBRIDGE_API int HID_GetHIDnoForASIO (int deviceType, unsigned int channel);
HIDBRIDGE_API int HID_GetDirectSoundGUID (unsigned int hidNo, GUID* guid1, GUID* guid2);
