// The entry point of a library. A shared library on Linux has none, so
// STANDIN_DLL_ENTRY_POINT (DllMain) has the loader call DllMain with
// DLL_PROCESS_ATTACH when the library is loaded and DLL_PROCESS_DETACH
// when it is unloaded or the process ends, as Windows calls a DLL's entry
// point. As on Windows, the detach's last argument is null when the library
// is being unloaded and non-null when the process is ending: after
// ExitProcess, after exit() or the return from main of a program built
// with the stand-in's program part (platform/standin/program), or for a
// library pinned with GetModuleHandleExA, which is never unloaded. Unlike
// Windows, the process's other threads still run during either detach.
#pragma once

#include "standin/types.h"

// Stand-in only: the detach's last argument for the library that holds the address.
STANDIN_API LPVOID StandinDetachReserved (const void* addressInLibrary);

// Stand-in only: from now on exit() ends the process as ExitProcess does.
// Called by the program's start-up code, after the system registered its
// own exit handler that runs the libraries' detaches, so that ours runs
// first.
STANDIN_API void StandinEndProcessOnExit();

// Stand-in only: runs a library's entry point as the loader does, noting
// the thread that is inside it. Calls that the loader lock forbids there
// (User32 and GDI calls, waits, loading or freeing a library, making or
// ending a thread, the registry) are recorded as violations.
typedef BOOL (WINAPI* StandinEntryPoint) (HINSTANCE, DWORD, LPVOID);
STANDIN_API BOOL StandinRunEntryPoint (StandinEntryPoint entry, DWORD reason, LPVOID reserved);

// Stand-in only: how many violations were recorded, their calls' names
// written to `calls` (space-separated, cut to `room` with the terminator).
// A process that ends with violations recorded exits with status 70.
STANDIN_API DWORD StandinLoaderLockViolations (char* calls, DWORD room);
STANDIN_API void StandinForgetLoaderLockViolations();

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define STANDIN_DLL_ENTRY_POINT(entry)                                          \
    __attribute__ ((constructor)) static void standinDllAttach()                 \
    {                                                                            \
        StandinRunEntryPoint (entry, DLL_PROCESS_ATTACH, nullptr);               \
    }                                                                            \
    __attribute__ ((destructor)) static void standinDllDetach()                  \
    {                                                                            \
        StandinRunEntryPoint (entry, DLL_PROCESS_DETACH,                         \
            StandinDetachReserved (reinterpret_cast<const void*> (&standinDllDetach))); \
    }
