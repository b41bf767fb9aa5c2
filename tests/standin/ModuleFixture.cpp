// A library with an entry point, loaded and unloaded by ModuleHandleExTest:
// it tells the test what each of its detaches was told.
#include "win32.h"

using DetachRecorder = void (*) (bool processEnding);

namespace
{
DetachRecorder recorder = nullptr;
} // namespace

extern "C" __attribute__ ((visibility ("default"))) void fixtureRecordDetachesWith (DetachRecorder record)
{
    recorder = record;
}

extern "C" BOOL WINAPI DllMain (HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && recorder != nullptr)
        recorder (reserved != nullptr);
    return TRUE;
}

STANDIN_DLL_ENTRY_POINT (DllMain)
