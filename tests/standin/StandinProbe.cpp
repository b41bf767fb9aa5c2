// Acts on the simulated machine from a second process.
//   standin_probe exists NAME   exit 0 when the named mutex exists, 1 when not
//   standin_probe hold NAME     create and own the mutex, print "held", wait for stdin to close
//   standin_probe take NAME     exit 0 when the mutex could be acquired at once, 1 when not
#include "win32.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const char* name = argv[2];
    if (std::strcmp (argv[1], "exists") == 0)
    {
        HANDLE mutex = OpenMutexA (MUTEX_ALL_ACCESS, FALSE, name);
        if (mutex == nullptr)
            return 1;
        CloseHandle (mutex);
        return 0;
    }
    if (std::strcmp (argv[1], "take") == 0)
    {
        HANDLE mutex = CreateMutexA (nullptr, FALSE, name);
        const DWORD result = WaitForSingleObject (mutex, 0);
        CloseHandle (mutex);
        return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED ? 0 : 1;
    }
    if (std::strcmp (argv[1], "hold") == 0)
    {
        HANDLE mutex = CreateMutexA (nullptr, TRUE, name);
        if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS)
            return 1;
        std::printf ("held\n");
        std::fflush (stdout);
        char sink[16];
        while (::read (0, sink, sizeof sink) > 0) {}
        CloseHandle (mutex);
        return 0;
    }
    return 2;
}
