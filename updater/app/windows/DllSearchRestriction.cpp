// Windows: the process searches for DLLs in the system folder only, from
// before any of the program's own code runs, or the program does not run.
// A name loaded without a path (by the framework, or by a system DLL for its
// own needs) would otherwise be looked for in the program's folder first,
// where a downloads folder holds whatever the browser saved. hidbridge.dll,
// a load-time import, has been found beside the program already when this
// runs; the program's folder is left out of the search because it is
// searched ahead of the system folder when both are in it.
//
// SetDefaultDllDirectories came with Windows 8, and with update KB2533623
// to Windows 7 and Vista. It is looked up rather than imported: Windows
// refuses to start a program with a missing import, with a message that
// tells the owner nothing. Without it there is no search that leaves the
// program's folder out (SetDllDirectoryW (L"") keeps it first), so the
// program says which update to install and ends.
#include "win32.h"

namespace
{
// The module that exports SetDefaultDllDirectories. A test build names one
// that every process has loaded and that lacks it, as kernel32 lacks it on
// a Windows without the update.
#ifndef VXM_DLL_DIRECTORIES_MODULE
#define VXM_DLL_DIRECTORIES_MODULE L"kernel32.dll"
#endif

// The exit code of a process that ends because its DLL search could not be
// restricted.
constexpr UINT kExitWithoutRestrictedDllSearch = 3;

// The notice is in English only: the twelve text tables hold no such text,
// and reading them takes the framework, which must not start.
constexpr const wchar_t* kNoticeCaption = L"VXM-Q4 Update";
constexpr const wchar_t* kNoticeText =
    L"VXM-Q4 Update cannot run on this version of Windows.\n\n"
    L"It needs Windows 8 or later, or Windows 7 SP1 with update KB2533623. "
    L"Install update KB2533623 through Windows Update, then start VXM-Q4 Update again.";

using SetDefaultDllDirectoriesFunction = BOOL (WINAPI*) (DWORD);
using MessageBoxFunction = int (WINAPI*) (HWND, LPCWSTR, LPCWSTR, UINT);

// Set by the TLS callback and read by the check below, both on the
// process's first thread, one after the other.
bool dllSearchRestricted = false;

void NTAPI restrictDllSearch (PVOID, DWORD reason, PVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return;
    const HMODULE module = GetModuleHandleW (VXM_DLL_DIRECTORIES_MODULE);
    if (module == nullptr)
        return;
    const auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction> (
        reinterpret_cast<void*> (GetProcAddress (module, "SetDefaultDllDirectories")));
    dllSearchRestricted = setDefaultDllDirectories != nullptr
                          && setDefaultDllDirectories (LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

// A TLS callback of the program: the loader calls it on process attach,
// before the entry point, so before the runtime's and the framework's
// initialisers. The toolchain's TLS directory calls the .CRT$XL* entries in
// name order.
__attribute__ ((section (".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK restrictDllSearchAtStart = restrictDllSearch;

// user32 is taken by its full path, when the notice is needed: the
// restriction adds no load-time import to the binaries that carry it (the
// planting test's loader imports only kernel32 and the runtime). It is a
// known DLL, so Windows maps it from its own folder all the same.
void showNotice()
{
    constexpr wchar_t kUser32[] = L"\\user32.dll";
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW (path, MAX_PATH);
    if (length == 0 || length + sizeof (kUser32) / sizeof (wchar_t) > MAX_PATH)
        return;
    lstrcpyW (path + length, kUser32);
    const HMODULE user32 = LoadLibraryW (path);
    if (user32 == nullptr)
        return;
    const auto messageBox =
        reinterpret_cast<MessageBoxFunction> (reinterpret_cast<void*> (GetProcAddress (user32, "MessageBoxW")));
    if (messageBox != nullptr)
        messageBox (nullptr, kNoticeText, kNoticeCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// The refusal comes from the runtime's first C initialiser rather than from
// the TLS callback: the loader lock is held there, and a message box under
// it is what a loader callback must not do. The runtime calls the .CRT$XI*
// entries in name order, before any C++ constructor.
int refuseToRunWithoutRestrictedDllSearch()
{
    if (dllSearchRestricted)
        return 0;
    showNotice();
    ExitProcess (kExitWithoutRestrictedDllSearch);
}

using CInitialiser = int (*)();
__attribute__ ((section (".CRT$XIB"), used)) const CInitialiser refuseAtStart = refuseToRunWithoutRestrictedDllSearch;
} // namespace
