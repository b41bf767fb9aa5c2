// The library's entry point. At process end it does nothing: the process's
// other threads are already gone, perhaps while holding one of the
// library's locks, and the system takes back every handle, the machine-wide
// instance with them, and the memory. FreeLibrary unloads it only when it
// was never initialised (initialising pins it); its detach then has only
// handles to close, which is all the loader lock allows.
#include "Lifecycle.h"

extern "C" BOOL WINAPI DllMain (HINSTANCE, DWORD reason, LPVOID reserved)
{
    const bool processEnding = reserved != nullptr;
    if (reason == DLL_PROCESS_DETACH && ! processEnding && hidbridge::finaliseForUnload())
        hidbridge::releaseLibrary();
    return TRUE;
}

STANDIN_DLL_ENTRY_POINT (DllMain)
