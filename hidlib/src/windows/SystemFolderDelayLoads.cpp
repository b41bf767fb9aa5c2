// Windows: the delay-load hook of a binary whose system DLLs are
// delay-loaded (cmake/DelayLoadedSystemLibraries.cmake). The toolchain's
// delay-load helper asks the hook before it loads a DLL; the hook takes the
// DLL from the system folder, never from the program's folder, whatever the
// process's search path is at that moment. Compiled into hidbridge.dll and
// into the program, each with its own copy.
#include "win32.h"

#include <delayimp.h>

namespace
{
// The exception a failed delay load raises, as the helper's own failures do.
constexpr DWORD kModuleNotFoundException = VcppException (ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND);

FARPROC WINAPI loadFromSystemFolder (unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliNotePreLoadLibrary)
        return nullptr; // everything else as the helper does it
    HMODULE module = LoadLibraryExA (info->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr)
    {
        // Given nothing, the helper would search the standard way, the
        // program's folder first: fail here instead.
        info->dwLastError = GetLastError();
        ULONG_PTR arguments[] = { reinterpret_cast<ULONG_PTR> (info) };
        RaiseException (kModuleNotFoundException, 0, 1, arguments);
    }
    return reinterpret_cast<FARPROC> (module);
}
} // namespace

// The helper's hook, by the name it looks for.
extern "C"
{
PfnDliHook __pfnDliNotifyHook2 = loadFromSystemFolder;
}
