// The entry point of a library. A shared library on Linux has none, so
// STANDIN_DLL_ENTRY_POINT (DllMain) has the loader call DllMain with
// DLL_PROCESS_ATTACH when the library is loaded and DLL_PROCESS_DETACH
// when it is unloaded, as Windows calls a DLL's entry point.
#pragma once

#include "standin/types.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define STANDIN_DLL_ENTRY_POINT(entry)                                          \
    __attribute__ ((constructor)) static void standinDllAttach()                 \
    {                                                                            \
        entry (nullptr, DLL_PROCESS_ATTACH, nullptr);                            \
    }                                                                            \
    __attribute__ ((destructor)) static void standinDllDetach()                  \
    {                                                                            \
        entry (nullptr, DLL_PROCESS_DETACH, nullptr);                            \
    }
