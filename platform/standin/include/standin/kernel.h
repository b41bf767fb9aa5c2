// Kernel objects of the stand-in: handles, events, threads, named mutexes,
// modules and the few process calls the code makes.
#pragma once

#include "standin/types.h"

#define INVALID_HANDLE_VALUE ((HANDLE) (LONG_PTR) -1)
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define SYNCHRONIZE 0x00100000u
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define EVENT_ALL_ACCESS 0x001F0003u

typedef DWORD (WINAPI* LPTHREAD_START_ROUTINE) (LPVOID parameter);
#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

STANDIN_API BOOL WINAPI CloseHandle (HANDLE object);

STANDIN_API HANDLE WINAPI CreateEventA (LPSECURITY_ATTRIBUTES attributes, BOOL manualReset,
                                        BOOL initialState, LPCSTR name);
STANDIN_API BOOL WINAPI SetEvent (HANDLE event);
STANDIN_API BOOL WINAPI ResetEvent (HANDLE event);

STANDIN_API DWORD WINAPI WaitForSingleObject (HANDLE object, DWORD milliseconds);

STANDIN_API HANDLE WINAPI CreateThread (LPSECURITY_ATTRIBUTES attributes, size_t stackSize,
                                        LPTHREAD_START_ROUTINE start, LPVOID parameter,
                                        DWORD creationFlags, LPDWORD threadId);
STANDIN_API void WINAPI ExitThread (DWORD exitCode);
STANDIN_API BOOL WINAPI GetExitCodeThread (HANDLE thread, LPDWORD exitCode);
STANDIN_API DWORD WINAPI GetCurrentThreadId();
STANDIN_API DWORD WINAPI GetCurrentProcessId();
STANDIN_API void WINAPI Sleep (DWORD milliseconds);
STANDIN_API DWORD WINAPI GetTickCount();

STANDIN_API HANDLE WINAPI CreateMutexA (LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
STANDIN_API HANDLE WINAPI OpenMutexA (DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
STANDIN_API BOOL WINAPI ReleaseMutex (HANDLE mutex);

// Where LoadLibraryExA searches; without any of the LOAD_LIBRARY_SEARCH_
// flags it searches as LoadLibraryA does.
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100u
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200u
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000u

STANDIN_API HMODULE WINAPI GetModuleHandleA (LPCSTR moduleName);
STANDIN_API HMODULE WINAPI LoadLibraryA (LPCSTR fileName);
STANDIN_API HMODULE WINAPI LoadLibraryExA (LPCSTR fileName, HANDLE reserved, DWORD flags);
STANDIN_API BOOL WINAPI FreeLibrary (HMODULE module);

// GetModuleHandleExA: the module is named, or (FROM_ADDRESS) is the one that
// holds the given address; its load count goes up unless UNCHANGED_REFCOUNT.
// PIN keeps it loaded until the process ends, whatever FreeLibrary is called;
// PIN and UNCHANGED_REFCOUNT do not go together.
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u
STANDIN_API BOOL WINAPI GetModuleHandleExA (DWORD flags, LPCSTR moduleName, HMODULE* module);

// Ends the process: the libraries' entry points are told that the process is
// ending, not that they are being unloaded.
STANDIN_API __attribute__ ((noreturn)) void WINAPI ExitProcess (UINT exitCode);

// Stand-in only: the folder that holds the machine-wide named objects (named
// mutexes). By default it comes from STANDIN_OBJECTS, else the bench
// directory, else a per-user folder under /tmp. Processes that share it see
// each other's named objects, as processes on one Windows machine do.
STANDIN_API const char* StandinObjectDirectory();
