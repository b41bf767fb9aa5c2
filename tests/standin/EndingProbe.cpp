// A process that loads the module fixture and then ends in the way it is
// told, printing what the fixture's entry point heard at each detach:
// "ending" (the process is ending) or "unloaded" (FreeLibrary unloaded it).
//   standin_ending_probe return        returns from main
//   standin_ending_probe exit          calls exit (0) from another thread
//   standin_ending_probe ExitProcess   calls ExitProcess (0)
//   standin_ending_probe unload        frees the fixture, then returns from main
//   standin_ending_probe violate       returns from main; the detach posts a message,
//                                      which the loader lock forbids
#include "win32.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include <unistd.h>

namespace
{
using RecordDetaches = void (*) (void (*) (bool));

// Straight to the file descriptor: at process end stdio may already be flushed for good.
void sayDetach (bool processEnding)
{
    const char* text = processEnding ? "ending\n" : "unloaded\n";
    [[maybe_unused]] const auto written = ::write (1, text, std::strlen (text));
}

void postInDetach (bool) { PostMessageA (nullptr, WM_USER, 0, 0); }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const char* how = argv[1];
    void* fixture = ::dlopen (MODULE_FIXTURE_PATH, RTLD_NOW | RTLD_LOCAL);
    auto record = fixture != nullptr ? reinterpret_cast<RecordDetaches> (::dlsym (fixture, "fixtureRecordDetachesWith"))
                                     : nullptr;
    if (record == nullptr)
        return 3;
    const bool violate = std::strcmp (how, "violate") == 0;
    record (violate ? postInDetach : sayDetach);

    if (std::strcmp (how, "return") == 0 || violate)
        return 0;
    if (std::strcmp (how, "exit") == 0)
    {
        std::thread ([] { std::exit (0); }).join();
        return 4;
    }
    if (std::strcmp (how, "ExitProcess") == 0)
        ExitProcess (0);
    if (std::strcmp (how, "unload") == 0)
    {
        // The library's own reference, taken as Windows code would, is the last one.
        HMODULE module = nullptr;
        if (! GetModuleHandleExA (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR> (record), &module))
            return 5;
        ::dlclose (fixture);
        return FreeLibrary (module) ? 0 : 6;
    }
    return 2;
}
