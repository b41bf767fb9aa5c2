// The Windows version and folder, and file version resources, as the
// stand-in answers them.
#pragma once

#include "standin/types.h"

typedef UINT* PUINT;

#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u

struct OSVERSIONINFOA
{
    DWORD dwOSVersionInfoSize; // the caller sets it to sizeof (OSVERSIONINFOA)
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];    // service pack text, terminated
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;

STANDIN_API BOOL WINAPI GetVersionExA (LPOSVERSIONINFOA versionInfo);

// Writes the Windows folder without a trailing backslash and returns its
// length. When `size` is too small nothing is written and the size needed,
// terminator included, is returned; 0 on failure.
STANDIN_API UINT WINAPI GetWindowsDirectoryA (LPSTR buffer, UINT size);

// The size of the file's version information block; 0 when the file has
// none. `handle` receives 0.
STANDIN_API DWORD WINAPI GetFileVersionInfoSizeA (LPCSTR fileName, LPDWORD handle);

// Copies the block, at most `length` bytes of it, into `data`.
STANDIN_API BOOL WINAPI GetFileVersionInfoA (LPCSTR fileName, DWORD handle, DWORD length, LPVOID data);

// Finds a string of the block by its path, "\StringFileInfo\<language and
// code page>\<name>" (case does not matter). `buffer` then points into the
// block at the terminated text and `length` is its size in characters with
// the terminator.
STANDIN_API BOOL WINAPI VerQueryValueA (LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length);
