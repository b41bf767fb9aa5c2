// Loads hidbridge.dll at run time, initialises it and starts its readers,
// then ends one of two ways while they run:
//   free: FreeLibrary, then returns from main (the unload's detach, under
//         the loader lock);
//   exit: ExitProcess (the process-end detach).
// Prints "ended-by=<mode> initialise=<result> devices=<count>" before the
// end (a reader runs for each device counted); exit code 0.
// detach-under-wine.sh runs it with a bound: a detach that waits hangs it.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace
{
using InitialiseFunction = int (__stdcall*) (HINSTANCE);
using StartFunction = void (__stdcall*)();
using CountFunction = int (__stdcall*)();

template <typename Function>
Function exported (HMODULE library, const char* name)
{
    return reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (library, name)));
}
} // namespace

int main (int argc, char** argv)
{
    const bool free = argc == 2 && std::strcmp (argv[1], "free") == 0;
    const bool exit = argc == 2 && std::strcmp (argv[1], "exit") == 0;
    if (! free && ! exit)
    {
        std::fprintf (stderr, "usage: detach-probe free|exit\n");
        return 2;
    }
    HMODULE library = LoadLibraryA ("hidbridge.dll");
    if (library == nullptr)
        return 3;
    auto initialise = exported<InitialiseFunction> (library, "HID_Initialize");
    auto start = exported<StartFunction> (library, "HID_Start");
    auto count = exported<CountFunction> (library, "HID_GetDeviceCount");
    if (initialise == nullptr || start == nullptr || count == nullptr)
        return 4;
    const int initialised = initialise (GetModuleHandleA (nullptr));
    start();
    std::printf ("ended-by=%s initialise=%d devices=%d\n", argv[1], initialised, count());
    std::fflush (stdout);
    if (exit)
        ExitProcess (0);
    FreeLibrary (library);
    return 0;
}
