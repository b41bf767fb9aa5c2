// Windows: the process searches for DLLs in the system folder only, from
// before any of the program's own code runs. A name loaded without a path
// (by the framework, or by a system DLL for its own needs) would otherwise
// be looked for in the program's folder first, where a downloads folder
// holds whatever the browser saved. hidbridge.dll, a load-time import, has
// been found beside the program already when this runs; the program's
// folder is left out of the search because it is searched ahead of the
// system folder when both are in it.
#include "win32.h"

namespace
{
void NTAPI restrictDllSearch (PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        SetDefaultDllDirectories (LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// A TLS callback of the program: the loader calls it on process attach,
// before the entry point, so before the runtime's and the framework's
// initialisers. The toolchain's TLS directory calls the .CRT$XL* entries in
// name order.
__attribute__ ((section (".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK restrictDllSearchAtStart = restrictDllSearch;
} // namespace
