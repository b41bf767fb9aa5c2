// The library's entry point: the library finalises itself when the process unloads it.
#include "LibraryState.h"

#include "hidbridge.h"

extern "C" BOOL WINAPI DllMain (HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH)
    {
        HID_Finalize();
        hidbridge::releaseLibrary();
    }
    return TRUE;
}

STANDIN_DLL_ENTRY_POINT (DllMain)
