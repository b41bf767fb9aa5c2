// The library's entry point. At process end it does nothing: the process's
// other threads are already gone, perhaps while holding one of the
// library's locks, and the system takes back every handle, the machine-wide
// instance with them, and the memory. When FreeLibrary unloads it (never
// once a reader has started, as that pins the library) it finalises itself
// without waiting for anything, since it runs under the loader lock.
#include "Lifecycle.h"

extern "C" BOOL WINAPI DllMain (HINSTANCE, DWORD reason, LPVOID reserved)
{
    const bool processEnding = reserved != nullptr;
    if (reason == DLL_PROCESS_DETACH && ! processEnding && hidbridge::finaliseForUnload())
        hidbridge::releaseLibrary();
    return TRUE;
}

STANDIN_DLL_ENTRY_POINT (DllMain)
