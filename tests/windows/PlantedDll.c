/* A DLL planted beside the program under a system DLL's name. Its entry
 * point leaves a marker, "<its own path>.ran", so that a load of it shows;
 * its exports forward to the system's copy (the .def file the planting test
 * writes), so that a load of it would succeed. Imports nothing but
 * KERNEL32. */
#include <windows.h>

static const char kMarkerSuffix[] = ".ran";

static void leaveMarker (HINSTANCE self)
{
    char path[MAX_PATH + sizeof (kMarkerSuffix)];
    const DWORD length = GetModuleFileNameA (self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    lstrcpyA (path + length, kMarkerSuffix);
    HANDLE marker = CreateFileA (path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (marker != INVALID_HANDLE_VALUE)
        CloseHandle (marker);
}

BOOL WINAPI PlantedDllEntry (HINSTANCE self, DWORD reason, LPVOID reserved)
{
    (void) reserved;
    if (reason == DLL_PROCESS_ATTACH)
        leaveMarker (self);
    return TRUE;
}
