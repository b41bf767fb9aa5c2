// Loads hidbridge.dll at run time, initialises it and starts its readers,
// then ends one of three ways while they run:
//   free: FreeLibrary, then returns from main (the unload's detach, under
//         the loader lock);
//   exit: ExitProcess (the process-end detach);
//   free-elsewhere: the library is initialised and started on a thread of
//         its own, which pumps its messages; the main thread frees it, then
//         sends the library's window a device-change notice, which must be
//         answered, and only then lets the thread end.
// Prints "ended-by=<mode> initialise=<result> devices=<count>" before the
// end (a reader runs for each device counted), and for free-elsewhere
// " notice=answered" once the window answered; exit code 0.
// detach-under-wine.sh runs it with a bound: a detach that waits hangs it.
#include <windows.h>

#include <dbt.h>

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

// The class of the library's own notification window.
constexpr const char* kLibraryWindowClass = "HIDCOM";
constexpr DWORD kNoticeBoundMilliseconds = 10000;

struct Starter
{
    InitialiseFunction initialise;
    StartFunction start;
    HANDLE started; // set once the library runs on this thread
    int initialised = 0;
};

// Initialises and starts the library, then pumps the messages of the
// window it made on this thread until WM_QUIT.
DWORD WINAPI runLibrary (LPVOID parameter)
{
    auto& starter = *static_cast<Starter*> (parameter);
    MSG message;
    PeekMessageA (&message, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue, before anyone posts to it
    starter.initialised = starter.initialise (GetModuleHandleA (nullptr));
    starter.start();
    SetEvent (starter.started);
    while (GetMessageA (&message, nullptr, 0, 0) > 0)
        DispatchMessageA (&message);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const bool free = argc == 2 && std::strcmp (argv[1], "free") == 0;
    const bool exit = argc == 2 && std::strcmp (argv[1], "exit") == 0;
    const bool elsewhere = argc == 2 && std::strcmp (argv[1], "free-elsewhere") == 0;
    if (! free && ! exit && ! elsewhere)
    {
        std::fprintf (stderr, "usage: detach-probe free|exit|free-elsewhere\n");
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
    if (elsewhere)
    {
        Starter starter { initialise, start, CreateEventA (nullptr, TRUE, FALSE, nullptr) };
        DWORD threadId = 0;
        HANDLE thread = CreateThread (nullptr, 0, runLibrary, &starter, 0, &threadId);
        if (thread == nullptr || WaitForSingleObject (starter.started, kNoticeBoundMilliseconds) != WAIT_OBJECT_0)
            return 5;
        std::printf ("ended-by=%s initialise=%d devices=%d", argv[1], starter.initialised, count());
        std::fflush (stdout);
        FreeLibrary (library);
        // The library's window lives on; its procedure must still be there.
        HWND window = FindWindowA (kLibraryWindowClass, nullptr);
        DWORD_PTR result = 0;
        if (window == nullptr
            || SendMessageTimeoutA (window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, SMTO_ABORTIFHUNG,
                                    kNoticeBoundMilliseconds, &result)
                   == 0)
            return 6;
        std::printf (" notice=answered\n");
        std::fflush (stdout);
        PostThreadMessageA (threadId, WM_QUIT, 0, 0);
        WaitForSingleObject (thread, INFINITE);
        return 0;
    }
    const int initialised = initialise (GetModuleHandleA (nullptr));
    start();
    std::printf ("ended-by=%s initialise=%d devices=%d\n", argv[1], initialised, count());
    std::fflush (stdout);
    if (exit)
        ExitProcess (0);
    FreeLibrary (library);
    return 0;
}
