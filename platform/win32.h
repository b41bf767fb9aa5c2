// The one operating-system include of the program and of hidbridge.
// On Windows it brings the real Windows headers; everywhere else the
// stand-in's own declarations of the same subset, answered by the bench.
#pragma once

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#  include <dbt.h>
#  include <initguid.h>
#  include <setupapi.h>
#  include <cfgmgr32.h>
// The HID class driver's headers declare C functions without C linkage.
extern "C"
{
#  include <hidsdi.h>
#  include <hidpi.h>
}
#  include <mmsystem.h>
#  include <mmddk.h>
#  include <dsound.h>
#  include <usbiodef.h>
// Windows' own message loop dispatches posted messages; there is no wake-up hook.
inline BOOL StandinSetWakeHook(void (*)(void*), void*) { return FALSE; }
// Windows calls a DLL's entry point by itself.
#  define STANDIN_DLL_ENTRY_POINT(entry)
#else
#  include "standin/win32_standin.h"
#endif
