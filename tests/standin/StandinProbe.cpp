// Acts on the simulated machine from a second process.
//   standin_probe exists NAME   exit 0 when the named mutex exists, 1 when not
//   standin_probe hold NAME     create and own the mutex, print "held", wait for stdin to close
//   standin_probe take NAME     exit 0 when the mutex could be acquired at once, 1 when not
//   standin_probe look NAME     per byte on stdin: say 'l', open the mutex until it exists, try to take it, answer 'o' or 't'
#include "win32.h"

#include <cerrno>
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
    if (std::strcmp (argv[1], "look") == 0)
    {
        // For each byte read: open the mutex until it exists (it is absent
        // at first), saying 'l' after the first look, then try to take it
        // at once and answer 'o' when someone owned it, 't' when it could
        // be taken ('n' if it never appeared).
        char go = 0;
        while (::read (0, &go, 1) == 1)
        {
            char answer = 'n';
            for (int attempt = 0; attempt < 1000000 && answer == 'n'; ++attempt)
            {
                if (HANDLE mutex = OpenMutexA (MUTEX_ALL_ACCESS, FALSE, name))
                {
                    const DWORD taken = WaitForSingleObject (mutex, 0);
                    answer = taken == WAIT_TIMEOUT ? 'o' : 't';
                    if (answer == 't')
                        ReleaseMutex (mutex);
                    CloseHandle (mutex);
                }
                if (attempt == 0 && ::write (1, "l", 1) != 1)
                    return 1;
            }
            if (::write (1, &answer, 1) != 1)
                return 1;
        }
        return 0;
    }
    if (std::strcmp (argv[1], "hold") == 0)
    {
        HANDLE mutex = CreateMutexA (nullptr, TRUE, name);
        if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS)
            return 1;
        // Owned already, so taking it again only counts up.
        if (WaitForSingleObject (mutex, 0) != WAIT_OBJECT_0)
            return 1;
        std::printf ("held\n");
        std::fflush (stdout);
        char sink[16];
        for (;;)
        {
            const ssize_t got = ::read (0, sink, sizeof sink);
            if (got == 0 || (got < 0 && errno != EINTR))
                break;
        }
        CloseHandle (mutex);
        return 0;
    }
    return 2;
}
